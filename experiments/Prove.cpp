#include "experiments/Prove.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "experiments/Experiment.h"
#include "experiments/ServingWait.h"
#include "experiments/StateProbe.h"
#include "gate/Gate.h"

namespace uExperiments {

namespace {

using uObservation::TCall;
using TCandidates = std::vector<uObservation::TGate::TCandidate>;

constexpr std::int32_t kUnbounded = INT_MAX;

// A call no other thread can observe: a log line of a quiet run goes
// nowhere, and a pause is cut to zero. Made at once, without a branch.
bool Local(TCall call) noexcept { return call == TCall::Log || call == TCall::Pause; }

// One choice point on the current path: the positions it may take, in order,
// and which it takes now.
struct TFrame {
    std::vector<std::size_t> Alternatives;
    std::size_t Next = 0;
};

// How one search of the tree is bounded and what it keeps.
struct TLimits {
    std::int32_t Bound = kUnbounded;     // the most preemptions (kUnbounded: not counted)
    std::int32_t Shorter = INT_MAX;      // only failures of fewer steps count (branch and bound)
    TFaultKind Kind = TFaultKind::None;  // only failures of this kind count (None: any)
};

// What a search shares with its runs' choosers, under its own lock (a
// chooser is called under the gate's lock and only computes here).
class TTree {
public:
    TTree(const TLimits& limits, std::int64_t budget) : FLimits(limits), FBudget(budget) {}

    // A run begins: it follows the current path's choices, then explores.
    void Begin() {
        std::lock_guard guard(FLock);
        FFollow = FFrames.size();
        FStep = 0;
        FLast = -1;
        FPreemptions = 0;
        FCut = false;
        FPicks.clear();
    }

    std::size_t Pick(TStateProbe& probe, const TCandidates& candidates) {
        std::lock_guard guard(FLock);
        const std::size_t step = FStep++;
        std::size_t pick = 0;
        if (FCut) {
            // Cut short: the run goes on only until it is ended; nothing of it counts.
        } else if (step < FFollow) {
            const TFrame& frame = FFrames[step];
            pick = frame.Alternatives[frame.Next];
            if (pick >= candidates.size()) pick = 0;  // cannot happen: a run is a function of its choices
            Account(candidates, pick);
        } else {
            pick = Explore(probe, candidates);
        }
        FPicks.push_back(pick);
        return pick;
    }

    // The run has ended: whether it was cut short, its picks and preemptions.
    bool Cut() {
        std::lock_guard guard(FLock);
        return FCut;
    }
    std::vector<std::size_t> Picks() {
        std::lock_guard guard(FLock);
        return FPicks;
    }
    std::int32_t Preemptions() {
        std::lock_guard guard(FLock);
        return FPreemptions;
    }
    bool Exhausted() {
        std::lock_guard guard(FLock);
        return FExhausted;
    }
    std::int64_t States() {
        std::lock_guard guard(FLock);
        return FStates;
    }
    // Whether an alternative was left out for the bound (false: the bound cut nothing).
    bool Limited() {
        std::lock_guard guard(FLock);
        return FLimited;
    }
    void Shorter(std::int32_t steps) {
        std::lock_guard guard(FLock);
        FLimits.Shorter = steps;
    }
    // Untried choices on the current path.
    std::int64_t Pending() {
        std::lock_guard guard(FLock);
        std::int64_t pending = 0;
        for (const TFrame& frame : FFrames) pending += static_cast<std::int64_t>(frame.Alternatives.size() - frame.Next - 1);
        return pending;
    }
    // The next path: the deepest choice point with an untried choice takes
    // it. False when none is left: the tree is explored.
    bool Advance() {
        std::lock_guard guard(FLock);
        while (!FFrames.empty() && FFrames.back().Next + 1 >= FFrames.back().Alternatives.size()) FFrames.pop_back();
        if (FFrames.empty()) return false;
        ++FFrames.back().Next;
        return true;
    }

private:
    // A preemption: a switch away from the thread that moved last while it
    // could go on. A local call moves no one in this count.
    bool Preempts(const TCandidates& candidates, std::size_t pick) const {
        if (FLast < 0 || static_cast<std::int32_t>(candidates[pick].Index) == FLast) return false;
        for (const auto& c : candidates)
            if (static_cast<std::int32_t>(c.Index) == FLast) return true;
        return false;
    }
    void Account(const TCandidates& candidates, std::size_t pick) {
        if (Local(candidates[pick].Call)) return;
        if (Preempts(candidates, pick)) ++FPreemptions;
        FLast = static_cast<std::int32_t>(candidates[pick].Index);
    }

