#include "command/Explore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "experiments/Prove.h"
#include "experiments/Search.h"
#include "experiments/ServingWait.h"
#include "gate/Gate.h"
#include "platform/Synchronize.h"
#include "present/ExperimentWords.h"
#include "present/StepWords.h"
#include "present/Words.h"

namespace uExplore {

namespace {

constexpr char kProgram[] = "ravelin explore";

// The wake hook for the search's time: this thread serves the runs' calls.
class TServing {
public:
    TServing() { Platform::SetWakeMainThread(&uExperiments::WakeWaiters); }
    ~TServing() { Platform::SetWakeMainThread(nullptr); }
    TServing(const TServing&) = delete;
    TServing& operator=(const TServing&) = delete;
};

// The steps the gate tells from now on, kept as they are told: the gate keeps
// only its newest kKeptSteps, which a long run outgrows before it ends, so a
// thread of its own takes them as OnStep announces them. A step it could not
// take in time is counted, never guessed.
class TToldSteps {
public:
    TToldSteps() : FFrom(Gate().LastStep()), FLast(FFrom) {
        // OnStep is called under the gate's lock: it only signals.
        Gate().SetOnStep([this] {
            {
                std::lock_guard guard(FLock);
                ++FSignals;
            }
            FChanged.notify_one();
        });
        FReader = std::thread([this] { Read(); });
    }
    ~TToldSteps() { Stop(); }
    TToldSteps(const TToldSteps&) = delete;
    TToldSteps& operator=(const TToldSteps&) = delete;

    // No more steps are taken; then Steps and Missed may be read.
    void Stop() {
        if (!FReader.joinable()) return;
        Gate().SetOnStep({});  // under the gate's lock: no call of the callback is under way after it
        {
            std::lock_guard guard(FLock);
            FStopping = true;
        }
        FChanged.notify_one();
        FReader.join();
    }

    // The number of the last step told before these (the first of them is FFrom + 1).
    std::uint64_t From() const noexcept { return FFrom; }
    const std::vector<uObservation::TStep>& Steps() const noexcept { return FSteps; }

private:
    static uObservation::TGate& Gate() { return uObservation::TGate::Process(); }

    void Read() {
        std::uint64_t seen = 0;
        for (;;) {
            bool stopping;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [&] { return FSignals != seen || FStopping; });
                seen = FSignals;
                stopping = FStopping;
            }
            for (uObservation::TStep& step : Gate().StepsAfter(FLast)) {
                FLast = step.Number;
                FSteps.push_back(std::move(step));
            }
            if (stopping) return;
        }
    }

    const std::uint64_t FFrom;
    std::uint64_t FLast;                       // written by the reader until it is joined
    std::vector<uObservation::TStep> FSteps;   // written by the reader until it is joined
    std::mutex FLock;
    std::condition_variable FChanged;
    std::uint64_t FSignals = 0;                // guarded by FLock
    bool FStopping = false;                    // guarded by FLock
    std::thread FReader;
};

// "12 schedules tried in 48 ms: 250 schedules per second."
std::string TriedLine(std::int32_t tried, double seconds) {
    const auto ns = static_cast<std::int64_t>(std::llround(seconds * 1e9));
    const double rate = seconds > 0 ? tried / seconds : 0;
    std::string line = std::to_string(tried);
    line += tried == 1 ? " schedule tried in " : " schedules tried in ";
    line += Platform::ToUtf8(uWords::Duration(ns));
    line += ": ";
    line += std::to_string(std::llround(rate));
    line += " schedules per second.";
    return line;
}

// Thrown out of the search's progress once the stop flag is seen: the
// schedules looked at in full (the one just ended was not).
struct TStopped {
    std::int32_t Tried;
};

