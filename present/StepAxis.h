// uStepAxis: the timeline's axis while time is held. At real pace a
// position on the axis is the run clock (nanoseconds since start-up); a held
// stretch is collapsed so that what the learner sees is the steps, not the
// seconds spent thinking between them: the stretch before its first step
// takes kLeadWidth, each step kStepWidth, and the clock goes on one to one
// after time runs again. Within a step, its first kQuickNs (or half of it,
// when the step is shorter) fill the first quarter of its width, where the
// step's own changes fall; the time held after them fills the rest.
//
// TStepAxis records the holds and steps as they come (Hold, Step, Told,
// Release: times never go back); Map(now) gives the mapping as a pure,
// monotone, piecewise-linear function of time, with its inverse, and the
// held stretches and steps as positions, to draw and to name. A step is
// named by the gate's numbers told while it was the latest (First..Last;
// none told: First > Last). Pure, but for what it records; raise only
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace uStepAxis {

constexpr double kStepWidth = 1e9;               // a step's width, in the axis's units (a second of the clock)
constexpr double kLeadWidth = kStepWidth / 4;    // a hold's stretch before its first step
constexpr std::int64_t kQuickNs = 2'000'000;     // a step's own changes fall within this much of its start
constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();

struct TStep {
    std::int64_t At = 0;           // when the learner asked for it
    std::uint64_t First = 1, Last = 0;  // the gate's numbers told for it (none: First > Last)
};

struct THold {
    std::int64_t From = 0, To = kOpen;  // kOpen: still held
    std::vector<TStep> Steps;           // in time order, within [From, To]
};

// A held stretch or a step, as positions.
struct TSpan {
    double From = 0, To = 0;
    std::uint64_t First = 1, Last = 0;  // a step's numbers (none for a stretch)
};

class TAxisMap {
public:
    // The position of time `ns`; monotone, the identity before the first hold.
    double Position(std::int64_t ns) const;
    // The earliest time at `position`; monotone, Position's inverse where it is one.
    std::int64_t TimeAt(double position) const;
    // The held stretches and the steps, each in position order.
    const std::vector<TSpan>& Held() const noexcept { return FHeld; }
    const std::vector<TSpan>& Steps() const noexcept { return FSteps; }
    // The steps that reach into [from, to], as the first and last numbers
    // told among them (none: First > Last).
    TSpan StepsIn(double from, double to) const;

private:
    friend class TStepAxis;
    struct TPoint {
        std::int64_t Time;
        double Position;
    };
    std::vector<TPoint> FPoints;  // both in order; slope 1 before the first and after the last
    std::vector<TSpan> FHeld, FSteps;
};

class TStepAxis {
public:
    // Time held from `at`; nothing when already held.
    void Hold(std::int64_t at);
    // Time runs again from `at`; nothing when not held.
    void Release(std::int64_t at);
    // A step asked for at `at`, whose told steps will be numbered from
    // `firstNumber`; holds first when not held.
    void Step(std::int64_t at, std::uint64_t firstNumber);
    // The newest number told: the latest step's last, once it is its.
    void Told(std::uint64_t lastNumber);
    bool Held() const noexcept { return !FHolds.empty() && FHolds.back().To == kOpen; }
    const std::vector<THold>& Holds() const noexcept { return FHolds; }
    // Changes with every Hold, Release, Step or Told that changed something.
    std::uint64_t Version() const noexcept { return FVersion; }
    // The mapping with the open hold, if any, ending at `now`.
    TAxisMap Map(std::int64_t now) const;

private:
    std::vector<THold> FHolds;
    std::uint64_t FVersion = 0;
};

}  // namespace uStepAxis
