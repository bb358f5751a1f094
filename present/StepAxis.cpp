/*
 * Records holds on a clock and the steps made in each, then maps clock time to an axis where a
 * hold's width depends on its number of steps, not on how long it lasted. Hold, Step, Told and
 * Release change the record and raise FVersion when they do; Map builds a TAxisMap from it for one
 * `now`. Position and TimeAt interpolate between that map's points, and StepsIn searches its
 * steps.
 */
#include "present/StepAxis.h"

#include <algorithm>

namespace uStepAxis {

void TStepAxis::Hold(std::int64_t at) {
    if (Held()) return;
    // A hold never starts before the last one ended: after a release at 500, Hold(480) starts at
    // 500.
    if (!FHolds.empty()) at = std::max(at, FHolds.back().To);
    FHolds.push_back({at, kOpen, {}});
    ++FVersion;
}

void TStepAxis::Release(std::int64_t at) {
    if (!Held()) return;
    THold& hold = FHolds.back();
    hold.To = std::max({at, hold.From, hold.Steps.empty() ? hold.From : hold.Steps.back().At});
    ++FVersion;
}

void TStepAxis::Step(std::int64_t at, std::uint64_t firstNumber) {
    Hold(at);
    THold& hold = FHolds.back();
    at = std::max(at, hold.Steps.empty() ? hold.From : hold.Steps.back().At);
    // Last one below First marks a step with no numbers yet: 8 to 7, until Told(10) makes it 8 to
    // 10.
    hold.Steps.push_back({at, firstNumber, firstNumber - 1});
    ++FVersion;
}

void TStepAxis::Told(std::uint64_t lastNumber) {
    if (FHolds.empty() || FHolds.back().Steps.empty()) return;
    TStep& step = FHolds.back().Steps.back();
    if (lastNumber < step.First || lastNumber == step.Last) return;
    step.Last = lastNumber;
    ++FVersion;
}

TAxisMap TStepAxis::Map(std::int64_t now) const {
    TAxisMap map;
    double shift = 0;  // how far the axis lies behind the clock, from the holds before
    for (const THold& hold : FHolds) {
        const std::int64_t end = std::max(hold.To == kOpen ? now : hold.To, hold.From);
        double at = static_cast<double>(hold.From) - shift;
        const double heldFrom = at;
        map.FPoints.push_back({hold.From, at});
        at += kLeadWidth;
        for (std::size_t s = 0; s < hold.Steps.size(); ++s) {
            const TStep& step = hold.Steps[s];
            const std::int64_t stepEnd = std::max(s + 1 < hold.Steps.size() ? hold.Steps[s + 1].At : end, step.At);
            // The start of a step gets a quarter of its width but at most half its time, so the
            // remaining width has time left to cover.
            const std::int64_t quick = std::min(kQuickNs, (stepEnd - step.At) / 2);
            map.FPoints.push_back({step.At, at});
            map.FPoints.push_back({step.At + quick, at + kStepWidth / 4});
            map.FSteps.push_back({at, at + kStepWidth, step.First, step.Last});
            at += kStepWidth;
        }
        map.FPoints.push_back({end, at});
        map.FHeld.push_back({heldFrom, at});
        // Were the lead 100 wide and a step 400, a hold from 1000 to 5000 with one step would end
        // at position 1500; the shift of 3500 then puts clock 6000 at 2500.
        shift = static_cast<double>(end) - at;
    }
    return map;
}

double TAxisMap::Position(std::int64_t ns) const {
    if (FPoints.empty() || ns < FPoints.front().Time) return static_cast<double>(ns);
    // The last point at or before `ns`: where a step's stretch is flat in time, the later position.
    const auto after = std::upper_bound(FPoints.begin(), FPoints.end(), ns,
                                        [](std::int64_t t, const TPoint& p) { return t < p.Time; });
    const TPoint& a = *std::prev(after);
    if (after == FPoints.end()) return a.Position + static_cast<double>(ns - a.Time);
    const TPoint& b = *after;
    // `b` is later than `ns` and `a` is not, so the divisor is above zero. Between (1000, 1000)
    // and (3000, 1500), time 2000 falls at 1250.
    return a.Position + (b.Position - a.Position) * static_cast<double>(ns - a.Time) / static_cast<double>(b.Time - a.Time);
}

std::int64_t TAxisMap::TimeAt(double position) const {
    if (FPoints.empty() || position < FPoints.front().Position) return static_cast<std::int64_t>(position);
    const auto after = std::upper_bound(FPoints.begin(), FPoints.end(), position,
                                        [](double p, const TPoint& point) { return p < point.Position; });
    const TPoint& a = *std::prev(after);
    if (after == FPoints.end()) return a.Time + static_cast<std::int64_t>(position - a.Position);
    const TPoint& b = *after;
    return a.Time + static_cast<std::int64_t>(static_cast<double>(b.Time - a.Time) * (position - a.Position) /
                                              (b.Position - a.Position));
}

TSpan TAxisMap::StepsIn(double from, double to) const {
    TSpan found;
    // The span starts inside out, so the first step found sets both ends. Steps count whole: with
    // steps at 0 to 100 and 100 to 200, asking for 50 to 120 gives 0 to 200.
    found.From = to;
    found.To = from;
    const auto first = std::partition_point(FSteps.begin(), FSteps.end(), [from](const TSpan& s) { return s.To <= from; });
    for (auto s = first; s != FSteps.end() && s->From < to; ++s) {
        found.From = std::min(found.From, s->From);
        found.To = std::max(found.To, s->To);
        // A step with no numbers widens the positions found but not the range of numbers.
        if (s->First > s->Last) continue;
        if (found.First > found.Last) {
            found.First = s->First;
            found.Last = s->Last;
        } else {
            found.First = std::min(found.First, s->First);
            found.Last = std::max(found.Last, s->Last);
        }
    }
    return found;
}

}  // namespace uStepAxis
