// uPauseWord: a thread's pause record as one 64-bit word, the layout its
// writer (TThreadRecord, Recording.h) and its readers (the history's Pause
// events, History.h; PastState.cpp) share: the hold's number, its low 24
// bits, << 40 | the run time it has left in microseconds + 1 (0: no time
// shown). A hold's number is never 0, so a word of 0 is no pause at all.
// Pure functions; any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace uObservation::uPauseWord {

inline constexpr int kLeftBits = 40;
inline constexpr std::uint64_t kLeftMask = (std::uint64_t{1} << kLeftBits) - 1;
inline constexpr std::uint32_t kHoldMask = (1u << 24) - 1;

// `leftUs` < 0: no time shown; one too large for its bits is cut to the most they hold.
constexpr std::uint64_t Pack(std::uint32_t hold, std::int64_t leftUs) noexcept {
    const std::uint64_t left = leftUs < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(leftUs) + 1, kLeftMask);
    return (std::uint64_t{hold & kHoldMask} << kLeftBits) | left;
}

// The hold's number as packed (its low 24 bits).
constexpr std::uint32_t HoldOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> kLeftBits); }
constexpr bool SameHold(std::uint64_t word, std::uint32_t hold) noexcept { return HoldOf(word) == (hold & kHoldMask); }

// The time left it shows, in microseconds; -1: none.
constexpr std::int64_t LeftUsOf(std::uint64_t word) noexcept { return static_cast<std::int64_t>(word & kLeftMask) - 1; }
constexpr bool ShowsTime(std::uint64_t word) noexcept { return (word & kLeftMask) != 0; }

// The word with its hold and no time shown: how the hold's end is told.
constexpr std::uint64_t HoldAlone(std::uint64_t word) noexcept { return word & ~kLeftMask; }

}  // namespace uObservation::uPauseWord
