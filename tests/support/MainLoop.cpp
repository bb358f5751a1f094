#include "support/MainLoop.h"

#include <condition_variable>
#include <mutex>

#include "platform/Synchronize.h"
#include "threads/uThreadBase.h"

namespace RavelinTest {

namespace {

struct TWakeSignal {
    std::mutex lock;
    std::condition_variable changed;
    unsigned long long count = 0;  // guarded by lock
};

constexpr auto kServeSlice = std::chrono::microseconds(500);

TWakeSignal& Signal() {
    static TWakeSignal* signal = new TWakeSignal;  // threads may wake it after the tests end
    return *signal;
}

void Wake() {
    TWakeSignal& s = Signal();
    {
        std::lock_guard guard(s.lock);
        ++s.count;
    }
    s.changed.notify_one();
}

}  // namespace

TLogRecorder::TLogRecorder() {
    Platform::SetWakeMainThread(&Wake);
    uThreadBase::SetLogSink([this](const String& line) {
        if (BeforeRecord) BeforeRecord(line);
        FLines.push_back(line);
    });
}

TLogRecorder::~TLogRecorder() { uThreadBase::SetLogSink(nullptr); }

bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    Platform::SetWakeMainThread(&Wake);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    TWakeSignal& s = Signal();
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard guard(s.lock);
            seen = s.count;
        }
        // In short slices, as the window's loop serves, so that a flood leaves
        // calls over from one serve to the next.
        Platform::CheckSynchronize(kServeSlice);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (Platform::PendingSynchronizeCount() != 0) continue;
        // Sleep until the next delivery request, or briefly when the condition
        // depends on something else (a thread ending).
        std::unique_lock guard(s.lock);
        s.changed.wait_for(guard, std::chrono::milliseconds(2), [&] { return s.count != seen; });
    }
}

bool ServeLines(const TLogRecorder& recorder, std::size_t count, std::chrono::milliseconds limit) {
    return ServeUntil([&] { return recorder.Count() >= count; }, limit);
}

}  // namespace RavelinTest
