#include "present/TimelineAxis.h"

#include <algorithm>
#include <cmath>

#include "present/Words.h"

namespace uTimelineAxis {

double NiceStep(double minimumNs) {
    const double power = std::pow(10.0, std::floor(std::log10(std::max(minimumNs, 1.0))));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= minimumNs) return m * power;
    return 10 * power;
}

std::vector<TTick> Ticks(double fromNs, double toNs, double minimumStepNs) {
    const double step = NiceStep(minimumStepNs);
    std::vector<TTick> ticks;
    // The caller's minimum is a label's width in time, so the ticks are few:
    // as many as labels fit across the picture.
    for (double t = std::ceil(fromNs / step) * step; t <= toNs; t += step)
        ticks.push_back({t, uWords::AxisSeconds(t, step)});
    return ticks;
}

}  // namespace uTimelineAxis