// The progress line on a terminal: "Tried N of M schedules", rewritten in
// place about once a second, and wiped when the search ends.
class TProgressLine {
public:
    TProgressLine(std::ostream* to, std::int32_t budget) : FTo(to), FBudget(budget), FLast(Clock::now()) {}
    ~TProgressLine() {
        if (FTo && FWidth > 0) *FTo << '\r' << std::string(FWidth, ' ') << '\r' << std::flush;
    }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    void Tried(std::int32_t tried) {
        if (!FTo || Clock::now() - FLast < std::chrono::seconds(1)) return;
        FLast = Clock::now();
        const std::string line = Platform::ToUtf8(uExperimentWords::SearchProgress(tried, FBudget));
        *FTo << '\r' << line << std::string(FWidth > line.size() ? FWidth - line.size() : 0, ' ') << std::flush;
        FWidth = std::max(FWidth, line.size());
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream* const FTo;
    const std::int32_t FBudget;
    Clock::time_point FLast;
    std::size_t FWidth = 0;
};

// The fault's steps, from `choices` run once more with each step told, up
// to where the fault was caught; a line if the run ends otherwise than `fault`.
void PrintSteps(const uExperiments::TConfig& config, const std::vector<std::size_t>& choices,
                const Platform::String& suffix, const uExperiments::TFault& fault, std::ostream& out) {
    // The same choices again, each step told: the fault as it happened.
    TToldSteps told;
    std::int32_t run = 0;
    uObservation::TScheduleData atFault;
    const uExperiments::TFault again = uExperiments::Rerun(config, choices, suffix, run, &atFault);
    told.Stop();
    std::vector<const uObservation::TStep*> steps;
    for (const uObservation::TStep& step : told.Steps())
        if (step.Run == run) steps.push_back(&step);
    // The steps end where the fault was caught (the run's schedule as it
    // stood then): any after it are its threads let go as the run was ended,
    // as many as got there before it was, no part of the fault.
    if (!atFault.Calls.empty()) {
        const auto after = std::find_if(steps.begin(), steps.end(), [&](const uObservation::TStep* step) {
            return step->Index < step->CountsAfter.size() && step->Index < atFault.Calls.size() &&
                   step->CountsAfter[step->Index] > atFault.Calls[step->Index].size();
        });
        steps.erase(after, steps.end());
    }
    const bool stalled = again.Kind == uExperiments::TFaultKind::Stalled;
    out << '\n' << "Its steps, run again in the same order:\n";
    const std::size_t width =
        std::to_string(steps.empty() ? 1 : steps.back()->Number - told.From()).size();
    std::uint64_t expected = told.From() + 1;
    for (const uObservation::TStep* step : steps) {
        if (step->Number != expected)
            out << "  (steps " << expected - told.From() << " to " << step->Number - 1 - told.From()
                << " went by before they could be kept)\n";
        std::string number = std::to_string(step->Number - told.From());
        out << std::string(2 + width - std::min(width, number.size()), ' ') << number << ". "
            << Platform::ToUtf8(uStepWords::StepWords(*step)) << '\n';
        expected = step->Number + 1;
    }
    if (stalled) out << "Here no thread can move: the run has stalled.\n";
    if (again != fault) out << "Run again, it ended otherwise: " << (again.Line.empty() ? "no fault" : again.Line) << '\n';
}

// The complete search's way: its answer, and for a fault its shortest
// schedule, the command that finds it again and its steps.
int Prove(const TRequest& request, std::ostream& out, const TWatch& watch) {
    const Platform::String suffix = u": " + Platform::FromUtf8(uExperiments::NameOf(request.Config.Variant));
    uExperiments::TProve prove{request.Config, request.BudgetStates, static_cast<double>(request.BudgetSeconds), suffix,
                               watch.Stop};
    uExperiments::TProof proof;
    {
        // "Searched N states in M runs (at least K choices to go)", about once a second.
        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        std::size_t width = 0;
        proof = uExperiments::Prove(prove, [&](const uExperiments::TProofProgress& p) {
            if (watch.Progress == nullptr || Clock::now() - last < std::chrono::seconds(1)) return;
            last = Clock::now();
            const std::string line = "Searched " + std::to_string(p.States) + " states in " + std::to_string(p.Runs) +
                                     " runs (at least " + std::to_string(p.Pending) + " choices to go)";
            *watch.Progress << '\r' << line << std::string(width > line.size() ? width - line.size() : 0, ' ') << std::flush;
            width = std::max(width, line.size());
        });
        if (watch.Progress && width > 0) *watch.Progress << '\r' << std::string(width, ' ') << '\r' << std::flush;
    }
    out << uExperiments::ProofWords(proof) << '\n';
    switch (proof.End) {
        case uExperiments::TProofEnd::Complete: return kNoFault;
        case uExperiments::TProofEnd::Budget: return kBudget;
        case uExperiments::TProofEnd::Stopped: return kStopped;
        case uExperiments::TProofEnd::Faulted: break;
    }
    out << "The shortest way to fail: " << uExperiments::ShortestWords(proof.Steps, proof.Preemptions)
        << (proof.Shortest ? "" : " (the budget ran out before a shorter one could be ruled out)") << ".\n"
        << "Found by the complete search (" << proof.States << " states, " << proof.Runs << " runs).\n"
        << "To find it again: " << ProveCommandOf(request.Config) << '\n';
    PrintSteps(request.Config, proof.Choices, suffix, proof.Fault, out);
    return kFault;
}

}  // namespace

