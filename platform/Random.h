// The process-wide pseudo-random generator. Safe to call from any thread.
// Unseeded it starts from a fixed seed; the program seeds it once at start-up.
#pragma once

#include <cstdint>

namespace Platform {

// A whole number drawn uniformly from 0 to range - 1; 0 when range <= 0.
std::int32_t Random(std::int32_t range);

void RandSeed(std::uint32_t seed);

// Seeds from the low 32 bits of the high-resolution clock.
void Randomize();

}  // namespace Platform
