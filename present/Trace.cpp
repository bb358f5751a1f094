// g++ 12 at -O3 warns falsely (-Wrestrict, a known false positive of its
// string inlining) on "literal + std::string" concatenations, which this file
// is made of; the warning is off for it alone.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "present/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/AtomicFile.h"
#include "present/TraceFormat.h"
#include "present/Words.h"

namespace uTrace {

using namespace uObservation;

namespace {

constexpr std::uint32_t kOutsidePid = 1;  // threads outside any run

// Shifts runs up by one so that none lands on kOutsidePid: run 0 (no run) gives 1, run 1 gives 2,
// run 7 gives 8. Metadata undoes this with pid - 1, so the two must change together.
std::uint32_t PidOf(std::uint32_t run) { return run == 0 ? kOutsidePid : run + 1; }

// Appends a JSON string with its quotes. Bytes from 0x80 up pass through unchanged, so UTF-8
// sequences stay whole.
void AppendEscaped(std::string& out, const std::string& utf8) {
    out += '"';
    for (const char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be
                // negative there and be taken for a control character.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void AppendEscaped(std::string& out, const String& text) { AppendEscaped(out, Platform::ToUtf8(text)); }

// Microseconds with three decimals: every nanosecond kept, equal times equal text.
std::string Micros(std::int64_t ns) {
    // A negative time is written as zero: -5 would otherwise print as "0.-05", which is no JSON
    // number. As an example of the usual case, 1234567 ns gives "1234.567".
    if (ns < 0) ns = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ns / 1000), static_cast<long long>(ns % 1000));
    return text;
}

// One finished trace event with the time it is sorted by; the text already holds the same time as
// its "ts".
struct TTimed {
    std::int64_t TimeNs;
    std::string Json;
};

// A state a thread has entered and not yet left; it becomes a trace event only when Close learns
// its end.
struct TSlice {
    std::int64_t StartNs = 0;
    TState State = TState::Running;
    std::uint32_t Object = 0;
};

// One notifying call with the threads it woke, gathered by Wake and drawn later by Flows.
struct TWakeMark {
    std::int64_t TimeNs = 0;
    std::uint32_t Notifier = 0;
    TWakeCall Call = TWakeCall::None;
    std::uint32_t Object = 0;
    std::vector<std::uint32_t> Woken;
};

// Builds the trace in one pass over the events, then a second over the wake-ups. State, Log and
// Fill append finished events to FTimed, while Wake only collects marks, because an arrow's far
// end is a slice that may not be closed yet. Flows draws them once FStarts is complete. Build
// consumes what it gathers and is meant to be called once per object.
class TTraceBuilder {
public:
    // The names are copied into lookup maps, but the reading and the runs are kept by reference
    // and must outlive the builder. Should an id be listed twice, the later entry wins.
    TTraceBuilder(const THistoryReading& reading, const THistoryNames& names, const std::vector<uTraceRuns::TSavedRun>& runs)
        : FReading(reading), FRuns(runs) {
        for (const auto& run : names.Runs) FRunTitle[run.Key] = run.Title;
        for (const auto& thread : names.Threads) FThread[thread.Id] = thread;
        for (const auto& object : names.Objects) FObject[object.Id] = object;
    }

