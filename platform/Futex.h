// Sleeping on a 32-bit word in the kernel (Linux futex), private to the process.
// For the platform layer's own waits and the run clock's holds.
//
// The kernel finds sleepers through a hash table. Since Linux 6.16 a process
// gets a table of its own, sized for the processors rather than the threads:
// 16 slots on two processors. Parked Worker Thread pools add five sleepers a
// run and never leave, and with thousands of sleepers in 16 chains every wait
// and wake walks hundreds of entries (a wake costs 14 us at 3,000 sleepers
// instead of 1.5 us). So as the program loads, while it still has a single
// thread and the change is cheap, the platform layer asks for a table of 8,192
// slots (half a megabyte of kernel memory), room for as many sleepers before
// chains grow. Kernels without per-process tables refuse, and nothing changes.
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
