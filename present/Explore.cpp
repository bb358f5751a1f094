/*
 * Runs the "explore" command: reads its arguments, searches for a schedule that makes a pattern
 * fail, and reports the outcome as text and an exit code. Main passes the arguments to Parse,
 * which settles on help, a refusal or a search. Search runs the search and, when it finds a fault,
 * replays the recorded choices while TToldSteps collects the gate's steps, then prints them up to
 * the fault. The collector must exist before the replay starts and be stopped before its steps are
 * read.
 */
#include "present/Explore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "experiments/Search.h"
#include "experiments/ServingWait.h"
#include "gate/Gate.h"
#include "platform/Synchronize.h"
#include "present/StepWords.h"
#include "present/Words.h"

namespace uExplore {

using uExperiments::TConfig;
using uExperiments::TPattern;
using uExperiments::TVariant;

namespace {

// Workers and Servers are separate kinds although both end up in the configuration's Workers
// field: Parse has to know which spelling was used to refuse the one that belongs to the other
// pattern.
enum class TKind : std::uint8_t { Pattern, Variant, Clients, Requests, Workers, Servers, Ring, Schedules, Seed, Pause, Help };

struct TOption {
    std::string_view Name;  // without its dashes
    TKind Kind;
};

// The two pause options are listed only so that Parse can refuse them with a reason of their own
// instead of calling them unknown.
constexpr std::array kOptions{
    TOption{"pattern", TKind::Pattern},     TOption{"variant", TKind::Variant},
    TOption{"clients", TKind::Clients},     TOption{"requests", TKind::Requests},
    TOption{"workers", TKind::Workers},     TOption{"servers", TKind::Servers},
    TOption{"ring", TKind::Ring},           TOption{"schedules", TKind::Schedules},
    TOption{"seed", TKind::Seed},           TOption{"pause-client", TKind::Pause},
    TOption{"pause-worker", TKind::Pause},  TOption{"help", TKind::Help},
};

constexpr char kProgram[] = "ravelin explore";

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

std::string Option(std::string_view name) {
    std::string option = "--";
    option.append(name);
    return option;
}

// "a, b, c": every name NameOf gives, in the enumeration's order (it gives
// none past the last).
template <typename TEnum>
std::string AllNames() {
    std::string names;
    for (std::uint8_t i = 0;; ++i) {
        const std::string_view name = uExperiments::NameOf(static_cast<TEnum>(i));
        if (name.empty()) break;
        if (!names.empty()) names += ", ";
        names.append(name);
    }
    return names;
}

// Only digits, with a '-' before them for a signed value: what from_chars
// takes whole, so that "3x", "+3", " 3" and "" are no numbers.
bool LooksWhole(std::string_view text, bool sign) {
    // One '-' at most is removed, so "-5" passes when a sign is allowed, while "-" and "--5" do
    // not.
    if (sign && text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Config's words for a number out of range, e.g. "clients must be 1 to 8,
// not 99999999999", for a value too large for the field: Problem says it of
// a stand-in, and the text given takes the stand-in's place.
std::string OutOfRange(TKind kind, std::string_view text) {
    TConfig probe;
    // Workers and servers share one field, so the pattern decides which of the two ranges and
    // names Problem uses in its message.
    probe.Pattern = kind == TKind::Servers ? TPattern::GuardedSuspension : TPattern::WorkerThread;
    constexpr std::int32_t kBeyond = std::numeric_limits<std::int32_t>::max();
    switch (kind) {
        case TKind::Clients: probe.Clients = kBeyond; break;
        case TKind::Requests: probe.Requests = kBeyond; break;
        case TKind::Workers:
        case TKind::Servers: probe.Workers = kBeyond; break;
        default: probe.Ring = kBeyond; break;
    }
    std::string words = uExperiments::Problem(probe);
    words.erase(words.rfind(", not ") + 6);
    words.append(text);
    return words;
}

std::string ScheduleRange(std::string_view text) {
    std::string words = "schedules must be " + std::to_string(kSchedules.Low) + " to " + std::to_string(kSchedules.High);
    words += ", not ";
    words.append(text);
    return words;
}

// The wake hook for the search's time: this thread serves the runs' calls.
class TServing {
public:
    // The hook stays set for this object's whole life, so Search creates it first and keeps it
    // through both the search and the replay.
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
    // FLast is initialised from FFrom, which works because FFrom is declared before it: members
    // are initialised in the order of declaration, not in the order written here.
    TToldSteps() : FFrom(Gate().LastStep()), FLast(FFrom) {
        // OnStep is called under the gate's lock: it only signals.
        Gate().SetOnStep([this] {
            {
                // The lock covers only the counter, and the notification comes after it is
                // released, so a woken reader does not run straight into a lock still held here.
                std::lock_guard guard(FLock);
                ++FSignals;
            }
            FChanged.notify_one();
        });
        // Started last, when every member it uses has been built. A step told between setting the
        // callback and this line is not lost: FSignals is then already above the reader's starting
        // 0, so its first wait returns at once.
        FReader = std::thread([this] { Read(); });
    }
    ~TToldSteps() { Stop(); }
    TToldSteps(const TToldSteps&) = delete;
    TToldSteps& operator=(const TToldSteps&) = delete;

    // No more steps are taken; then Steps and Missed may be read.
    void Stop() {
        // Makes a second call harmless: Search stops the collector itself, and the destructor
        // calls Stop again.
        if (!FReader.joinable()) return;
        Gate().SetOnStep({});  // under the gate's lock: no call of the callback is under way after it
        {
            std::lock_guard guard(FLock);
            // Set only after the callback has been removed, so no signal can follow it, and the
            // reader's last pass comes after every step that was announced.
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
        // The signal count last acted on. Comparing counts, rather than waiting for a bare
        // notification, means a signal that arrives while steps are being copied is noticed at the
        // next wait. Several signals may be served by one pass, since StepsAfter gives all that
        // follow FLast.
        std::uint64_t seen = 0;
        for (;;) {
            bool stopping;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [&] { return FSignals != seen || FStopping; });
                seen = FSignals;
                stopping = FStopping;
            }
            // FLock is already released here. The callback takes FLock while the gate's lock is
            // held, so calling the gate with FLock held would nest the two locks in the opposite
            // order and could deadlock.
            for (uObservation::TStep& step : Gate().StepsAfter(FLast)) {
                // Moves the mark forward with each step, so the next pass asks only for later
                // ones. If the gate has dropped some meanwhile, the numbers jump, and Search
                // reports that gap when it prints.
                FLast = step.Number;
                FSteps.push_back(std::move(step));
            }
            // Tested after the copying, not before, so that steps told just before Stop are still
            // collected.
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
    // Declared last, so the thread's object is destroyed first; by then Stop has joined it, as
    // destroying a joinable std::thread would end the program.
    std::thread FReader;
};

// "12 schedules tried in 48 ms: 250 schedules per second."
std::string TriedLine(std::int32_t tried, double seconds) {
    // Duration is given nanoseconds: 0.048 s becomes 48000000. The rate comes from the unrounded
    // seconds, and is 0 when no time was measured, which avoids a division by zero.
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

}  // namespace

// Reads the arguments in one pass, then judges what depends on several of them. Parsing goes on
// after a refusal, but only the first is reported. When an option is repeated, its last valid
// value counts.
TRequest Parse(std::span<const std::string_view> args) {
    TRequest request;
    TConfig& config = request.Config;
    bool help = false, workersGiven = false, serversGiven = false, ringGiven = false;
    // Kept apart until the pattern is known, because the options may come in any order: in
    // "--servers 3 --pattern guarded-suspension" the count is read before the pattern it belongs
    // to.
    std::int32_t workers = config.Workers, servers = config.Workers;
    std::string error;  // the first refusal
    auto refuse = [&](std::string why) {
        if (error.empty()) error = std::move(why);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h") {
            help = true;
            continue;
        }
        // A bare "--" is refused as well; it does not mark the end of the options here.
        if (!arg.starts_with("--") || arg.size() == 2) {
            refuse("unexpected argument " + Quoted(arg) + ": every argument is an option (see --help)");
            continue;
        }
        std::string_view name = arg.substr(2), value;
        // Only the first '=' separates: "--ring=2" gives "ring" and "2", "--pattern=a=b" gives the
        // value "a=b", and "--ring=" gives an empty value that the number check below refuses.
        const auto equals = name.find('=');
        const bool hasEquals = equals != std::string_view::npos;
        if (hasEquals) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto option = std::find_if(kOptions.begin(), kOptions.end(),
                                         [name](const TOption& known) { return known.Name == name; });
        if (option == kOptions.end()) {
            refuse("unknown option " + Quoted(Option(name)));
            continue;
        }
        if (option->Kind == TKind::Help) {
            if (hasEquals) refuse("option '--help' takes no value");
            help = true;
            continue;
        }
        if (!hasEquals) {
            if (i + 1 >= args.size()) {
                refuse("option " + Quoted(arg) + " needs a value");
                continue;
            }
            // Advances the loop's own index, so the value is not read again as an option. In
            // "--seed --help" the text "--help" is the seed's value and is refused as a number,
            // and no help is asked for.
            value = args[++i];  // whatever it looks like
        }
        const std::string spelled = Option(name);
        switch (option->Kind) {
            case TKind::Pattern:
                if (const auto pattern = uExperiments::PatternNamed(value))
                    config.Pattern = *pattern;
                else
                    refuse("unknown pattern " + Quoted(value) + ": the patterns are " + AllNames<TPattern>());
                break;
            case TKind::Variant:
                if (const auto variant = uExperiments::VariantNamed(value))
                    config.Variant = *variant;
                else
                    refuse("unknown variant " + Quoted(value) + ": the variants are " + AllNames<TVariant>());
                break;
            case TKind::Pause:
                refuse(Quoted(spelled) + " is no option here: a search cuts every pause to zero and chooses the order itself");
                break;
            case TKind::Seed: {
                std::uint64_t seed = 0;
                const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), seed);
                // LooksWhole rejects signs, blanks and trailing letters; the status catches a
                // number that is all digits but too large, such as 18446744073709551616, one more
                // than 64 bits can hold.
                if (!LooksWhole(value, false) || status != std::errc() || end != value.data() + value.size())
                    refuse("option " + Quoted(spelled) + " takes a whole number from 0 to " +
                           std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " + Quoted(value));
                else
                    request.Seed = seed;
                break;
            }
            default: {  // a count
                if (!LooksWhole(value, true)) {
                    refuse("option " + Quoted(spelled) + " takes a number, not " + Quoted(value));
                    break;
                }
                std::int64_t number = 0;
                const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
                // Read as 64 bits first, then compared with the 32-bit limits, so the later cast
                // cannot change the value. 99999999999 is read without error but does not fit; a
                // number beyond 64 bits fails by its status.
                const bool fits = status == std::errc() && number >= std::numeric_limits<std::int32_t>::min() &&
                                  number <= std::numeric_limits<std::int32_t>::max();
                if (option->Kind == TKind::Schedules) {
                    // Checked here and not with the other counts, because the number of schedules
                    // belongs to the request and is no part of the configuration that Problem
                    // judges.
                    if (!fits || number < kSchedules.Low || number > kSchedules.High)
                        refuse(ScheduleRange(value));
                    else
                        request.Schedules = static_cast<std::int32_t>(number);
                    break;
                }
                if (!fits) {
                    // Refused at once, since a value that does not fit the field could not be
                    // stored for Problem to judge. A small one out of range, such as -3, is stored
                    // and left to it.
                    refuse(OutOfRange(option->Kind, value));
                    break;
                }
                const auto count = static_cast<std::int32_t>(number);  // Problem judges its range below
                switch (option->Kind) {
                    case TKind::Clients: config.Clients = count; break;
                    case TKind::Requests: config.Requests = count; break;
                    case TKind::Workers:
                        workers = count;
                        workersGiven = true;
                        break;
                    case TKind::Servers:
                        servers = count;
                        serversGiven = true;
                        break;
                    default:
                        config.Ring = count;
                        ringGiven = true;
                        break;
                }
                break;
            }
        }
    }
    // These checks wait until the loop is over, when the pattern is final; inside it, an option
    // could be refused for a pattern that a later argument changes.
    const bool worker = config.Pattern == TPattern::WorkerThread;
    if (!worker && workersGiven) refuse("--workers is a Worker Thread option; Guarded Suspension has --servers");
    if (worker && serversGiven) refuse("--servers is a Guarded Suspension option; Worker Thread has --workers");
    if (!worker && ringGiven) refuse("--ring is a Worker Thread option; Guarded Suspension's queue has no limit");
    config.Workers = worker ? workers : servers;
    // Asked only when nothing was refused before, so an earlier and more exact message is not
    // replaced.
    if (error.empty()) error = uExperiments::Problem(config);
    // A refusal outranks help: "--help --ring x" reports the bad number. With neither, Action
    // keeps the value a new TRequest starts with.
    if (!error.empty()) {
        request.Action = TAction::Refuse;
        request.Error = std::move(error);
    } else if (help) {
        request.Action = TAction::Help;
    }
    return request;
}

std::string HelpText() {
    using namespace uExperiments;
    // Limits and defaults are put in from the constants, so the text follows when they change. The
    // pattern and variant names are written out by hand and need an edit of their own.
    auto range = [](TRange r) { return std::to_string(r.Low) + " to " + std::to_string(r.High); };
    const TConfig defaults;
    std::string text;
    text += "Usage: ravelin explore [OPTION]...\n"
            "Looks for a schedule in which a pattern, as designed or broken on purpose,\n"
            "goes wrong. It runs the pattern again and again on real threads, one call at\n"
            "a time and with no pauses, each time in an order chosen from the seed (by\n"
            "seeded random choice and by probabilistic concurrency testing), and stops at\n"
            "the first fault: a stall (no thread can move while work is left), a take\n"
            "from an empty queue or ring, or a put into a full ring. It then prints the\n"
            "fault, the schedule and the command that find it again, and its steps, one\n"
            "a line, as the monitors window tells them. No window opens; no display is\n"
            "needed.\n"
            "\n"
            "  --pattern NAME    worker-thread (the default) or guarded-suspension\n"
            "  --variant NAME    the code to run (the default: as-designed):\n"
            "                      as-designed           the pattern as it is\n"
            "                      notify-one            Notify in place of NotifyAll\n"
            "                      if-not-while          `if` in place of `while` around Wait\n"
            "                      no-notify-after-take  the take wakes nobody (Worker Thread)\n"
            "                      no-notify-after-put   the put wakes nobody (Guarded Suspension)\n";
    text += "  --clients N       clients, " + range(kClients) + " (default " + std::to_string(defaults.Clients) + ")\n";
    text += "  --requests N      requests each client puts, " + range(kRequests) + " (default " +
            std::to_string(defaults.Requests) + ")\n";
    text += "  --workers N       Worker Thread's workers, " + range(kWorkers) + " (default " +
            std::to_string(defaults.Workers) + ")\n";
    text += "  --ring N          Worker Thread's ring, " + range(kRing) + " slots (default " +
            std::to_string(defaults.Ring) + ")\n";
    text += "  --servers N       Guarded Suspension's servers, " + range(kServers) + " (default " +
            std::to_string(defaults.Workers) + ")\n";
    text += "  --schedules N     the most schedules to try, " + range(kSchedules) + " (default " +
            std::to_string(kDefaultSchedules) + ")\n";
    text += "  --seed N          where the choices start, 0 to " + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
            "\n                    (default " + std::to_string(kDefaultSeed) +
            "); the same options make the same search\n";
    text += "  -h, --help        show this help and exit\n"
            "\n"
            "A value follows its option as the next argument or after '=' (--ring=2).\n"
            "An option of the other pattern is refused (--workers with\n"
            "guarded-suspension; --servers or --ring with worker-thread). There are no\n"
            "pauses to set: a search cuts them to zero and chooses the order itself.\n"
            "\n"
            "Exit status: 1 when a fault was found; 0 when none was within the budget,\n"
            "which does not make the configuration safe; 2 on a bad argument; 3 when\n"
            "the search could not run.\n"
            "\n"
            "Example: the stall that Notify in place of NotifyAll allows:\n"
            "  ravelin explore --pattern worker-thread --variant notify-one --clients 1 \\\n"
            "      --workers 2 --ring 1 --requests 3 --schedules 10000 --seed 7\n";
    return text;
}

std::string CommandOf(const TConfig& config, std::uint64_t seed, std::int32_t schedules) {
    // The pattern picks the name for the shared Workers field and decides whether the ring is
    // written, since Parse refuses the other pattern's options. Values equal to the defaults are
    // written too, so the command does not depend on them.
    const bool worker = config.Pattern == TPattern::WorkerThread;
    std::string command = kProgram;
    auto add = [&](std::string_view option, std::string_view value) {
        command += " --";
        command.append(option);
        command += ' ';
        command.append(value);
    };
    add("pattern", uExperiments::NameOf(config.Pattern));
    add("variant", uExperiments::NameOf(config.Variant));
    add("clients", std::to_string(config.Clients));
    add("requests", std::to_string(config.Requests));
    add(worker ? "workers" : "servers", std::to_string(config.Workers));
    if (worker) add("ring", std::to_string(config.Ring));
    add("seed", std::to_string(seed));
    add("schedules", std::to_string(schedules));
    return command;
}

// Returns the exit code and writes the report to `out`. Exceptions pass through to Main, which
// turns them into a code of their own.
int Search(const TRequest& request, std::ostream& out) {
    TServing serving;
    const Platform::String suffix = u": " + Platform::FromUtf8(uExperiments::NameOf(request.Config.Variant));
    const uExperiments::TSearchResult found =
        uExperiments::Search({request.Config, request.Seed, request.Schedules, suffix});
    if (!found.Found) {
        out << "No fault in " << found.Tried << (found.Tried == 1 ? " schedule" : " schedules") << " of seed "
            << request.Seed << ".\n"
            << "That does not make this configuration safe: a search tries schedules; it proves nothing.\n"
            << TriedLine(found.Tried, found.Seconds) << '\n';
        return kNoFault;
    }
    // The command's budget is the number of the schedule that failed: if schedule 37 of 1000 did,
    // it says "--schedules 37". The same options and seed make the same search, so that is enough
    // to reach the fault again.
    out << found.Fault.Line << '\n'
        << "Found by schedule " << found.Schedule << " of seed " << request.Seed << " (" << found.Strategy << ").\n"
        << "To find it again: " << CommandOf(request.Config, request.Seed, found.Schedule) << '\n';

    // The same choices again, each step told: the fault as it happened.
    TToldSteps told;
    // Receives the replay's run number, which picks out its steps below.
    std::int32_t run = 0;
    uObservation::TScheduleData atFault;
    const uExperiments::TFault again = uExperiments::Rerun(request.Config, found.Choices, suffix, run, &atFault);
    // Joins the reader, so the vector of steps no longer grows and the pointers taken from it
    // below stay valid.
    told.Stop();
    std::vector<const uObservation::TStep*> steps;
    for (const uObservation::TStep& step : told.Steps())
        if (step.Run == run) steps.push_back(&step);
    // The steps end where the fault was caught (the run's schedule as it
    // stood then): any after it are its threads let go as the run was ended,
    // as many as got there before it was, no part of the fault.
    if (!atFault.Calls.empty()) {
        // Finds the first step beyond the schedule as it stood at the fault. If thread 1 had made
        // 4 calls by then, a step of its own that brings its count to 5 came later, and it and all
        // steps after it are cut. The size checks come first, so a thread missing from either list
        // is never looked up.
        const auto after = std::find_if(steps.begin(), steps.end(), [&](const uObservation::TStep* step) {
            return step->Index < step->CountsAfter.size() && step->Index < atFault.Calls.size() &&
                   step->CountsAfter[step->Index] > atFault.Calls[step->Index].size();
        });
        steps.erase(after, steps.end());
    }
    const bool stalled = again.Kind == uExperiments::TFaultKind::Stalled;
    out << '\n' << "Its steps, run again in the same order:\n";
    // The digits of the last number printed, used to align the rest: with 12 steps the width is 2,
    // so "3" gets three spaces before it and "12" gets two. With no steps, 1 stands in, because
    // back() needs an element.
    const std::size_t width =
        std::to_string(steps.empty() ? 1 : steps.back()->Number - told.From()).size();
    // Numbers are printed relative to From(). With From() at 40 and steps 41, 42 and 45 kept, the
    // lines are 1 and 2, then a note that steps 3 to 4 went by, then 5.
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
    // The replay's fault is compared with the one the search found, and a difference is reported
    // rather than hidden. The exit code stays kFault either way, as it stands for the search's
    // result.
    if (again != found.Fault) out << "Run again, it ended otherwise: " << (again.Line.empty() ? "no fault" : again.Line) << '\n';
    out << '\n' << TriedLine(found.Tried, found.Seconds) << '\n';
    return kFault;
}

int Main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    // Done outside the try block: bad arguments come back as a Refuse action, not as an exception.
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
        const int code = Search(request, out);
        out << std::flush;
        return code;
    } catch (const std::exception& e) {
        // Flushed before the error is written, so that what the search had already reported comes
        // out ahead of the message when both streams go to the same terminal.
        out << std::flush;
        err << kProgram << ": the search could not run: " << e.what() << '\n' << std::flush;
        return kCouldNotRun;
    }
}

}  // namespace uExplore
