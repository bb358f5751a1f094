#include "present/StepBack.h"

namespace uStepBack {

std::vector<std::uint32_t> LimitAfter(const uObservation::TStep& step) { return step.CountsAfter; }

std::vector<std::uint32_t> LimitBefore(const uObservation::TStep& step) {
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
