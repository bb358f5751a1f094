#include "present/Legend.h"

namespace uLegend {

using uObservation::TState;

TRgb StateColour(TState state) noexcept {
    switch (state) {
        case TState::Running: return {0x43, 0xa0, 0x47};     // green
        case TState::Holding: return {0x1e, 0x6f, 0xd9};     // blue
        case TState::Entering: return {0xf5, 0x8c, 0x00};    // orange
        case TState::Waiting: return {0xd3, 0x2f, 0x2f};     // red
        case TState::Delivering: return {0x8e, 0x44, 0xad};  // purple
        case TState::Sleeping: return {0xc5, 0xcc, 0xd3};    // light grey
        case TState::Ended: break;
    }
    return {0x60, 0x60, 0x60};
}

const char16_t* StateColourName(TState state) noexcept {
    switch (state) {
        case TState::Running: return u"green";
        case TState::Holding: return u"blue";
        case TState::Entering: return u"orange";
        case TState::Waiting: return u"red";
        case TState::Delivering: return u"purple";
        case TState::Sleeping: return u"grey";
        case TState::Ended: break;
    }
    return u"dark grey";
}

namespace {

constexpr TMarkEntry kMarks[] = {
    {TMark::Tick, u"log line", {0x21, 0x21, 0x21}},
    {TMark::Arrow, u"wake-up", {0x11, 0x11, 0x11}},
    {TMark::Line, u"fill", {0x00, 0x83, 0x8f}},
};

}  // namespace

std::span<const TMarkEntry> Marks() noexcept { return kMarks; }

TRgb MarkColour(TMark mark) noexcept {
    for (const TMarkEntry& entry : kMarks)
        if (entry.Mark == mark) return entry.Colour;
    return {};
}

TRgb MomentColour() noexcept { return {190, 0, 140}; }

}  // namespace uLegend