    std::size_t Explore(TStateProbe& probe, const TCandidates& candidates) {
        TFrame frame;
        for (std::size_t i = 0; i < candidates.size() && frame.Alternatives.empty(); ++i)
            if (Local(candidates[i].Call)) frame.Alternatives.push_back(i);
        if (frame.Alternatives.empty()) {
            const auto depth = static_cast<std::int32_t>(FStep - 1);
            // A failure from here takes at least one more step.
            if (depth + 1 >= FLimits.Shorter) return CutHere();
            const bool bounded = FLimits.Bound != kUnbounded;
            std::string key;
            if (probe.Key(candidates, bounded ? FLast : -1, key)) {
                auto [it, fresh] = FSeen.try_emplace(std::move(key));
                if (fresh) {
                    if (FBudget > 0 && FStates >= FBudget) {
                        FExhausted = true;
                        FSeen.erase(it);
                        return CutHere();
                    }
                    ++FStates;
                }
                // Explored already with no more preemptions spent (and, when
                // the length counts, in no more steps): all that can follow
                // here followed there.
                const std::int32_t steps = FLimits.Shorter == INT_MAX ? 0 : depth;
                auto& visits = it->second;
                for (const auto& [p, d] : visits)
                    if (p <= FPreemptions && d <= steps) return CutHere();
                std::erase_if(visits, [&](const auto& v) { return v.first >= FPreemptions && v.second >= steps; });
                visits.emplace_back(FPreemptions, steps);
            }
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (bounded && FPreemptions + (Preempts(candidates, i) ? 1 : 0) > FLimits.Bound) {
                    FLimited = true;
                    continue;
                }
                frame.Alternatives.push_back(i);
            }
        }
        const std::size_t pick = frame.Alternatives.front();
        FFrames.push_back(std::move(frame));
        Account(candidates, pick);
        return pick;
    }

    // The run is cut short: its watcher is told at once (a signal only, as
    // is allowed under the gate's lock), so the run is ended now rather than
    // left to run on to its own end.
    std::size_t CutHere() {
        FCut = true;
        WakeWaiters();
        return 0;
    }

    std::mutex FLock;
    TLimits FLimits;
    const std::int64_t FBudget;
    std::vector<TFrame> FFrames;
    // Each state explored, with the (preemptions, steps) it was reached with
    // (the pairs that no other dominates).
    std::unordered_map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> FSeen;
    std::int64_t FStates = 0;
    bool FExhausted = false;
    bool FLimited = false;
    // The current run's.
    std::size_t FFollow = 0;
    std::size_t FStep = 0;
    std::int32_t FLast = -1;
    std::int32_t FPreemptions = 0;
    bool FCut = false;
    std::vector<std::size_t> FPicks;
};

TConfig Unpaused(TConfig config) {
    config.PauseClientMs = 0;
    config.PauseWorkerMs = 0;
    return config;
}

// A failure as one search found it.
struct TFailure {
    bool Found = false;
    TFault Fault;
    std::vector<std::size_t> Choices;
    uObservation::TScheduleData Recorded;
    std::int32_t Run = 0;
    std::int32_t Preemptions = 0;
    std::int32_t Steps() const { return static_cast<std::int32_t>(Choices.size()); }
};

enum class TSearchEnd : std::uint8_t { Explored, Found, Budget, Stopped };

class TProver {
public:
    TProver(const TProve& prove, const std::function<void(const TProofProgress&)>& progress)
        : FProve(prove), FConfig(Unpaused(prove.Config)), FProgress(progress), FStart(std::chrono::steady_clock::now()) {}

