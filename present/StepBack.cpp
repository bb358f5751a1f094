#include "present/StepBack.h"

namespace uStepBack {

using uObservation::TStep;

THold HoldAfter(const TStep& step) { return {step.CountsAfter, step.PausesLeftAfter, step}; }

std::vector<TStep> StepsLeadingTo(std::int32_t run, const std::vector<TStep>& told,
                                  const std::map<std::int32_t, TStep>& heldAfter) {
    std::vector<TStep> steps;
    // A replay's chain is short (one link per going back) and its runs'
    // numbers rise along it, so it ends.
    if (const auto held = heldAfter.find(run); held != heldAfter.end() && held->second.Run != run) {
        for (TStep& step : StepsLeadingTo(held->second.Run, told, heldAfter))
            if (step.Number <= held->second.Number) steps.push_back(std::move(step));
    }
    for (const TStep& step : told)
        if (step.Run == run) steps.push_back(step);
    return steps;
}

THold HoldBefore(const std::vector<TStep>& steps) {
    THold hold;
    if (steps.empty()) return hold;
    hold.Limit = LimitBefore(steps.back());
    // Just after the step listed before it, when nothing else moved between.
    if (steps.size() >= 2 && !hold.Limit.empty() && steps[steps.size() - 2].CountsAfter == hold.Limit) {
        hold.PausesLeftUs = steps[steps.size() - 2].PausesLeftAfter;
        hold.After = steps[steps.size() - 2];
    }
    return hold;
}

std::vector<std::uint32_t> LimitAfter(const TStep& step) { return step.CountsAfter; }

std::vector<std::uint32_t> LimitBefore(const TStep& step) {
    std::vector<std::uint32_t> limit = step.CountsAfter;
    // A told step is one call of thread Index, so its count is at least one.
    if (step.Index >= limit.size() || limit[step.Index] == 0) return {};
    --limit[step.Index];
    return limit;
}

std::vector<std::uint32_t> LimitBeforeLast(const uObservation::TScheduleData& schedule) {
    const std::vector<std::uint32_t> order = uObservation::Linearize(schedule);
    if (order.empty()) return {};
    std::vector<std::uint32_t> limit(schedule.Calls.size(), 0);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) ++limit[order[i]];
    return limit;
}

}  // namespace uStepBack
