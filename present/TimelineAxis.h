// uTimelineAxis: where the timeline's time axis puts its ticks and what they
// say. The step between ticks is 1, 2 or 5 times a power of ten nanoseconds,
// the least of those at or above the caller's minimum (a label's width in
// time, so that labels never overlap); ticks stand at whole multiples of the
// step, and each is labelled with as many decimals as the step needs
// (uWords::AxisSeconds: "1.5 s"). Times are nanoseconds since start-up, as
// doubles, and may be negative (a picture panned to before start-up).
// Pure functions of their arguments; raise only std::bad_alloc.
#pragma once

#include <vector>

#include "platform/Strings.h"

namespace uTimelineAxis {

// The least of 1, 2, 5 times a power of ten that is at least `minimumNs`
// (a minimum below 1 ns counts as 1 ns).
double NiceStep(double minimumNs);

struct TTick {
    double TimeNs = 0;
    Platform::String Label;  // "2 s", "1.25 s"
};

// The ticks from `fromNs` to `toNs`, both included, a NiceStep(minimumStepNs)
// apart, earliest first; none when `toNs` < `fromNs`.
std::vector<TTick> Ticks(double fromNs, double toNs, double minimumStepNs);

}  // namespace uTimelineAxis
