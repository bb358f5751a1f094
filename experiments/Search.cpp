/*
 * Runs one experiment under numbered schedules until a run faults, and can replay the picks that
 * led there. For each number, Search derives a depth and a seed, builds a fresh TPicker from them
 * and hands it to a TExperiment as its chooser callback. Pick appends to Choices, which Search
 * reads after the run has finished and, on a fault, copies into the result, where a successful
 * Shrink replaces them. Rerun feeds such a list back by position, with no picker involved.
 */
#include "experiments/Search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "experiments/Experiment.h"
#include "experiments/Prove.h"
#include "observe/Registry.h"

namespace uExperiments {

namespace {

// splitmix64: a schedule's own seed from the search's seed and its number.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

TConfig Unpaused(TConfig config) {
    config.PauseClientMs = 0;
    config.PauseWorkerMs = 0;
    return config;
}

}  // namespace

// Schedule 4 gives 2 + 2 % 3 = 4, schedule 6 gives 2 + 3 % 3 = 2.
std::int32_t DepthOf(std::int32_t schedule) { return schedule % 2 == 1 ? 0 : 2 + (schedule / 2) % 3; }

std::string StrategyOf(std::int32_t depth) { return depth == 0 ? "random" : "PCT, depth " + std::to_string(depth); }

TPicker::TPicker(std::uint64_t seed, std::int32_t threads, std::int32_t depth, std::int32_t steps)
    : FRandom(seed), FDepth(depth) {
    if (depth <= 0) return;
    // Distinct priorities above the d - 1 that the change points give.
    FPriority.resize(static_cast<std::size_t>(threads));
    // With depth 3 and 4 threads these are 3 to 6, while the change points hand out 2 and then 1.
    for (std::int32_t i = 0; i < threads; ++i) FPriority[static_cast<std::size_t>(i)] = depth + i;
    std::shuffle(FPriority.begin(), FPriority.end(), FRandom);
    std::uniform_int_distribution<std::int32_t> at(1, std::max(1, steps));
    // Draws may repeat: if both points of depth 3 fall on one step, Pick applies them in order and
    // the thread ends at 1.
    for (std::int32_t i = 1; i < depth; ++i) FChanges.push_back(at(FRandom));
}

std::size_t TPicker::Pick(const std::vector<uObservation::TGate::TCandidate>& candidates) {
    std::size_t pick = 0;
    if (FDepth <= 0) {
        // An empty list would wrap size() - 1 round to a huge upper bound.
        pick = std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(FRandom);
    } else {
        for (std::size_t i = 1; i < candidates.size(); ++i)
            if (PriorityOf(candidates[i].Index) > PriorityOf(candidates[pick].Index)) pick = i;
        // Counted before the comparison, so the first pick is step 1. The drop comes after the
        // choice, so it first matters at the next pick.
        ++FStep;
        // At the i-th change point the chosen thread drops to priority d - i.
        for (std::size_t i = 0; i < FChanges.size(); ++i)
            if (FChanges[i] == FStep && candidates[pick].Index < FPriority.size())
                FPriority[candidates[pick].Index] = FDepth - 1 - static_cast<std::int32_t>(i);
    }
    Choices.push_back(pick);
    return pick;
}

std::int32_t TPicker::PriorityOf(std::uint32_t index) const {
    return index < FPriority.size() ? FPriority[index] : 0;
}

TSearchResult Search(const TSearch& search, const std::function<void(std::int32_t tried)>& progress) {
    const TConfig config = Unpaused(search.Config);
    const auto start = std::chrono::steady_clock::now();
    TSearchResult result;
    // PCT's k, an estimate of a run's length. Fixed: a run's own count of
    // choices ends with those made while its threads are let go at its end,
    // as many as the timing allows, so k learned from it would make the same
    // seed choose differently from one search to the next.
    const std::int32_t steps = 4 * (ThreadsOf(config) + 2 * config.Clients * config.Requests);
    for (std::int32_t i = 1; i <= search.Schedules; ++i) {
        const std::int32_t depth = DepthOf(i);
        // The number is mixed before the XOR: plainly XORed, seed 1 with schedule 2 and seed 2
        // with schedule 1 would both give 3. The picker is shared because the callback is copied,
        // yet its Choices are read here afterwards.
        auto picker = std::make_shared<TPicker>(Mix(search.Seed ^ Mix(static_cast<std::uint64_t>(i))), ThreadsOf(config),
                                                depth, steps);
        TOutcome outcome;
        {
            TExperiment run(
                config, search.Suffix,
                [picker](const std::vector<uObservation::TGate::TCandidate>& candidates) { return picker->Pick(candidates); },
                false, true);
            outcome = run.Finish();
        }
        result.Tried = i;
        result.Calls += static_cast<std::int64_t>(picker->Choices.size());
        // Called before the fault is looked at, so a failing schedule is reported before its
        // shrinking starts.
        if (progress) progress(i);
        if (outcome.Fault.Kind != TFaultKind::None) {
            result.Found = true;
            result.Fault = outcome.Fault;
            result.Schedule = i;
            result.Strategy = StrategyOf(depth);
            result.Choices = picker->Choices;
            result.Run = outcome.Run;
            result.Recorded = std::move(outcome.AtFault);
            result.Steps = static_cast<std::int32_t>(result.Choices.size());
            TShrunk shrunk;
            if (search.ShrinkStates > 0 &&
                Shrink(config, result.Fault.Kind, result.Steps, search.ShrinkStates, shrunk)) {
                // Schedule, Strategy and Run still describe the run that first failed.
                result.Shrunk = true;
                result.Fault = std::move(shrunk.Fault);
                result.Choices = std::move(shrunk.Choices);
                result.Recorded = std::move(shrunk.Recorded);
                result.Steps = shrunk.Steps;
                result.Preemptions = shrunk.Preemptions;
            }
            break;
        }
    }
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

TFault Rerun(const TConfig& config, const std::vector<std::size_t>& choices, const Platform::String& suffix,
             std::int32_t& run, uObservation::TScheduleData* recorded) {
    // Shared so that every copy of the callback advances the same position.
    auto next = std::make_shared<std::size_t>(0);
    TExperiment experiment(
        Unpaused(config), suffix,
        [next, choices](const std::vector<uObservation::TGate::TCandidate>& candidates) {
            // Once the recorded choices run out, the first candidate goes; so it does when a
            // recorded position is out of range, such as 2 with two candidates.
            const std::size_t pick = *next < choices.size() ? choices[*next] : 0;
            ++*next;
            return pick < candidates.size() ? pick : 0;
        },
        true);
    run = experiment.Run();
    TOutcome outcome = experiment.Finish();
    if (recorded != nullptr) *recorded = std::move(outcome.AtFault);
    return outcome.Fault;
}

}  // namespace uExperiments