    // One search of the tree within `limits`. `first`: stop at the first
    // failure; otherwise keep the shortest (each one found bounds the rest).
    TSearchEnd Search(const TLimits& limits, bool first, TFailure& best, std::int64_t& states,
                      bool& limited) {
        TTree tree(limits, FProve.BudgetStates);
        TSearchEnd end = TSearchEnd::Explored;
        for (;;) {
            if (FProve.Stop != nullptr && FProve.Stop->load()) {
                end = TSearchEnd::Stopped;
                break;
            }
            if (FProve.BudgetSeconds > 0 && Elapsed() >= FProve.BudgetSeconds) {
                end = TSearchEnd::Budget;
                break;
            }
            tree.Begin();
            auto probe = std::make_shared<TStateProbe>();
            TOutcome outcome;
            {
                TExperiment run(
                    FConfig, FProve.Suffix,
                    [&tree, probe](const TCandidates& candidates) { return tree.Pick(*probe, candidates); }, false, true,
                    probe);
                // Cut short: ended now, its threads let go and terminated.
                if (run.Watch([&tree] { return tree.Cut(); }) == TWatched::Stopped) run.End();
                outcome = run.Finish();
            }
            ++FRuns;
            if (!tree.Cut() && outcome.Fault.Kind != TFaultKind::None &&
                (limits.Kind == TFaultKind::None || outcome.Fault.Kind == limits.Kind)) {
                TFailure found{true, outcome.Fault, tree.Picks(), std::move(outcome.AtFault), outcome.Run, tree.Preemptions()};
                if (!best.Found || found.Steps() < best.Steps()) {
                    best = std::move(found);
                    tree.Shorter(best.Steps());
                }
                if (first) {
                    end = TSearchEnd::Found;
                    break;
                }
            }
            if (FProgress) FProgress({FStates + tree.States(), FRuns, tree.Pending()});
            if (tree.Exhausted()) {
                end = TSearchEnd::Budget;
                break;
            }
            if (!tree.Advance()) break;
        }
        states = tree.States();
        limited = tree.Limited();
        if (end == TSearchEnd::Explored && best.Found) end = TSearchEnd::Found;
        return end;
    }

    // The failure (of `kind`, or any) with the fewest preemptions, then the
    // fewest steps: the first bound from 0 at which a run fails, then at that
    // bound the shortest. One is known at `most` preemptions (or fewer). False
    // when the budget or a stop came first: `failure` is then what was known.
    bool Fewest(TFaultKind kind, std::int32_t most, TFailure& failure) {
        std::int64_t states = 0;
        bool limited = false;
        for (std::int32_t bound = 0; bound <= most; ++bound) {
            TFailure at;
            const TSearchEnd e = Search({bound, INT_MAX, kind}, true, at, states, limited);
            FStates += states;
            if (e == TSearchEnd::Found) {
                // The fewest steps at that bound: each failure found bounds the rest.
                const TSearchEnd s = Search({bound, at.Steps(), kind}, false, at, states, limited);
                FStates += states;
                failure = std::move(at);
                return s == TSearchEnd::Found || s == TSearchEnd::Explored;
            }
            if (e != TSearchEnd::Explored) return false;
        }
        return false;
    }

    std::int64_t Runs() const noexcept { return FRuns; }
    std::int64_t StatesSoFar() const noexcept { return FStates; }

