// Sleeping on a 32-bit word in the kernel (Linux futex), private to the process.
// Internal to the platform layer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Platform::Futex {

// Sleeps while `word` holds `expected`, for at most `limit`; may return early.
void Wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::chrono::nanoseconds limit) noexcept;

// The same without a time limit: sleeps until woken; may return early.
void Wait(std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept;

// Wakes every thread asleep on `word`. The kernel only hashes the address: a
// wake after the word's memory was freed touches nothing (it may wake nobody).
void WakeAll(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace Platform::Futex
