/*
 * Moves runs between a registry and the form a saved trace carries, with each thread's calls
 * packed into one string. RunsOf gathers the runs that can be followed again, and AddLoaded hands
 * such runs to a registry and returns the numbers it gives them. AppendCalls and ParseCalls mirror
 * each other: both start a thread at 0 with two running numbers, one for monitor calls and one for
 * log lines, and share one letter table. A change to the steps, the letters or the order of the
 * suffixes has to be made in both.
 */
#include "present/TraceRuns.h"

#include <algorithm>
#include <charconv>


namespace uTraceRuns {

using namespace uObservation;

namespace {

// Indexed by TCall's value, so the letters stand in the enum's order. The assertion below pins
// only the two ends and the count: swapping two kinds in the middle would compile and silently
// change what saved letters mean.
constexpr char kLetters[kCallKinds] = {'E', 'X', 'W', 'R', 'N', 'A', 'P', 'L'};
static_assert(static_cast<int>(TCall::Enter) == 0 && static_cast<int>(TCall::Log) == kCallKinds - 1);

int KindOf(char letter) noexcept {
    for (int k = 0; k < kCallKinds; ++k)
        if (kLetters[k] == letter) return k;
    return -1;
}

// a - b without overflow's undefined behaviour (a schedule's numbers never come near it).
std::int64_t Step(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// to_chars writes no terminating null, so the end it returns sets the length. The longest 64-bit
// value takes 20 characters with its sign, which fits the 24.
void AppendNumber(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

String ShownName(const String& name) { return Platform::WithoutLeadingTabs(name); }

std::vector<TSavedRun> RunsOf(TRegistry& registry) {
    std::vector<TSavedRun> runs;
    for (const TRunView& view : registry.Snapshot().Runs) {
        TSavedRun run;
        // ScheduleOf fills the schedule and the title, OriginOf the origin; a run for which either
        // returns false is left out.
        if (!registry.ScheduleOf(view.Number, run.Schedule, run.Title) || !registry.OriginOf(view.Number, run.Origin))
            continue;
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge unsigned number and get past the test for 0.
        const auto threads = static_cast<std::size_t>(std::max(run.Origin.Threads, 0));
        if (threads == 0 || !Problem(run.Schedule, threads).empty()) continue;
        for (const String& name : run.Schedule.Threads) {
            const String shown = ShownName(name);
            // The schedule keeps names with their leading tabs and the view holds them without, so
            // the match is on the shown name. A thread the view lacks still gets its entry, with
            // the default count, because Threads must stay parallel to Schedule.Threads.
            const auto it = std::find_if(view.Threads.begin(), view.Threads.end(),
                                         [&](const TThreadView& thread) { return thread.Name == shown; });
            TThreadView thread;  // field by field, as TraceLoad.cpp makes it
            thread.Name = shown;
            thread.State = TState::Ended;
            if (it != view.Threads.end()) {
                thread.CountKind = it->CountKind;
                thread.Count = it->Count;
            }
            run.Threads.push_back(std::move(thread));
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

String LoadedTitleAfterNumber(const TOrigin& origin) {
    const std::string& path = origin.LoadedFrom;
    // Only '/' separates; a path without one is used whole, and an empty file name adds no "(from
    // ...)" at all.
    const std::size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return origin.Words + (file.empty() ? String() : u" (from " + Platform::FromUtf8(file) + u")");
}

std::vector<std::int32_t> AddLoaded(TRegistry& registry, std::vector<TSavedRun> runs) {
    std::vector<std::int32_t> numbers;
    numbers.reserve(runs.size());
    for (TSavedRun& run : runs) {
        // Built in a statement of its own because the call below moves the origin away, and the
        // order in which arguments are evaluated is not fixed.
        const String afterNumber = LoadedTitleAfterNumber(run.Origin);
        numbers.push_back(
            registry.AddLoaded(afterNumber, std::move(run.Origin), std::move(run.Threads), std::move(run.Schedule)));
    }
    return numbers;
}

// Enter 5, Exit 6, Log 3, Enter 9 on object 0 become "E5X1L3E3": the last Enter steps from the
// Exit's 6, not from the log's 3. Monitor calls share one base whatever their object, so a step
// can be negative when the thread turns to another object.
void AppendCalls(std::string& out, const std::vector<TCallEntry>& calls) {
    std::int64_t monitor = 0, log = 0;  // this thread's last numbers: what follows is written as a step from them
    for (const TCallEntry& call : calls) {
        const auto kind = static_cast<std::size_t>(call.Call);
        out += kind < std::size(kLetters) ? kLetters[kind] : '?';
        if (call.Call == TCall::Pause) {
            AppendNumber(out, call.Value);
        } else if (call.Call == TCall::Log) {
            AppendNumber(out, Step(call.Value, log));
            log = call.Value;
        } else {
            AppendNumber(out, Step(call.Value, monitor));
            monitor = call.Value;
            if (call.Object != 0) {
                out += ':';
                AppendNumber(out, call.Object);
            }
            if (call.Condition != 0) {
                out += '/';
                AppendNumber(out, call.Condition);
            }
        }
    }
}

// Clears `calls` first and fills it as it reads, so after a failure it holds the calls before the
// bad one and the caller must not use them. "E5X1W0:2/1" gives Enter 5, Exit 6, and a Wait
// numbered 6 on object 2, condition 1. An empty text is a thread with no calls.
bool ParseCalls(std::string_view text, std::vector<TCallEntry>& calls, std::string& problem, std::size_t most) {
    calls.clear();
    std::int64_t monitor = 0, log = 0;
    std::size_t at = 0;
    const auto fail = [&](const std::string& what) {
        problem = what + " at character " + std::to_string(at + 1) + " of its calls";
        return false;
    };
    while (at < text.size()) {
        const int kind = KindOf(text[at]);
        if (kind < 0) return fail("a call of no known kind");
        // Tested before the call is read, so exactly `most` calls pass and one more fails.
        if (calls.size() >= most) return fail("more than " + std::to_string(most) + " calls");
        TCallEntry call;
        call.Call = static_cast<TCall>(kind);
        ++at;
        std::int64_t number = 0;
        const char* first = text.data() + at;
        const char* last = text.data() + text.size();
        // Catches a letter at the end of the text or before something other than a number. A lone
        // '-' gets through here and is refused by from_chars below.
        if (first == last || (*first != '-' && (*first < '0' || *first > '9'))) return fail("a call without its number");
        const auto [end, error] = std::from_chars(first, last, number);
        if (error == std::errc::result_out_of_range) return fail("a number out of range");
        if (error != std::errc()) return fail("a call without its number");
        at = static_cast<std::size_t>(end - text.data());
        if (call.Call == TCall::Pause) {
            call.Value = number;
        } else {
            std::int64_t& base = call.Call == TCall::Log ? log : monitor;
            // Two steps can each fit 64 bits while their sum does not, so the addition itself is
            // checked.
            if (__builtin_add_overflow(base, number, &call.Value)) return fail("a number out of range");
            base = call.Value;
        }
        if (at < text.size() && text[at] == ':') {
            if (!IsMonitorCall(call.Call)) return fail("an object named by a call that takes none");
            ++at;
            std::uint32_t object = 0;
            const auto [objectEnd, objectError] = std::from_chars(text.data() + at, last, object);
            if (objectError != std::errc() || objectEnd == text.data() + at) return fail("an object's number missing or out of range");
            at = static_cast<std::size_t>(objectEnd - text.data());
            call.Object = object;
        }
        // The condition comes after the object: in "W0/1:2" the ':' would be taken for the next
        // call's letter and refused.
        if (at < text.size() && text[at] == '/') {
            if (!IsConditionCall(call.Call)) return fail("a condition named by a call that takes none");
            ++at;
            unsigned condition = 0;
            const auto [conditionEnd, conditionError] = std::from_chars(text.data() + at, last, condition);
            // 0 means no named condition and is never written, so it is refused here; 255 is the
            // most the one-byte field below can hold.
            if (conditionError != std::errc() || conditionEnd == text.data() + at || condition == 0 || condition > 255)
                return fail("a condition's number missing or out of range");
            at = static_cast<std::size_t>(conditionEnd - text.data());
            call.Condition = static_cast<std::uint8_t>(condition);
        }
        calls.push_back(call);
    }
    return true;
}

}  // namespace uTraceRuns