    TProof Run() {
        TProof proof;
        TFailure failure;
        std::int64_t states = 0;
        bool limited = false;
        // First the whole tree, preemptions not counted: most configurations
        // that are proved are proved here, once.
        TSearchEnd end = Search({}, true, failure, states, limited);
        proof.States = states;
        if (end == TSearchEnd::Found) {
            FStates = states;
            proof.Shortest = Fewest(TFaultKind::None, failure.Preemptions, failure);
            proof.End = TProofEnd::Faulted;
            proof.Fault = failure.Fault;
            proof.Choices = failure.Choices;
            proof.Recorded = std::move(failure.Recorded);
            proof.Steps = failure.Steps();
            proof.Preemptions = failure.Preemptions;
        } else if (end == TSearchEnd::Budget) {
            proof.End = TProofEnd::Budget;
        } else if (end == TSearchEnd::Stopped) {
            proof.End = TProofEnd::Stopped;
        } else {
            proof.End = TProofEnd::Complete;
        }
        proof.Runs = FRuns;
        proof.Seconds = Elapsed();
        return proof;
    }

private:
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }

    const TProve& FProve;
    const TConfig FConfig;
    const std::function<void(const TProofProgress&)>& FProgress;
    const std::chrono::steady_clock::time_point FStart;
    std::int64_t FRuns = 0;
    std::int64_t FStates = 0;  // of the searches before the current one
};

std::string Plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

TProof Prove(const TProve& prove, const std::function<void(const TProofProgress&)>& progress) {
    return TProver(prove, progress).Run();
}

bool Shrink(const TConfig& config, TFaultKind kind, std::int32_t most, std::int64_t budgetStates, TShrunk& shrunk) {
    // A time limit too, so a failure found in a large configuration is shown
    // soon, unshrunk, rather than after a long search for a shorter one.
    const TProve prove{config, budgetStates, kShrinkSeconds, u"", nullptr};
    const std::function<void(const TProofProgress&)> none;
    TProver prover(prove, none);
    TFailure failure;
    if (!prover.Fewest(kind, most, failure) || !failure.Found) return false;
    // Once more, quietly, following its choices: the same fault, or it is not kept.
    auto next = std::make_shared<std::size_t>(0);
    const std::vector<std::size_t> choices = failure.Choices;
    TOutcome again;
    {
        TExperiment run(
            Unpaused(config), u"",
            [next, choices](const TCandidates& candidates) {
                const std::size_t pick = *next < choices.size() ? choices[*next] : 0;
                ++*next;
                return pick < candidates.size() ? pick : 0;
            },
            false, true);
        again = run.Finish();
    }
    if (again.Fault != failure.Fault) return false;
    shrunk = {failure.Fault, failure.Choices, std::move(failure.Recorded), failure.Steps(), failure.Preemptions};
    return true;
}

std::string ProofWords(const TProof& proof) {
    switch (proof.End) {
        case TProofEnd::Complete: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f s", proof.Seconds);
            return "Search complete: no schedule of this configuration fails (" + Plural(proof.States, "state", "states") +
                   ", " + Plural(proof.Runs, "run", "runs") + ", " + seconds + ")";
        }
        case TProofEnd::Budget:
            return "Stopped after " + Plural(proof.States, "state", "states") + " (the budget): nothing is proved";
        case TProofEnd::Stopped: return "Stopped after " + Plural(proof.States, "state", "states") + ": nothing is proved";
        case TProofEnd::Faulted: break;
    }
    return proof.Fault.Line;
}

std::string ShortestWords(std::int32_t steps, std::int32_t preemptions) {
    std::string words = Plural(steps, "step", "steps") + ", " + Plural(preemptions, "preemption", "preemptions") + ": ";
    if (preemptions == 0) return words + "every switch happens where a thread blocks";
    if (preemptions == 1) return words + "once a thread that could go on is stopped for another";
    return words + std::to_string(preemptions) + " times a thread that could go on is stopped for another";
}

}  // namespace uExperiments
