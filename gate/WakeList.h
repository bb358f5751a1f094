// WakeList: the futex words of the participants the gate let go while they
// slept, gathered under the gate's lock and woken once it is released (woken
// under it, a thread on another processor would find the lock still held by
// its waker and sleep again at once: two hand-overs for one).
//
// It keeps room for kRoom words from its making on, and keeps it however many
// were woken before, so letting threads go does not allocate (TGate::Leave,
// which may let the next one go, raises nothing). Only more than kRoom let go
// under one hold of the lock make it grow, once; the words past kRoom are then
// woken before the lock is released.
//
// Threads: Add and WakeAfterUnlocking with the gate's lock held; the list is
// guarded by it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace uObservation {

class TWakeList {
public:
    static constexpr std::size_t kRoom = 64;

    TWakeList() { FWords.reserve(kRoom); }

    // Allocates only past kRoom words (raises std::bad_alloc then).
    void Add(std::atomic<std::uint32_t>& word) { FWords.push_back(&word); }
    std::size_t Size() const noexcept { return FWords.size(); }
    std::size_t Room() const noexcept { return FWords.capacity(); }

    // Releases `lock` (which holds the gate's lock) and wakes every word
    // added, leaving the list empty with its room.
    void WakeAfterUnlocking(std::unique_lock<std::mutex>& lock) noexcept;

private:
    std::vector<std::atomic<std::uint32_t>*> FWords;
};

}  // namespace uObservation
