/*
 * Turns the JSON text of a saved trace back into runs, refusing the whole file at the first thing
 * that does not hold. Load reads the bytes with ReadFile and hands them to Read, which checks the
 * outer members and the version, then calls ReadRun for one run after another. ReadRun settles the
 * origin first, since that fixes how many threads the run must have, then reads the threads, and
 * last tests the schedule as a whole with Problem, Linearize and CannotMake. Problems travel
 * upwards as strings, empty meaning success; the caller's vector is filled once the last run has
 * passed.
 */
#include "present/TraceLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <system_error>

#include "experiments/ConfigOrigin.h"
#include "platform/Strings.h"
#include "present/ExperimentWords.h"
#include "present/Json.h"
#include "present/ReplayWords.h"
#include "present/TraceFormat.h"
#include "present/TraceLoadV1.h"
#include "present/Words.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"

namespace uTraceLoad {

using namespace uObservation;
using uJson::TKind;
using uJson::TValue;
using uTraceRuns::TSavedRun;
using namespace uTraceFormat;

namespace {

// Says what is wrong with one value of the file, as "<whose>: <what>".
class TChecker {
public:
    // Set by whichever check fails and not cleared by a later success, so it means something only
    // straight after a null or a false.
    std::string Problem;

    // `parent`'s member `key`, of `kind`; null (and a problem) otherwise.
    const TValue* Member(const TValue& parent, const char* key, TKind kind, const std::string& whose) {
        // A missing member and one of the wrong kind get different messages, so a JSON null counts
        // as present but of the wrong kind. The pointer leads into `parent`'s tree and is good
        // only as long as that tree.
        const TValue* value = parent.Find(key);
        if (value == nullptr) {
            Problem = whose + ": \"" + key + "\" is missing";
            return nullptr;
        }
        if (value->Kind != kind) {
            Problem = whose + ": \"" + key + "\" should be " + uJson::KindWords(kind) + ", not " + uJson::KindWords(value->Kind);
            return nullptr;
        }
        return value;
    }

    // A string member of at most `longest` bytes (at least one unless
    // `empty`), none of them a control character but leading tabs when `tabs`.
    bool Text(const TValue& parent, const char* key, std::size_t longest, bool tabs, const std::string& whose,
              std::string& out, bool empty = false) {
        const TValue* value = Member(parent, key, TKind::String, whose);
        if (value == nullptr) return false;
        const std::string& text = value->Text;
        // Index of the first byte that is not a leading tab: 2 for two tabs and "Worker-0". For a
        // text of nothing but tabs the search gives npos, which min turns into the size, so the
        // next test refuses it as having no content.
        const std::size_t first = tabs ? std::min(text.find_first_not_of('\t'), text.size()) : 0;
        // The tabs count towards `longest`. With `empty` set, a text of no bytes passes, but one
        // of tabs alone still does not.
        if ((first == text.size() && !(empty && text.empty())) || text.size() > longest) {
            Problem = whose + ": \"" + key + "\" should be " + (empty ? "0" : "1") + " to " + std::to_string(longest) +
                      " bytes long";
            return false;
        }
        for (std::size_t i = first; i < text.size(); ++i)
            if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) {
                Problem = whose + ": \"" + key + "\" holds a control character";
                return false;
            }
        out = text;
        return true;
    }

