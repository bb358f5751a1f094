/*
 * Starts a fresh run that follows a recorded schedule. The schedule's kind selects the pattern and
 * its thread count, that count is used to check the schedule, and a follower built from it is held
 * in a scope while the pattern's own Start creates the objects and threads. Refusals come back as
 * false with a reason, before anything has started.
 */
#include "replay/Replay.h"

#include <memory>

#include "observe/Registry.h"
#include "scenarios/Patterns.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"

namespace uReplay {

namespace {
const Platform::String kWorkerThread = uPatterns::KindOf(uPatterns::TPattern::WorkerThread);
const Platform::String kGuardedSuspension = uPatterns::KindOf(uPatterns::TPattern::GuardedSuspension);
}  // namespace

// Worker Thread gives 5 + 3 = 8. Bounded Buffer matches neither kind, so it gives 0 and Replay
// refuses it.
std::size_t ThreadsOf(const Platform::String& kind) {
    if (kind == kWorkerThread) return uWorkerThread::kPoolSize + uWorkerThread::kClients;
    if (kind == kGuardedSuspension) return 2;  // A and B
    return 0;
}

bool Replay(uObservation::TScheduleData schedule, const Platform::String& origin,
            const std::vector<std::uint32_t>& limit, std::string& problem) {
    const std::size_t threads = ThreadsOf(schedule.Kind);
    if (threads == 0) {
        problem = "it is a run of no pattern this program has";
        return false;
    }
    problem = uObservation::Problem(schedule, threads);
    if (!problem.empty()) return false;
    uObservation::CutToConsistent(schedule);
    // Copied because the schedule is moved into the follower below, while the kind is still needed
    // to choose the Start.
    const Platform::String kind = schedule.Kind;
    uObservation::TReplayScope replay(u" (replay of " + origin + u")",
                                      uObservation::TFollower(std::move(schedule), limit));
    // Each start keeps its shared object alive through its threads.
    if (kind == kWorkerThread) {
        std::shared_ptr<uWorkerThread::TChannel> channel;
        uWorkerThread::Start(channel);
    } else {
        std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
        uGuardedSuspension::Start(queue);
    }
    return true;
}

bool Replay(std::int32_t number, const std::vector<std::uint32_t>& limit, std::string& problem) {
    uObservation::TScheduleData schedule;
    Platform::String title;
    if (!uObservation::TRegistry::Process().ScheduleOf(number, schedule, title)) {
        problem = "there is no run " + std::to_string(number);
        return false;
    }
    // Run 7 gets the origin "7", so the scope is given " (replay of 7)".
    return Replay(std::move(schedule), Platform::IntToStr(number), limit, problem);
}

}  // namespace uReplay