    std::string Build() {
        // Events are taken in the order given; a thread's states must come in time order, as each
        // one ends the one before.
        for (const THistoryEvent& event : FReading.Events) {
            switch (event.Kind) {
                case THistoryEvent::TKind::State: State(event); break;
                case THistoryEvent::TKind::Log: Log(event); break;
                case THistoryEvent::TKind::Wake: Wake(event); break;
                case THistoryEvent::TKind::Fill: Fill(event); break;
                default: break;  // what a past moment is rebuilt from: no part of a trace
            }
        }
        // States still open when the history ends are drawn up to its end. This comes before
        // Flows, which can only point at slices Close has recorded.
        for (auto& [thread, slice] : FOpen) Close(thread, slice, FReading.EndNs);
        Flows();

        std::string out = "{\"displayTimeUnit\":\"ms\",\"otherData\":{\"producer\":\"Ravelin\",\"history_starts_us\":";
        out += Micros(FReading.StartNs);
        out += ",\"dropped_slots\":" + std::to_string(FReading.FirstKept) + "},\"traceEvents\":[\n";
        // Written after the events are gone through, since that is what fills FSeen and FRunsSeen.
        // Each metadata entry ends in a comma, which stays valid JSON because the "history starts"
        // mark below guarantees at least one entry after them.
        Metadata(out);
        std::string starts = "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":" +
                             std::to_string(kOutsidePid) + ",\"tid\":0,\"ts\":" + Micros(FReading.StartNs) + "}";
        // Put at the front so that the stable sort keeps it ahead of other events at that same
        // time.
        FTimed.insert(FTimed.begin(), {FReading.StartNs, std::move(starts)});
        // Stability keeps events of equal time in the order they were appended, so a wake-up's
        // slice stays before the flow that starts from it.
        std::stable_sort(FTimed.begin(), FTimed.end(),
                         [](const TTimed& a, const TTimed& b) { return a.TimeNs < b.TimeNs; });
        for (std::size_t i = 0; i < FTimed.size(); ++i) {
            out += FTimed[i].Json;
            out += i + 1 < FTimed.size() ? ",\n" : "\n";
        }
        out += "],\n";
        Runs(out);
        out += "}\n";
        return out;
    }

private:
    // 0 stands both for a thread outside any run and for a thread with no entry in the names; both
    // land in the outside process.
    std::uint32_t RunOf(std::uint32_t thread) const {
        const auto it = FThread.find(thread);
        return it == FThread.end() ? 0 : it->second.Run;
    }
    std::uint32_t Pid(std::uint32_t thread) const { return PidOf(RunOf(thread)); }
    String ThreadName(std::uint32_t thread) const {
        const auto it = FThread.find(thread);
        return it == FThread.end() ? uWords::UnnamedThread(thread) : it->second.Name;
    }
    String ObjectName(std::uint32_t object) const {
        const auto it = FObject.find(object);
        return it == FObject.end() || it->second.Kind.empty() ? u"object " + Platform::IntToStr(object)
                                                               : it->second.Kind;
    }
    // "pid":P,"tid":T,"ts":X
    std::string Where(std::uint32_t thread, std::int64_t ns) const {
        // Slices, log marks and flow ends of a thread all take their pid and tid from here.
        // Metadata writes the same pair, which is how a viewer ties the thread's name to its
        // events.
        return "\"pid\":" + std::to_string(Pid(thread)) + ",\"tid\":" + std::to_string(thread) + ",\"ts\":" + Micros(ns);
    }
    // Thread 0 means no known thread, so it gets no name entry; tid 0 is used for the "history"
    // row instead.
    void Seen(std::uint32_t thread) {
        if (thread != 0) FSeen.emplace(thread, true);
    }

    // Each state closes the one before it at its own time. Running at 100 and then Entering at 250
    // draws Running from 100 to 250 and leaves Entering open from 250. Ended closes the last slice
    // and opens none.
    void State(const THistoryEvent& event) {
        Seen(event.Thread);
        auto open = FOpen.find(event.Thread);
        if (open != FOpen.end()) {
            Close(event.Thread, open->second, event.TimeNs);
            FOpen.erase(open);
        }
        if (event.State != TState::Ended) FOpen[event.Thread] = {event.TimeNs, event.State, event.Object};
    }

    void Close(std::uint32_t thread, const TSlice& slice, std::int64_t endNs) {
        // The start is not put in FStarts either, so no flow can end at a slice that was never
        // drawn.
        if (endNs <= slice.StartNs) return;  // an instant's state: nothing to draw, nothing to bind to
        std::string json = "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":";
        AppendEscaped(json, String(uWords::StateWord(slice.State)));
        json += "," + Where(thread, slice.StartNs) + ",\"dur\":" + Micros(endNs - slice.StartNs);
        // Only these three states concern an object; for the others slice.Object is not looked at.
        if (slice.State == TState::Entering || slice.State == TState::Holding || slice.State == TState::Waiting) {
            json += ",\"args\":{\"object\":";
            AppendEscaped(json, ObjectName(slice.Object));
            json += "}";
        }
        json += "}";
        FTimed.push_back({slice.StartNs, std::move(json)});
        // Kept for Flows, which finds here the slice that a wake-up led to.
        FStarts[thread].push_back(slice.StartNs);
    }

