/*
 * Keeps the words and colours of the timeline's other marks in one constant table, which Marks
 * returns whole and MarkColour searches.
 */
#include "present/Legend.h"

namespace uLegend {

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
    // Black, TRgb's default, for a value the table lacks.
    return {};
}

TRgb MomentColour() noexcept { return {190, 0, 140}; }

}  // namespace uLegend