    // Both ends of the range are allowed. Callers rely on the range for their later casts to 32
    // bits, so a wider `hi` needs a look at what is done with `out`.
    bool Int(const TValue& parent, const char* key, std::int64_t lo, std::int64_t hi, const std::string& whose,
             std::int64_t& out) {
        const TValue* value = Member(parent, key, TKind::Number, whose);
        if (value == nullptr) return false;
        if (!value->Int(lo, hi, out)) {
            Problem = whose + ": \"" + key + "\" should be a whole number from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", not " + value->Text;
            return false;
        }
        return true;
    }
};

std::string Threads(std::size_t n) { return std::to_string(n) + (n == 1 ? " thread" : " threads"); }

// The reverse of uWords::CountWord, found by trying the kinds listed here; a kind left out of the
// list could not be read back. `kind` keeps its old value when no word matches.
bool CountKindOf(const std::string& word, TCountKind& kind) {
    for (const TCountKind k : {TCountKind::None, TCountKind::Put, TCountKind::Handled, TCountKind::Executed})
        if (Platform::ToUtf8(uWords::CountWord(k)) == word) {
            kind = k;
            return true;
        }
    return false;
}

// The total over the threads, to be compared with how many calls Linearize could put in order.
std::size_t CallsIn(const TScheduleData& data) {
    std::size_t calls = 0;
    for (const auto& thread : data.Calls) calls += thread.size();
    return calls;
}

// The origin of a run of `kind` (a version 2 file's): "" or what is wrong with it.
std::string ReadOrigin(const TValue& value, const std::string& who, const std::string& kind, TOrigin& out) {
    TChecker check;
    const TValue* origin = check.Member(value, kOriginKey, TKind::Object, who);
    if (origin == nullptr) return check.Problem;
    const std::string whose = who + ", its origin";
    std::string variant;
    if (!check.Text(*origin, kVariantKey, kLongestKind, false, whose, variant, true)) return check.Problem;
    // The position in `keys` decides which number lands in n[0] to n[5], and the initializer of
    // out.Numbers below picks them by the same positions. Change the two together. The limit
    // kLargestNumber keeps the narrowing to 32 bits exact.
    std::int64_t n[6] = {};
    const char* keys[6] = {kClientsKey, kWorkersKey, kRingKey, kRequestsKey, kClientPauseKey, kWorkerPauseKey};
    for (int k = 0; k < 6; ++k)
        if (!check.Int(*origin, keys[k], 0, kLargestNumber, whose, n[k])) return check.Problem;
    out.Pattern = Platform::FromUtf8(kind);
    out.Variant = variant;
    out.Numbers = {.Clients = static_cast<std::int32_t>(n[0]), .Workers = static_cast<std::int32_t>(n[1]),
                   .Ring = static_cast<std::int32_t>(n[2]), .Requests = static_cast<std::int32_t>(n[3]),
                   .PauseClientMs = static_cast<std::int32_t>(n[4]), .PauseWorkerMs = static_cast<std::int32_t>(n[5])};
    if (variant.empty()) {
        // The pattern's own run: what it is comes from the pattern, and the file must agree.
        bool known = false;
        // The thread count is taken from the program's own origin, not from the file. The numbers
        // must match exactly, so a file cannot give a pattern's own run another size.
        for (const TOrigin& own : {uWorkerThread::Origin(), uGuardedSuspension::Origin()})
            if (own.Pattern == out.Pattern) {
                if (own.Numbers != out.Numbers) return whose + ": its numbers are not those of its pattern's runs";
                out.Threads = own.Threads;
                known = true;
            }
        if (!known) return who + ": \"" + kind + "\" is no pattern this program has";
    } else {
        // A variant's run has one thread per client and per worker: 1 client and 2 workers make 3.
        // Each number is at most 1,000,000, so the sum fits 32 bits.
        out.Threads = out.Numbers.Clients + out.Numbers.Workers;
        std::string why;
        // ConfigOf decides whether the program has such an experiment, and its reason goes into
        // the message. The words for the title are then made from the config, not read from the
        // file.
        const std::optional<uExperiments::TConfig> config = uExperiments::ConfigOf(out, &why);
        if (!config) return whose + ": " + why;
        out.Words = uExperimentWords::TitleSuffix(*config);
    }
    // Find is asked first because the member may be absent; once it is there, a wrong kind or
    // length refuses the file instead of being skipped.
    if (origin->Find(kReplayOfKey) != nullptr) {
        std::string of;
        if (!check.Text(*origin, kReplayOfKey, kLongestTitle, false, whose, of)) return check.Problem;
        out.ReplayOf = Platform::FromUtf8(of);
    }
    if (origin->Find(kLimitKey) != nullptr) {
        const TValue* limit = check.Member(*origin, kLimitKey, TKind::Array, whose);
        if (limit == nullptr) return check.Problem;
        // Needs out.Threads, so it must stay below the branch that sets it. With 3 threads,
        // [4,0,2] fits and [4,0] is refused.
        if (limit->Items.size() != static_cast<std::size_t>(out.Threads))
            return whose + ": \"" + kLimitKey + "\" should hold one number per thread";
        for (const TValue& item : limit->Items) {
            std::int64_t calls = 0;
            if (item.Kind != TKind::Number || !item.Int(0, static_cast<std::int64_t>(kMostCalls), calls))
                return whose + ": \"" + kLimitKey + "\" should hold whole numbers from 0 to " + std::to_string(kMostCalls);
            out.Limit.push_back(static_cast<std::uint32_t>(calls));
        }
    }
    return {};
}

// Whether the program's code can make `run`'s calls, judged from the calls
// alone (see the header): "" or the first call it cannot make, as
// "thread "Worker-0"'s call 12 is a Wait without an entry before it".
// Walks Linearize's order (which keeps every object's numbers), so whoever
// holds a monitor there is whoever held it in the run.
std::string CannotMake(const TSavedRun& run) {
    // Waiting is kept apart from Outside because a thread in a Wait has given up the monitor yet
    // still owes its exits: the only call it may make next is a Reenter.
    enum class TAt : std::uint8_t { Outside, Inside, Waiting };
    struct TThreadAt {
        TAt At = TAt::Outside;
        std::int32_t Depth = 0;  // entries held (a monitor may be entered again by its holder)
        std::uint32_t Made = 0;
    };
    const TScheduleData& data = run.Schedule;
    std::vector<TThreadAt> threads(data.Calls.size());
    // Thread index plus one leaves 0 free to mean "nobody", which is also what operator[] puts in
    // for an object seen for the first time.
    std::map<std::uint32_t, std::uint32_t> holder;  // object -> thread index + 1 (absent: free)
    const auto name = [&](std::uint32_t t) { return "\"" + Platform::ToUtf8(uTraceRuns::ShownName(data.Threads[t])) + "\""; };
    for (const std::uint32_t t : Linearize(data)) {
        TThreadAt& at = threads[t];
        // Made is the index of the thread's next call before the increment and its number counted
        // from 1 after it, so the first call is read at index 0 and reported as "call 1".
        const TCallEntry& call = data.Calls[t][at.Made++];
        const std::string what = "thread " + name(t) + "'s call " + std::to_string(at.Made) + " is " +
                                 (call.Call == TCall::Enter || call.Call == TCall::Exit ? "an " : "a ") + uReplayWords::CallName(call.Call);
        const bool monitor = IsMonitorCall(call.Call);
        // A call that is not a monitor call gets the entry for 0 just so that the reference has
        // something to bind to; the Log and default branches do not use it.
        std::uint32_t& held = holder[monitor ? call.Object : 0];
        if (at.At == TAt::Waiting && call.Call != TCall::Reenter) return what + " while it waits (it takes the monitor back first)";
        switch (call.Call) {
            case TCall::Enter:
            case TCall::Reenter:
                if (call.Call == TCall::Reenter && at.At != TAt::Waiting) return what + " without a Wait before it";
                // The thread that already holds the monitor may enter again. A Reenter is held to
                // the same rule: after a Wait, it must find the monitor free.
                if (held != 0 && held != t + 1) return what + " while thread " + name(held - 1) + " holds the monitor";
                held = t + 1;
                // Reenter leaves Depth alone, because Wait did not lower it. A thread that entered
                // twice and then waited comes back with Depth 2 and needs two exits.
                if (call.Call == TCall::Enter) ++at.Depth;
                at.At = TAt::Inside;
                break;
            case TCall::Exit:
            case TCall::Wait:  // on the object's own wait set or a named condition alike: inside its monitor
            case TCall::Notify:
            case TCall::NotifyAll:
                if (at.At != TAt::Inside) return what + " without an entry before it";
                // Enter, Enter, Exit leaves Depth at 1, so the thread stays Inside and the monitor
                // stays held; the second Exit brings it to 0.
                if (call.Call == TCall::Exit && --at.Depth == 0) at.At = TAt::Outside;
                if (call.Call == TCall::Wait) at.At = TAt::Waiting;
                // Runs after the two lines above have changed the state: the last Exit and any
                // Wait free the monitor, while Notify and NotifyAll leave the thread Inside and
                // holding it.
                if (at.At != TAt::Inside) held = 0;
                break;
            case TCall::Log:
                // A line is never sent while a monitor is held (the sender waits for the main thread).
                if (at.At == TAt::Inside) return what + " made while it holds the monitor";
                break;
            default:
                break;
        }
    }
    // What the threads count (put, handled, executed) within what the origin's numbers allow.
    const TRunNumbers& numbers = run.Origin.Numbers;
    // Summed over the threads and checked once at the end, since any worker may take any client's
    // request. What a thread put is checked thread by thread instead.
    std::int64_t taken = 0;
    for (std::size_t t = 0; t < run.Threads.size(); ++t) {
        const TThreadView& thread = run.Threads[t];
        if (thread.CountKind == TCountKind::Put && thread.Count > numbers.Requests)
            return "thread " + name(static_cast<std::uint32_t>(t)) + " put " + std::to_string(thread.Count) +
                   " requests; its origin's clients put " + std::to_string(numbers.Requests) + " each";
        if (thread.CountKind == TCountKind::Handled || thread.CountKind == TCountKind::Executed) taken += thread.Count;
    }
    // Widened before multiplying: 1,000,000 clients with 1,000,000 requests each is far beyond 32
    // bits. With 1 client and 3 requests the total is 3, so two workers that executed 2 each are
    // refused.
    const std::int64_t put = std::int64_t{numbers.Clients} * numbers.Requests;
    if (taken > put)
        return "its threads handled or executed " + std::to_string(taken) + " requests; its origin's clients put " +
               std::to_string(put) + " in all";
    return {};
}

// One run of the file into `run`: "" or what is wrong with it.
std::string ReadRun(const TValue& value, std::size_t index, std::int64_t version, TSavedRun& run) {
    TChecker check;
    std::string who = "run " + std::to_string(index + 1);
    if (value.Kind != TKind::Object) return who + ": it should be an object, not " + uJson::KindWords(value.Kind);

    std::string title, kind;
    if (!check.Text(value, kTitleKey, kLongestTitle, false, who, title)) return check.Problem;
    // From here on messages name the run by its title as well as its number, as in: run 2 ("Worker
    // Thread 2"). The title has passed Text by now, so it brings no control characters or excess
    // length into them.
    who += " (\"" + title + "\")";
    if (!check.Text(value, kKindKey, kLongestKind, false, who, kind)) return check.Problem;
    run.Title = Platform::FromUtf8(title);
    run.Schedule.Kind = Platform::FromUtf8(kind);
    if (version == 1) {
        // An old file saved no origin: its reader reads what the title says.
        run.Origin = uTraceLoadV1::OriginOfOldRun(run.Title, run.Schedule.Kind);
    } else if (std::string problem = ReadOrigin(value, who, kind, run.Origin); !problem.empty()) {
        return problem;
    }
    // A negative count becomes 0 instead of a huge unsigned number, and 0 is refused on the next
    // line.
    const auto made = static_cast<std::size_t>(std::max(run.Origin.Threads, 0));
    if (made == 0) return who + ": \"" + kind + "\" is no pattern this program has";

    const TValue* threads = check.Member(value, kThreadsKey, TKind::Array, who);
    if (threads == nullptr) return check.Problem;
    if (threads->Items.size() != made)
        return who + ": it has " + Threads(threads->Items.size()) + "; a run of its pattern has " + Threads(made);
    for (std::size_t t = 0; t < threads->Items.size(); ++t) {
        const TValue& thread = threads->Items[t];
        std::string whose = who + ", thread " + std::to_string(t + 1);
        if (thread.Kind != TKind::Object) return whose + ": it should be an object, not " + uJson::KindWords(thread.Kind);
        std::string name;
        std::int64_t count = 0;
        TCountKind countKind = TCountKind::None;
        if (!check.Text(thread, kNameKey, kLongestName, true, whose, name)) return check.Problem;
        // Text has made sure that something follows the tabs. Without that, the search would give
        // npos and substr would throw.
        whose = who + ", thread \"" + name.substr(name.find_first_not_of('\t')) + "\"";
        const TValue* words = check.Member(thread, kCountsKey, TKind::String, whose);
        if (words == nullptr) return check.Problem;
        if (!CountKindOf(words->Text, countKind))
            return whose + ": \"counts\" should be \"put\", \"handled\", \"executed\" or empty";
        // The upper limit is that of the 32-bit Count the value is cast to below.
        if (!check.Int(thread, kCountKey, 0, std::numeric_limits<std::int32_t>::max(), whose, count)) return check.Problem;
        const TValue* calls = check.Member(thread, kCallsKey, TKind::String, whose);
        if (calls == nullptr) return check.Problem;
        std::vector<TCallEntry> entries;
        std::string problem;
        if (!uTraceRuns::ParseCalls(calls->Text, entries, problem)) return whose + ": " + problem;

        const String shown = Platform::FromUtf8(name);
        // The schedule keeps the name with its leading tabs, while the view gets it through
        // ShownName. Threads, Calls and run.Threads grow together, so one index means the same
        // thread in all three.
        run.Schedule.Threads.push_back(shown);
        run.Schedule.Calls.push_back(std::move(entries));
        TThreadView view;  // field by field: g++ 12 -O2 warns falsely of the constructor's defaulted strings
        view.Name = uTraceRuns::ShownName(shown);
        view.State = TState::Ended;
        view.CountKind = countKind;
        view.Count = static_cast<std::int32_t>(count);
        run.Threads.push_back(std::move(view));
    }

    // The three tests build on each other: Problem looks at the schedule's form, Linearize must
    // then place all the calls, and CannotMake walks that order. If Linearize left calls out,
    // CannotMake would judge only part of the run.
    const std::string problem = uObservation::Problem(run.Schedule, made);
    if (!problem.empty()) return who + ": its schedule cannot be followed: " + problem;
    const std::size_t calls = CallsIn(run.Schedule);
    const std::size_t ordered = uObservation::Linearize(run.Schedule).size();
    if (ordered != calls)
        return who + ": its calls do not fit together into an order a run can have made (" + std::to_string(ordered) +
               " of " + std::to_string(calls) + " do)";
    if (const std::string cannot = CannotMake(run); !cannot.empty())
        return who + ": its code cannot make its calls: " + cannot;
    return {};
}

// A descriptor closed when it goes.
class TFd {
public:
    explicit TFd(int fd) noexcept : FFd(fd) {}
    ~TFd() {
        // A failed open leaves -1 here, which must not be closed.
        if (FFd >= 0) ::close(FFd);
    }
    // A copy would close the same descriptor a second time, by when the number may belong to
    // another open file.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const noexcept { return FFd; }

private:
    const int FFd;
};

std::string SystemWords(int error) { return std::system_category().message(error); }

// The file's bytes, at most `most` of them: "" or what is wrong.
std::string ReadFile(const std::string& path, std::size_t most, std::string& bytes) {
    // Not blocking: a FIFO must not hold the caller in open() or read().
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) return "it cannot be read: " + SystemWords(errno);
    struct stat status {};
    // errno is read while the message is built, before the destructor of `fd` calls close, which
    // could change it.
    if (::fstat(fd.Get(), &status) != 0) return "it cannot be read: " + SystemWords(errno);
    if (!S_ISREG(status.st_mode)) return "it is not a file";
    const auto tooLarge = [most] {
        const std::string limit = most >= (1u << 20) ? std::to_string(most >> 20) + " MiB" : std::to_string(most) + " bytes";
        return "it is larger than " + limit + ", more than any trace Ravelin saves";
    };
    // Compared before the resize, so an oversized file is refused without memory being set aside
    // for it.
    if (static_cast<std::uint64_t>(status.st_size) > most) return tooLarge();
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    for (;;) {
        // The buffer must have room before each read, because a read of zero bytes returns 0 and
        // would look like the end of the file. An empty file starts out in this state.
        if (got == bytes.size()) {
            if (bytes.size() > most) return tooLarge();                 // it grew as we read
            // One byte beyond the limit is enough to notice growth. With a limit of 100 and a file
            // of 100 bytes, the buffer grows to 101: a read of 0 ends the loop, while a read of 1
            // fills it and the test above refuses the file.
            bytes.resize(std::min(most + 1, bytes.size() + 65536));  // room to see whether it has grown
        }
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "it cannot be read: " + SystemWords(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > most) return tooLarge();
    // Drops the spare room, and also the tail if the file turned out shorter than fstat said.
    bytes.resize(got);
    return {};
}

}  // namespace