    void Log(const THistoryEvent& event) {
        Seen(event.Thread);
        // The scope "t" ties the instant to its thread's row, where "g" on the history mark spans
        // the whole trace.
        std::string json = "{\"ph\":\"i\",\"s\":\"t\",\"cat\":\"log\",\"name\":";
        AppendEscaped(json, event.Text);
        json += "," + Where(event.Thread, event.TimeNs) + "}";
        FTimed.push_back({event.TimeNs, std::move(json)});
    }

    void Wake(const THistoryEvent& event) {
        // The woken thread is noted even when the notifier is unknown and no mark is made, so that
        // it still gets its name.
        Seen(event.Woken);
        if (event.Thread == 0) return;  // nobody known to draw it from
        Seen(event.Thread);
        // One mark per call: a NotifyAll wakes its waiters at one moment.
        if (!FWakes.empty()) {
            // Only the newest mark is compared, so the wake-ups of one call must follow one
            // another among the wake events; events of other kinds between them do no harm. Three
            // wake-ups at time 500 by thread 4, with the same call and object, make one mark with
            // three woken threads.
            TWakeMark& last = FWakes.back();
            if (last.TimeNs == event.TimeNs && last.Notifier == event.Thread && last.Call == event.Call &&
                last.Object == event.Object) {
                last.Woken.push_back(event.Woken);
                return;
            }
        }
        FWakes.push_back({event.TimeNs, event.Thread, event.Call, event.Object, {event.Woken}});
    }

    // A counter belongs to a process, not a thread, hence no tid. An object missing from the names
    // is counted under the outside process.
    void Fill(const THistoryEvent& event) {
        const auto it = FObject.find(event.Object);
        const std::uint32_t run = it == FObject.end() ? 0 : it->second.Run;
        std::string json = "{\"ph\":\"C\",\"cat\":\"fill\",\"name\":";
        AppendEscaped(json, ObjectName(event.Object));
        json += ",\"pid\":" + std::to_string(PidOf(run)) + ",\"ts\":" + Micros(event.TimeNs) +
                ",\"args\":{\"requests\":" + std::to_string(event.Count) + "}}";
        FTimed.push_back({event.TimeNs, std::move(json)});
        // Makes Metadata name this run's process even when none of its threads appears in the
        // trace.
        FRunsSeen.emplace(run, true);
    }

    // Each mark's slice on the notifier, and a flow from it to the first
    // slice of each woken thread that starts at or after the wake-up: the
    // woken thread's next state is recorded after the notifier read the time,
    // so it may fall on the very nanosecond of the wake-up, and that slice is
    // still the one the wake-up led to.
    void Flows() {
        // lower_bound below needs each list sorted.
        for (auto& [thread, starts] : FStarts) std::sort(starts.begin(), starts.end());
        for (const TWakeMark& mark : FWakes) {
            const String call = uWords::WakeCallWord(mark.Call);
            std::string json = "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":";
            AppendEscaped(json, call);
            // The slice has no length; it gives the flow something to start from on the notifier's
            // row and carries the woken threads and the object as details.
            json += "," + Where(mark.Notifier, mark.TimeNs) + ",\"dur\":0.000,\"args\":{\"woke\":";
            String woke;
            for (const std::uint32_t woken : mark.Woken) woke += (woke.empty() ? u"" : u", ") + ThreadName(woken);
            AppendEscaped(json, woke);
            json += ",\"object\":";
            AppendEscaped(json, ObjectName(mark.Object));
            json += "}}";
            FTimed.push_back({mark.TimeNs, std::move(json)});

            for (const std::uint32_t woken : mark.Woken) {
                const auto starts = FStarts.find(woken);
                if (starts == FStarts.end()) continue;
                // With starts at 100, 500 and 900, a wake-up at 500 takes 500 and one at 501 takes
                // 900; upper_bound would skip the equal start. A thread with no later slice gets
                // no arrow, though the mark still names it.
                const auto next = std::lower_bound(starts->second.begin(), starts->second.end(), mark.TimeNs);
                if (next == starts->second.end()) continue;
                // Counted over the whole trace, from 1, so that each start is paired with its own
                // finish alone: a NotifyAll that woke three threads uses three ids.
                const std::string id = std::to_string(++FFlows);
                std::string name;
                AppendEscaped(name, call);
                FTimed.push_back({mark.TimeNs, "{\"ph\":\"s\",\"cat\":\"ravelin\",\"name\":" + name + ",\"id\":" + id +
                                                   "," + Where(mark.Notifier, mark.TimeNs) + "}"});
                // "bp":"e" binds the finish to the slice enclosing its time, here the one that
                // starts at *next; without it a viewer binds to the next slice to begin.
                FTimed.push_back({*next, "{\"ph\":\"f\",\"bp\":\"e\",\"cat\":\"ravelin\",\"name\":" + name +
                                             ",\"id\":" + id + "," + Where(woken, *next) + "}"});
            }
        }
    }

