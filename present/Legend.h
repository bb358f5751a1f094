// uLegend: what each colour of the views means, in one place. A thread's
// state has one colour wherever it is drawn (the timeline's lanes, the code
// view's markers) and the legends list the states in one order with one word
// and one colour name each: green runs, blue holds a monitor, orange is
// blocked entering one, red waits in one, purple waits for the main thread to
// take its log line, grey sleeps in a pause. The timeline's other marks (a log
// line's tick, a wake-up's arrow, a fill's line) have theirs. Colours are
// plain RGB here; the windows turn them into their toolkit's colours.
// Pure data and functions; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "observe/ThreadState.h"

namespace uLegend {

struct TRgb {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};

// The states a lane or a marker can show, in the legends' order (an ended
// thread is drawn nowhere).
inline constexpr uObservation::TState kStates[] = {
    uObservation::TState::Running,  uObservation::TState::Holding,    uObservation::TState::Entering,
    uObservation::TState::Waiting,  uObservation::TState::Delivering, uObservation::TState::Sleeping,
};

TRgb StateColour(uObservation::TState state) noexcept;
// The colour's name, for a screen reader: "green", "blue", ..., "grey".
const char16_t* StateColourName(uObservation::TState state) noexcept;

// The timeline's marks besides states, in its legend's order after the states.
enum class TMark : std::uint8_t { Tick, Arrow, Line };
struct TMarkEntry {
    TMark Mark;
    const char16_t* Word;  // "log line", "wake-up", "fill"
    TRgb Colour;
};
std::span<const TMarkEntry> Marks() noexcept;
TRgb MarkColour(TMark mark) noexcept;

// The timeline's cursor on a past moment: a colour no state or mark has.
TRgb MomentColour() noexcept;

}  // namespace uLegend
