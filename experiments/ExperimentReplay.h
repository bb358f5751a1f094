// ExperimentReplay: an experiment run (Config.h) that a window starts and
// watches on a thread of its own, titled "Worker Thread 4" + the caller's
// suffix at real pace too, and that may follow a recorded schedule instead of
// going freely: a failure the search found, or an experiment run replayed
// (Ctrl+R, "replay to here", step back).
//
//  - At real pace (no schedule) it runs as any run does, on the run clock.
//  - Following a schedule, it moves one call at a time in the recorded order
//    (gate/Gate.h Follow, as replay/Replay.h does for the scenarios); with
//    a limit it holds once each thread has made its `limit` calls, and the
//    gate asks for time to pause (OnReached). A limit of zeros holds it at its
//    start, before any call, so the learner steps it from there.
//
// Watch waits for a fault (a stall, a take from empty, a put into full: the
// run's RunState words it), for the work's end (parked as designed, or every
// thread ended), or for `stop`; it looks ten times a second and whenever the
// run changes. End (and the destructor) ends the run's threads and lets its
// held threads go; neither waits for them.
//
// Threads: construct on any thread; Watch on one that is not the main thread
// of a program with an event loop (a run's log lines wait for that thread;
// see ServingWait.h); End and Run from any. Raises EThread when a thread cannot be
// created, std::bad_alloc.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiments/Config.h"
#include "experiments/RunState.h"
#include "observe/Schedule.h"

namespace uExperiments {

// What became of a watched run.
enum class TWatched : std::uint8_t { Faulted, Done, Stopped };

class TExperimentRun {
public:
    // At real pace. `config` must have no Problem().
    TExperimentRun(const TConfig& config, const Platform::String& suffix);
    // Following `schedule` (it must have no ReplayProblem with `config`),
    // holding once each thread has made `limit` calls (empty: no limit).
    TExperimentRun(const TConfig& config, const Platform::String& suffix, uObservation::TScheduleData schedule,
                   const std::vector<std::uint32_t>& limit);
    ~TExperimentRun();
    TExperimentRun(const TExperimentRun&) = delete;
    TExperimentRun& operator=(const TExperimentRun&) = delete;

    std::int32_t Run() const noexcept { return FRun; }
    TRunState& State() noexcept { return *FState; }

    // Until a fault, the work's end, or `stop()` (called often; may be empty).
    TWatched Watch(const std::function<bool()>& stop);
    // Ends its threads and lets its held ones go (once; later calls do nothing).
    void End();

private:
    void Start(const TConfig& config, const Platform::String& suffix, uObservation::TScheduleData schedule,
               std::vector<std::uint32_t> limit);

    std::shared_ptr<TRunState> FState;
    std::int32_t FRun = 0;
    std::atomic<bool> FEnded{false};
};

// Why a run of `config` cannot follow `schedule` (empty: it can): a schedule
// of the other pattern or of other numbers of threads, or one that names
// calls or threads such a run does not make.
std::string ReplayProblem(const TConfig& config, const uObservation::TScheduleData& schedule);

// A limit that holds a run following `schedule` at its start: no call made.
std::vector<std::uint32_t> StartLimit(const uObservation::TScheduleData& schedule);

}  // namespace uExperiments