    void Metadata(std::string& out) {
        // Gathers processes from threads and counters alike; the map drops repeats and orders them
        // by pid, so each is named once.
        std::map<std::uint32_t, bool> pids;  // pid -> named
        for (const auto& [thread, seen] : FSeen) pids.emplace(Pid(thread), true);
        for (const auto& [run, seen] : FRunsSeen) pids.emplace(PidOf(run), true);
        pids.emplace(kOutsidePid, true);  // "history starts" lives there
        for (const auto& [pid, named] : pids) {
            String title = u"Ravelin";
            if (pid != kOutsidePid) {
                // Turns the pid back into the run's key, the reverse of PidOf; the outside process
                // has no run and is left out above.
                const auto it = FRunTitle.find(pid - 1);
                title = it == FRunTitle.end() ? uWords::UnnamedRun(pid - 1) : it->second;
            }
            out += "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":" + std::to_string(pid) + ",\"tid\":0,\"args\":{\"name\":";
            AppendEscaped(out, title);
            out += "}},\n{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":" + std::to_string(pid) +
                   ",\"tid\":0,\"args\":{\"sort_index\":" + std::to_string(pid) + "}},\n";
        }
        // The thread of the "history starts" mark.
        out += "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":" + std::to_string(kOutsidePid) +
               ",\"tid\":0,\"args\":{\"name\":\"history\"}},\n";
        // The thread's id doubles as its sort index, so rows stand in order of id.
        for (const auto& [thread, seen] : FSeen) {
            const std::string where = "\"pid\":" + std::to_string(Pid(thread)) + ",\"tid\":" + std::to_string(thread);
            out += "{\"ph\":\"M\",\"name\":\"thread_name\"," + where + ",\"args\":{\"name\":";
            AppendEscaped(out, ThreadName(thread));
            out += "}},\n{\"ph\":\"M\",\"name\":\"thread_sort_index\"," + where + ",\"args\":{\"sort_index\":" +
                   std::to_string(thread) + "}},\n";
        }
    }

    // `"key":`, after a comma unless `first`.
    static void Key(std::string& out, const char* key, bool first = false) {
        // The key is written unescaped, so it must hold no quote, backslash or control character.
        if (!first) out += ',';
        out += '"';
        out += key;
        out += "\":";
    }

    // Puts a comma before the key, so it cannot write an object's first member.
    static void Number(std::string& out, const char* key, std::int64_t value) {
        Key(out, key);
        out += std::to_string(value);
    }

    // What the run is (TraceFormat.h): its variant and numbers, what it replayed.
    static void Origin(std::string& out, const TOrigin& origin) {
        using namespace uTraceFormat;
        Key(out, kOriginKey);
        out += '{';
        Key(out, kVariantKey, true);
        AppendEscaped(out, origin.Variant);
        Number(out, kClientsKey, origin.Numbers.Clients);
        Number(out, kWorkersKey, origin.Numbers.Workers);
        Number(out, kRingKey, origin.Numbers.Ring);
        Number(out, kRequestsKey, origin.Numbers.Requests);
        Number(out, kClientPauseKey, origin.Numbers.PauseClientMs);
        Number(out, kWorkerPauseKey, origin.Numbers.PauseWorkerMs);
        // A run that replayed nothing has no such key at all, and the same goes for an empty
        // limit; a reader must take both as optional.
        if (!origin.ReplayOf.empty()) {
            Key(out, kReplayOfKey);
            AppendEscaped(out, origin.ReplayOf);
        }
        if (!origin.Limit.empty()) {
            Key(out, kLimitKey);
            // The opening bracket comes with the first element, which the check for an empty limit
            // guarantees: 3, 0, 5 gives [3,0,5].
            for (std::size_t t = 0; t < origin.Limit.size(); ++t) out += (t == 0 ? "[" : ",") + std::to_string(origin.Limit[t]);
            out += ']';
        }
        out += '}';
    }