int Search(const TRequest& request, std::ostream& out, const TWatch& watch) {
    TServing serving;
    if (request.Prove) return Prove(request, out, watch);
    const Platform::String suffix = u": " + Platform::FromUtf8(uExperiments::NameOf(request.Config.Variant));
    const auto start = std::chrono::steady_clock::now();
    uExperiments::TSearchResult found;
    try {
        TProgressLine line(watch.Progress, request.Schedules);
        found = uExperiments::Search({request.Config, request.Seed, request.Schedules, suffix},
                                     [&](std::int32_t tried) {
                                         if (watch.Stop && watch.Stop->load()) throw TStopped{tried - 1};
                                         line.Tried(tried);
                                     });
    } catch (const TStopped& stopped) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out << "Stopped after " << stopped.Tried << (stopped.Tried == 1 ? " schedule" : " schedules") << " of seed "
            << request.Seed << ": no fault found, which proves nothing.\n"
            << TriedLine(stopped.Tried, seconds) << '\n';
        return kStopped;
    }
    if (!found.Found) {
        out << "No fault in " << found.Tried << (found.Tried == 1 ? " schedule" : " schedules") << " of seed "
            << request.Seed << ".\n"
            << "That does not make this configuration safe: a search tries schedules; it proves nothing.\n"
            << TriedLine(found.Tried, found.Seconds) << '\n';
        return kNoFault;
    }
    out << found.Fault.Line << '\n'
        << "Found by schedule " << found.Schedule << " of seed " << request.Seed << " (" << found.Strategy << ")"
        << (found.Shrunk ? ", shrunk to " + uExperiments::ShortestWords(found.Steps, found.Preemptions) : std::string())
        << ".\n"
        << "To find it again: " << CommandOf(request.Config, request.Seed, found.Schedule) << '\n';

    PrintSteps(request.Config, found.Choices, suffix, found.Fault, out);
    out << '\n' << TriedLine(found.Tried, found.Seconds) << '\n';
    return kFault;
}

int Main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, const TWatch& watch) {
    const TRequest request = Parse(args);
    switch (request.Action) {
        case TAction::Help:
            out << HelpText() << std::flush;
            return 0;
        case TAction::Refuse:
            err << kProgram << ": " << request.Error << '\n'
                << "Try 'ravelin explore --help' for its options.\n"
                << std::flush;
            return kBadArgument;
        case TAction::Search:
            break;
    }
    try {
        const int code = Search(request, out, watch);
        out << std::flush;
        return code;
    } catch (const std::exception& e) {
        out << std::flush;
        err << kProgram << ": the search could not run: " << e.what() << '\n' << std::flush;
        return kCouldNotRun;
    }
}

}  // namespace uExplore
