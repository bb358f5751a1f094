// Pauses of the calling thread.
//
// SetSleepScale is a test seam: every later Sleep lasts `ms * scale`
// milliseconds (to the microsecond), so tests can run the scenarios' random
// pauses in a fraction of the time without changing the product's constants.
// The scale is 1 unless a test changes it.
#pragma once

#include <cstdint>

namespace Platform {

void Sleep(std::uint32_t ms);

void SetSleepScale(double scale);
double SleepScale();

}  // namespace Platform