    void Runs(std::string& out) const {
        using namespace uTraceFormat;
        // No comma here, as Build has already written one after the event list.
        Key(out, kRunsKey, true);
        out += '{';
        Key(out, kVersionKey, true);
        out += std::to_string(kVersion);
        Key(out, kRunListKey);
        out += '[';
        for (std::size_t r = 0; r < FRuns.size(); ++r) {
            const uTraceRuns::TSavedRun& run = FRuns[r];
            out += r == 0 ? "\n{" : ",\n{";
            Key(out, kTitleKey, true);
            AppendEscaped(out, run.Title);
            Key(out, kKindKey);
            AppendEscaped(out, run.Schedule.Kind);
            Origin(out, run.Origin);
            Key(out, kThreadsKey);
            out += '[';
            for (std::size_t t = 0; t < run.Schedule.Threads.size(); ++t) {
                // The schedule's thread list sets how many entries are written. Where run.Threads
                // is shorter, the entry stays with an empty count word and a count of 0, so
                // positions still match the schedule.
                const bool counted = t < run.Threads.size();
                if (t != 0) out += ',';
                out += '{';
                Key(out, kNameKey, true);
                AppendEscaped(out, run.Schedule.Threads[t]);
                Key(out, kCountsKey);
                AppendEscaped(out, String(counted ? uWords::CountWord(run.Threads[t].CountKind) : u""));
                Number(out, kCountKey, counted ? run.Threads[t].Count : 0);
                Key(out, kCallsKey);
                out += '"';
                // AppendCalls writes between the quotes placed here, and nothing escapes its
                // output afterwards. A thread without a call list gets an empty string.
                if (t < run.Schedule.Calls.size()) uTraceRuns::AppendCalls(out, run.Schedule.Calls[t]);
                out += "\"}";
            }
            out += "]}";
        }
        out += FRuns.empty() ? "]}" : "\n]}";
    }

    // References to the caller's data, valid only while TraceJson's arguments live.
    const THistoryReading& FReading;
    const std::vector<uTraceRuns::TSavedRun>& FRuns;
    std::unordered_map<std::uint32_t, String> FRunTitle;
    std::unordered_map<std::uint32_t, THistoryNames::TThread> FThread;
    std::unordered_map<std::uint32_t, THistoryNames::TObject> FObject;
    // The maps that are walked to write output are ordered by id, so equal input gives equal text;
    // the unordered ones serve lookups, or in FStarts a sort whose order of threads does not
    // matter.
    std::map<std::uint32_t, bool> FSeen;      // threads with anything in the trace, by id
    std::map<std::uint32_t, bool> FRunsSeen;  // runs with a counter
    std::map<std::uint32_t, TSlice> FOpen;    // each thread's state not yet closed
    std::unordered_map<std::uint32_t, std::vector<std::int64_t>> FStarts;  // each thread's slices' starts
    std::vector<TWakeMark> FWakes;
    std::vector<TTimed> FTimed;
    std::uint64_t FFlows = 0;
};

}  // namespace

// The builder is a temporary that lives for this one call, so its references never outlast the
// arguments and no state passes from one trace to the next.
std::string TraceJson(const THistoryReading& reading, const THistoryNames& names,
                      const std::vector<uTraceRuns::TSavedRun>& runs) {
    return TTraceBuilder(reading, names, runs).Build();
}

// Catches nothing: whatever the write raises reaches the caller.
void SaveTrace(const std::string& path, const std::string& json) { Platform::WriteFileAtomically(path, json); }

}  // namespace uTrace
