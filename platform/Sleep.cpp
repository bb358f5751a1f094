/*
 * Pauses the calling thread for a millisecond count multiplied by one process-wide atomic factor,
 * which is read afresh at each call.
 */
#include "platform/Sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Platform {

namespace {
std::atomic<double> gScale{1.0};
}

void Sleep(std::uint32_t ms) {
    const double micros = static_cast<double>(ms) * 1000.0 * gScale.load(std::memory_order_relaxed);
    // A product under one microsecond returns without sleeping or yielding.
    if (micros >= 1.0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(micros)));
}

void SetSleepScale(double scale) { gScale.store(scale < 0 ? 0 : scale, std::memory_order_relaxed); }

double SleepScale() { return gScale.load(std::memory_order_relaxed); }

}  // namespace Platform
