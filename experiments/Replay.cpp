/*
 * Starts a recorded run again, either as an experiment or as one of the two patterns' own runs.
 * The overload taking a number fetches schedule and origin from the process's registry and hands
 * both to the other overload, which picks the path by whether the origin names a variant. Both
 * paths check the schedule before anything starts, and a refusal returns run 0 with the reason in
 * `problem`. An experiment's run is returned with its object, a pattern's with its number alone.
 */
#include "experiments/Replay.h"

#include <memory>
#include <optional>
#include <utility>

#include "experiments/ConfigOrigin.h"
#include "experiments/VariantStart.h"
#include "gate/ReplayScope.h"
#include "observe/Registry.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"

namespace uReplay {

namespace {

// Starts a pattern's own run on `origin`: its number, 0 for no such pattern.
std::int32_t StartPattern(uObservation::TOrigin origin) {
    // Each start keeps its shared object alive through its threads.
    if (origin.Pattern == uWorkerThread::Origin().Pattern) {
        std::shared_ptr<uWorkerThread::TChannel> channel;
        return uWorkerThread::Start(channel, std::move(origin));
    }
    if (origin.Pattern == uGuardedSuspension::Origin().Pattern) {
        std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
        return uGuardedSuspension::Start(queue, std::move(origin));
    }
    // Replay does not get here, since PatternOrigin has already matched the same two patterns. A
    // pattern added to one function must be added to the other, or a replay would return 0 with
    // `problem` empty.
    return 0;
}

// What a pattern's own run of `origin` would be, if it names one.
std::optional<uObservation::TOrigin> PatternOrigin(const uObservation::TOrigin& origin) {
    for (uObservation::TOrigin own : {uWorkerThread::Origin(), uGuardedSuspension::Origin()})
        if (own.Pattern == origin.Pattern) return own;
    return std::nullopt;
}

}  // namespace

TReplayed Replay(uObservation::TOrigin origin, uObservation::TScheduleData schedule,
                 const std::vector<std::uint32_t>& limit, std::string& problem,
                 const std::vector<std::int64_t>& pausesLeftUs) {
    TReplayed replayed;
    origin.Limit = limit;
    origin.LimitPausesLeftUs = pausesLeftUs;
    origin.LoadedFrom.clear();  // the new run runs here
    if (!origin.Variant.empty()) {
        const std::optional<uExperiments::TConfig> config = uExperiments::ConfigOf(origin);
        if (!config) {
            problem = "it is an experiment this program cannot run";
            return replayed;
        }
        // Assigned even when there is nothing to report, so text left in `problem` by an earlier
        // call is cleared.
        problem = ReplayProblem(*config, schedule);
        if (!problem.empty()) return replayed;
        replayed.Experiment = std::make_unique<uExperiments::TExperiment>(*config, std::move(origin), std::move(schedule));
        replayed.Run = replayed.Experiment->Run();
        return replayed;
    }
    // A pattern's own run makes what its pattern makes: a run whose origin
    // says otherwise is none of this program's.
    const std::optional<uObservation::TOrigin> own = PatternOrigin(origin);
    // The test of `own` comes first because the others dereference it. Past this line
    // origin.Threads equals the pattern's own count, which the schedule is checked against below.
    if (!own || own->Threads != origin.Threads || own->Numbers != origin.Numbers) {
        problem = "it is a run of no pattern this program has";
        return replayed;
    }
    if (schedule.Kind != origin.Pattern) {
        problem = "it is a schedule of another pattern";
        return replayed;
    }
    problem = uObservation::Problem(schedule, static_cast<std::size_t>(origin.Threads));
    if (!problem.empty()) return replayed;
    uObservation::CutToConsistent(schedule);
    // Built before the start and alive until the return, so the pattern starts inside it. The
    // title reads origin.Words, so it must also come before origin is moved away.
    uObservation::TReplayScope replay(origin.Words + u" (replay of " + origin.ReplayOf + u")",
                                      uObservation::TFollower(std::move(schedule), limit, pausesLeftUs));
    replayed.Run = StartPattern(std::move(origin));
    return replayed;
}

TReplayed Replay(std::int32_t number, const std::vector<std::uint32_t>& limit, std::string& problem,
                 const std::vector<std::int64_t>& pausesLeftUs) {
    uObservation::TScheduleData schedule;
    uObservation::TOrigin origin;
    Platform::String title;
    uObservation::TRegistry& registry = uObservation::TRegistry::Process();
    if (!registry.ScheduleOf(number, schedule, title) || !registry.OriginOf(number, origin)) {
        problem = "there is no run " + std::to_string(number);
        return {};
    }
    // Overwrites what the origin held: replaying run 12, itself a replay of 9, gives "(replay of
    // 12)".
    origin.ReplayOf = Platform::IntToStr(number);
    origin.ReplayOfRun = number;
    return Replay(std::move(origin), std::move(schedule), limit, problem, pausesLeftUs);
}

std::string ReplayProblem(const uExperiments::TConfig& config, const uObservation::TScheduleData& schedule) {
    // Tested first, so KindOf and ThreadsOf are asked only about a configuration without a
    // problem.
    if (!uExperiments::Problem(config).empty()) return uExperiments::Problem(config);
    if (schedule.Kind != uExperiments::KindOf(config)) return "it is a schedule of another pattern";
    return uObservation::Problem(schedule, static_cast<std::size_t>(uExperiments::ThreadsOf(config)));
}

std::vector<std::uint32_t> StartLimit(const uObservation::TScheduleData& schedule) {
    // Zeros differ from an empty limit, which means no limit: three entries in Calls give {0, 0,
    // 0}.
    return std::vector<std::uint32_t>(schedule.Calls.size(), 0);
}

}  // namespace uReplay