std::string Read(std::string_view text, std::vector<TSavedRun>& runs) {
    // Cleared at once, so that a failed read leaves the caller with no runs, not with those of an
    // earlier file.
    runs.clear();
    TValue root;
    std::string problem;
    // True for "ravelin_runs" alone. Of "traceEvents" the code below asks just whether it is there
    // and is a list, not what it holds.
    const auto keep = [](std::string_view key) { return key == kRunsKey; };
    if (!uJson::Parse(text, root, problem, keep)) return problem;
    if (root.Kind != TKind::Object) return std::string("it is JSON, but not a trace: it is ") + uJson::KindWords(root.Kind) + ", not an object with \"traceEvents\"";
    const TValue* events = root.Find("traceEvents");
    if (events == nullptr || events->Kind != TKind::Array) return "it is JSON, but not a trace: it has no list \"traceEvents\"";
    const TValue* saved = root.Find(kRunsKey);
    if (saved == nullptr) return "it is a trace, but holds no runs to open (Ravelin saves them with every trace)";

    TChecker check;
    const std::string who = std::string("\"") + kRunsKey + "\"";
    if (saved->Kind != TKind::Object) return who + " should be an object, not " + uJson::KindWords(saved->Kind);
    std::int64_t version = 0;
    // Accepts numbers above kVersion on purpose: version 3 then reaches the next test, whose
    // message says which versions can be read, instead of being called out of range.
    if (!check.Int(*saved, kVersionKey, 1, std::numeric_limits<std::int32_t>::max(), who, version)) return check.Problem;
    if (version < kOldestVersion || version > kVersion)
        return "its runs are saved in version " + std::to_string(version) +
               ", which this Ravelin cannot read (it reads versions " + std::to_string(kOldestVersion) + " to " +
               std::to_string(kVersion) + ")";
    const TValue* list = check.Member(*saved, kRunListKey, TKind::Array, who);
    if (list == nullptr) return check.Problem;
    // Tested before the vector below is sized by the file's own count.
    if (list->Items.size() > kMostRuns) return "it holds more than " + std::to_string(kMostRuns) + " runs";
    if (list->Items.empty()) return "it holds no runs to open";

    // Filled apart from `runs` and moved over after the loop, so one bad run means that none are
    // delivered.
    std::vector<TSavedRun> read(list->Items.size());
    for (std::size_t r = 0; r < read.size(); ++r) {
        problem = ReadRun(list->Items[r], r, version, read[r]);
        if (!problem.empty()) return problem;
    }
    runs = std::move(read);
    return {};
}

std::string Load(const std::string& path, std::vector<TSavedRun>& runs, std::size_t mostBytes) {
    runs.clear();
    std::string bytes;
    std::string problem = ReadFile(path, mostBytes, bytes);
    if (problem.empty()) problem = Read(bytes, runs);
    // Does nothing after a failure, as `runs` is then empty.
    for (TSavedRun& run : runs) run.Origin.LoadedFrom = path;
    // The path and the closing full stop are added here, so the messages of ReadFile and Read
    // should be written without them.
    return problem.empty() ? problem : "Cannot open " + path + ": " + problem + ".";
}

}  // namespace uTraceLoad
