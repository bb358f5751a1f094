// uLegend: what each colour of the views means, in one place. A thread's
// state has one colour wherever it is drawn (the timeline's lanes, the code
// view's markers), and one word wherever it is named (uWords::StateWord reads
// it here); the legends list the states in one order with their words and
// colours' names: all from kStateTable below. The timeline's other marks (a log
// line's tick, a wake-up's arrow, a fill's line) have theirs. Colours are
// plain RGB here; the windows turn them into their toolkit's colours.
// Pure data and functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "observe/ThreadState.h"

namespace uLegend {

struct TRgb {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};

// Each state's word (how every view names it: "running"), colour and
// colour's name (for a screen reader: "green"), in the legends' order: the
// one table of them. The last, Ended, is drawn nowhere and in no legend.
struct TStateEntry {
    uObservation::TState State;
    const char16_t* Word;
    TRgb Colour;
    const char16_t* ColourName;
};
inline constexpr TStateEntry kStateTable[] = {
    {uObservation::TState::Running, u"running", {0x43, 0xa0, 0x47}, u"green"},
    {uObservation::TState::Holding, u"holding", {0x1e, 0x6f, 0xd9}, u"blue"},
    {uObservation::TState::Entering, u"entering", {0xf5, 0x8c, 0x00}, u"orange"},
    {uObservation::TState::Waiting, u"waiting", {0xd3, 0x2f, 0x2f}, u"red"},
    {uObservation::TState::Delivering, u"delivering", {0x8e, 0x44, 0xad}, u"purple"},
    {uObservation::TState::Sleeping, u"sleeping", {0xc5, 0xcc, 0xd3}, u"grey"},  // a light grey
    {uObservation::TState::Ended, u"ended", {0x60, 0x60, 0x60}, u"dark grey"},
};

// The entry of `state` (Running's for a value no state has).
constexpr const TStateEntry& EntryOf(uObservation::TState state) noexcept {
    for (const TStateEntry& entry : kStateTable)
        if (entry.State == state) return entry;
    return kStateTable[0];
}

// The states a lane or a marker can show, in the legends' order: the table's
// but Ended.
inline constexpr auto kStates = [] {
    std::array<uObservation::TState, std::size(kStateTable) - 1> states{};
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = kStateTable[i].State;
    return states;
}();

constexpr TRgb StateColour(uObservation::TState state) noexcept { return EntryOf(state).Colour; }
constexpr const char16_t* StateColourName(uObservation::TState state) noexcept { return EntryOf(state).ColourName; }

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
