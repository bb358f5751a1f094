// The trace writer over small hand-made histories, each against its exact
// JSON; then a save that cannot be written, which must leave nothing behind.
// (tests/trace/check_trace.mjs loads a real run's saved trace with the
// parser Chrome's DevTools uses.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "present/Trace.h"
#include "platform/Exceptions.h"

namespace {

using uObservation::THistoryEvent;
using uObservation::THistoryNames;
using uObservation::THistoryReading;
using uObservation::TState;
using uObservation::TWakeCall;
using TKind = THistoryEvent::TKind;

// Builds one change of a thread's state, stamped in nanoseconds. The writer turns it into a slice
// that lasts until the same thread's next State event: Running at 1000 and Waiting at 2000 give ts
// 1.000 and dur 1.000, in microseconds. Ended closes the slice before it and opens none. With
// object left at 0 the slice has no "args".
THistoryEvent State(std::int64_t ns, std::uint32_t thread, TState state, std::uint32_t object = 0) {
    THistoryEvent e;
    e.Kind = TKind::State;
    e.TimeNs = ns;
    e.Thread = thread;
    e.State = state;
    e.Object = object;
    return e;
}

// Builds one log line of a thread. The text goes in unescaped, tabs and quotes included, because
// escaping it for JSON is the writer's part and the expected strings check it: a tab comes out as
// \t and a quote as \".
THistoryEvent Log(std::int64_t ns, std::uint32_t thread, const char16_t* text) {
    THistoryEvent e;
    e.Kind = TKind::Log;
    e.TimeNs = ns;
    e.Thread = thread;
    e.Text = text;
    return e;
}

// Builds the wake-up of one thread, so a NotifyAll that wakes two threads takes two of these. The
// writer folds them into a single mark when time, notifier, call and object agree, as with
// "Worker-0, Worker-1" on object 9. With objects 9 and 10 it writes two marks, even though the
// rest agrees.
THistoryEvent Wake(std::int64_t ns, std::uint32_t notifier, std::uint32_t woken, TWakeCall call, std::uint32_t object) {
    THistoryEvent e;
    e.Kind = TKind::Wake;
    e.TimeNs = ns;
    // Thread holds the caller and Woken the waiter. The mark and the start of the flow go on the
    // caller's lane, the flow's end on the waiter's. A caller of 0 stands for a thread not known,
    // and then neither a mark nor a flow is written.
    e.Thread = notifier;
    e.Woken = woken;
    e.Call = call;
    e.Object = object;
    return e;
}

// Builds one reading of how many requests an object holds. It takes no thread, so the counter's
// process has to come from the object's entry in the names: object 9 belongs to run 2 and its
// counter is written with pid 3. The count becomes "requests", while the capacity does not appear
// in the JSON.
THistoryEvent Fill(std::int64_t ns, std::uint32_t object, std::int32_t count, std::int32_t capacity) {
    THistoryEvent e;
    e.Kind = TKind::Fill;
    e.TimeNs = ns;
    e.Object = object;
    e.Count = count;
    e.Capacity = capacity;
    return e;
}

// One row of the table: a history and its names go in, and the whole JSON text must come out, down
// to the commas and the line ends.
struct TCase {
    const char* name;
    // After the events, the third number comes out as dropped_slots and the fourth, in
    // nanoseconds, as history_starts_us: 35 and 7000000 give 35 and 7000.000. The last is the
    // moment at which slices still open are cut off, so a state entered at 50 in a reading that
    // ends at 300 gets dur 0.250.
    THistoryReading reading;
    // May lack an entry for an id that the events use. The writer then makes up a name from the
    // number, "thread 12" or "object 10", and a thread without an entry is drawn in process 1.
    THistoryNames names;
    std::string json;
};

// Stops inside "otherData", which is still open: a case must go on with history_starts_us and
// dropped_slots and close the brace itself, since those two values differ from case to case. The
// display unit only affects how a viewer shows times; "ts" and "dur" are in microseconds in this
// format.
const std::string kHead = "{\"displayTimeUnit\":\"ms\",\"otherData\":{\"producer\":\"Ravelin\",";
// After the events, the runs to open again: none given here.
const std::string kNoRuns = "\"ravelin_runs\":{\"version\":2,\"runs\":[]}}\n";

TEST(trace, SmallHistoriesGiveTheirExactJson) {
    // The three lists are runs, threads and objects. Thread 7 and object 3 both end in 4, the id
    // of their run. A run's process is its id plus one, because pid 1 is taken by Ravelin itself,
    // so run 4 is written as pid 5. A thread keeps its own id as tid and as sort_index.
    const THistoryNames guarded{{{4, u"Guarded Suspension 4"}}, {{7, u"B", 4}}, {{3, u"queue", 0, 4}}};
    // Shared by three cases. Thread 8 is left out of the expected JSON where no event mentions it:
    // the case with the single Notify lists threads 5 and 6 alone, although thread 5 appears there
    // just as a notifier. Object 10 is missing on purpose, to bring out the name made from its
    // number.
    const THistoryNames worker{{{2, u"Worker Thread 2"}},
                               {{5, u"A", 2}, {6, u"Worker-0", 2}, {8, u"Worker-1", 2}},
                               {{9, u"channel", 5, 2}}};
    // The expected order is processes, then threads, then the "history starts" mark, then the
    // events by start time. The order of the reading does not settle ties: in the Notify case the
    // wake-up at 200 comes before the Entering at 200, yet the slice is written first. A flow is a
    // pair, "s" at the notifier and "f" at the woken thread's next slice, sharing an id. If no
    // woken thread has a next slice, as with the two objects, neither half is written.
    const std::vector<TCase> cases = {
        {"nothing yet: the processes of the start mark alone",
         {{}, 0, 0, 0, 1000},
         {},
         kHead + "\"history_starts_us\":0.000,\"dropped_slots\":0},\"traceEvents\":[\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Ravelin\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":1,\"tid\":0,\"args\":{\"sort_index\":1}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"history\"}},\n"
                 "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":1,\"tid\":0,\"ts\":0.000}\n"
                 "],\n" + kNoRuns},
        {"a server's states as slices, its line as an instant named exactly as sent, a lane that ends",
         {{State(1000, 7, TState::Running), Log(1500, 7, u"\t\t\t\tB handles [ Request \"No.0\" ]"),
           State(2000, 7, TState::Waiting, 3), State(3500, 7, TState::Ended)},
          4, 0, 0, 5000},
         guarded,
         kHead + "\"history_starts_us\":0.000,\"dropped_slots\":0},\"traceEvents\":[\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Ravelin\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":1,\"tid\":0,\"args\":{\"sort_index\":1}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":5,\"tid\":0,\"args\":{\"name\":\"Guarded Suspension 4\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":5,\"tid\":0,\"args\":{\"sort_index\":5}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"history\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":5,\"tid\":7,\"args\":{\"name\":\"B\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":5,\"tid\":7,\"args\":{\"sort_index\":7}},\n"
                 "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":1,\"tid\":0,\"ts\":0.000},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"running\",\"pid\":5,\"tid\":7,\"ts\":1.000,\"dur\":1.000},\n"
                 "{\"ph\":\"i\",\"s\":\"t\",\"cat\":\"log\",\"name\":\"\\t\\t\\t\\tB handles [ Request \\\"No.0\\\" ]\","
                 "\"pid\":5,\"tid\":7,\"ts\":1.500},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"waiting\",\"pid\":5,\"tid\":7,\"ts\":2.000,\"dur\":1.500,"
                 "\"args\":{\"object\":\"queue\"}}\n"
                 "],\n" + kNoRuns},
        {"a NotifyAll: one mark on the notifier, a flow to each woken thread's next slice (none yet for "
         "Worker-1), the ring's fill as a counter on the run",
         {{State(50, 5, TState::Running), State(100, 6, TState::Waiting, 9), State(110, 8, TState::Waiting, 9),
           Fill(190, 9, 1, 5), Wake(200, 5, 6, TWakeCall::NotifyAll, 9), Wake(200, 5, 8, TWakeCall::NotifyAll, 9),
           State(250, 6, TState::Entering, 9), State(260, 6, TState::Holding, 9)},
          8, 0, 0, 300},
         worker,
         kHead + "\"history_starts_us\":0.000,\"dropped_slots\":0},\"traceEvents\":[\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Ravelin\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":1,\"tid\":0,\"args\":{\"sort_index\":1}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":3,\"tid\":0,\"args\":{\"name\":\"Worker Thread 2\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":3,\"tid\":0,\"args\":{\"sort_index\":3}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"history\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":5,\"args\":{\"name\":\"A\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":5,\"args\":{\"sort_index\":5}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":6,\"args\":{\"name\":\"Worker-0\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":6,\"args\":{\"sort_index\":6}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":8,\"args\":{\"name\":\"Worker-1\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":8,\"args\":{\"sort_index\":8}},\n"
                 "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":1,\"tid\":0,\"ts\":0.000},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"running\",\"pid\":3,\"tid\":5,\"ts\":0.050,\"dur\":0.250},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"waiting\",\"pid\":3,\"tid\":6,\"ts\":0.100,\"dur\":0.150,"
                 "\"args\":{\"object\":\"channel\"}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"waiting\",\"pid\":3,\"tid\":8,\"ts\":0.110,\"dur\":0.190,"
                 "\"args\":{\"object\":\"channel\"}},\n"
                 "{\"ph\":\"C\",\"cat\":\"fill\",\"name\":\"channel\",\"pid\":3,\"ts\":0.190,\"args\":{\"requests\":1}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"NotifyAll\",\"pid\":3,\"tid\":5,\"ts\":0.200,\"dur\":0.000,"
                 "\"args\":{\"woke\":\"Worker-0, Worker-1\",\"object\":\"channel\"}},\n"
                 "{\"ph\":\"s\",\"cat\":\"ravelin\",\"name\":\"NotifyAll\",\"id\":1,\"pid\":3,\"tid\":5,\"ts\":0.200},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"entering\",\"pid\":3,\"tid\":6,\"ts\":0.250,\"dur\":0.010,"
                 "\"args\":{\"object\":\"channel\"}},\n"
                 "{\"ph\":\"f\",\"bp\":\"e\",\"cat\":\"ravelin\",\"name\":\"NotifyAll\",\"id\":1,\"pid\":3,\"tid\":6,"
                 "\"ts\":0.250},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"holding\",\"pid\":3,\"tid\":6,\"ts\":0.260,\"dur\":0.040,"
                 "\"args\":{\"object\":\"channel\"}}\n"
                 "],\n" + kNoRuns},
        {"a woken thread's slice that starts at the wake-up's very nanosecond is where the flow ends, not its "
         "next one",
         {{State(100, 6, TState::Waiting, 9), Wake(200, 5, 6, TWakeCall::Notify, 9), State(200, 6, TState::Entering, 9),
           State(250, 6, TState::Holding, 9)},
          4, 0, 0, 300},
         worker,
         kHead + "\"history_starts_us\":0.000,\"dropped_slots\":0},\"traceEvents\":[\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Ravelin\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":1,\"tid\":0,\"args\":{\"sort_index\":1}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":3,\"tid\":0,\"args\":{\"name\":\"Worker Thread 2\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":3,\"tid\":0,\"args\":{\"sort_index\":3}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"history\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":5,\"args\":{\"name\":\"A\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":5,\"args\":{\"sort_index\":5}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":6,\"args\":{\"name\":\"Worker-0\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":6,\"args\":{\"sort_index\":6}},\n"
                 "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":1,\"tid\":0,\"ts\":0.000},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"waiting\",\"pid\":3,\"tid\":6,\"ts\":0.100,\"dur\":0.100,"
                 "\"args\":{\"object\":\"channel\"}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"entering\",\"pid\":3,\"tid\":6,\"ts\":0.200,\"dur\":0.050,"
                 "\"args\":{\"object\":\"channel\"}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"Notify\",\"pid\":3,\"tid\":5,\"ts\":0.200,\"dur\":0.000,"
                 "\"args\":{\"woke\":\"Worker-0\",\"object\":\"channel\"}},\n"
                 "{\"ph\":\"s\",\"cat\":\"ravelin\",\"name\":\"Notify\",\"id\":1,\"pid\":3,\"tid\":5,\"ts\":0.200},\n"
                 "{\"ph\":\"f\",\"bp\":\"e\",\"cat\":\"ravelin\",\"name\":\"Notify\",\"id\":1,\"pid\":3,\"tid\":6,"
                 "\"ts\":0.200},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"holding\",\"pid\":3,\"tid\":6,\"ts\":0.250,\"dur\":0.050,"
                 "\"args\":{\"object\":\"channel\"}}\n"
                 "],\n" + kNoRuns},
        {"one call at one moment on two objects: a mark for each, naming its own waiter and object",
         {{State(100, 6, TState::Waiting, 9), State(110, 8, TState::Waiting, 10),
           Wake(200, 5, 6, TWakeCall::NotifyAll, 9), Wake(200, 5, 8, TWakeCall::NotifyAll, 10)},
          4, 0, 0, 300},
         worker,
         kHead + "\"history_starts_us\":0.000,\"dropped_slots\":0},\"traceEvents\":[\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Ravelin\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":1,\"tid\":0,\"args\":{\"sort_index\":1}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":3,\"tid\":0,\"args\":{\"name\":\"Worker Thread 2\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":3,\"tid\":0,\"args\":{\"sort_index\":3}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"history\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":5,\"args\":{\"name\":\"A\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":5,\"args\":{\"sort_index\":5}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":6,\"args\":{\"name\":\"Worker-0\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":6,\"args\":{\"sort_index\":6}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":3,\"tid\":8,\"args\":{\"name\":\"Worker-1\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":3,\"tid\":8,\"args\":{\"sort_index\":8}},\n"
                 "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":1,\"tid\":0,\"ts\":0.000},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"waiting\",\"pid\":3,\"tid\":6,\"ts\":0.100,\"dur\":0.200,"
                 "\"args\":{\"object\":\"channel\"}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"waiting\",\"pid\":3,\"tid\":8,\"ts\":0.110,\"dur\":0.190,"
                 "\"args\":{\"object\":\"object 10\"}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"NotifyAll\",\"pid\":3,\"tid\":5,\"ts\":0.200,\"dur\":0.000,"
                 "\"args\":{\"woke\":\"Worker-0\",\"object\":\"channel\"}},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"NotifyAll\",\"pid\":3,\"tid\":5,\"ts\":0.200,\"dur\":0.000,"
                 "\"args\":{\"woke\":\"Worker-1\",\"object\":\"object 10\"}}\n"
                 "],\n" + kNoRuns},
        {"a history that has lost its start says where it now starts; a Terminate by a thread not known draws "
         "no flow; a thread whose name has gone is named by its id",
         {{State(7000000, 12, TState::Sleeping), Wake(7500000, 0, 12, TWakeCall::Terminate, 9),
           State(8000000, 12, TState::Running)},
          40, 35, 7000000, 9000000},
         {},
         kHead + "\"history_starts_us\":7000.000,\"dropped_slots\":35},\"traceEvents\":[\n"
                 "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Ravelin\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"process_sort_index\",\"pid\":1,\"tid\":0,\"args\":{\"sort_index\":1}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"history\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":12,\"args\":{\"name\":\"thread 12\"}},\n"
                 "{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":1,\"tid\":12,\"args\":{\"sort_index\":12}},\n"
                 "{\"ph\":\"i\",\"s\":\"g\",\"cat\":\"ravelin\",\"name\":\"history starts\",\"pid\":1,\"tid\":0,"
                 "\"ts\":7000.000},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"sleeping\",\"pid\":1,\"tid\":12,\"ts\":7000.000,"
                 "\"dur\":1000.000},\n"
                 "{\"ph\":\"X\",\"cat\":\"ravelin\",\"name\":\"running\",\"pid\":1,\"tid\":12,\"ts\":8000.000,"
                 "\"dur\":1000.000}\n"
                 "],\n" + kNoRuns},
    };
    // The empty third argument is the list of saved runs, which is why the cases end in kNoRuns.
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (const TCase& c : cases) EXPECT_EQ(uTrace::TraceJson(c.reading, c.names, {}), c.json) << c.name;
}

// The runs to open again come after the events, each thread's calls as
// letters and numbers: a monitor or log number as its step from the thread's
// last one, a pause as its length, an object other than 0 after ':', a named
// condition after '/'.
TEST(trace, RunsComeAfterTheEventsWithTheirCallsWrittenShort) {
    using uObservation::TCall;
    // Filled so that each part of the output can be traced to one place: the title from here, the
    // calls and the indented thread names from Schedule, the counts from Threads, and the settings
    // from Origin.
    uTraceRuns::TSavedRun run;
    run.Title = u"Guarded Suspension 3";
    run.Schedule.Kind = u"Guarded Suspension";
    // These names keep their leading tabs and are the ones written, as "\t\t\t\tB". The plain u"B"
    // in run.Threads below does not reach the JSON.
    run.Schedule.Threads = {u"A", u"\t\t\t\tB"};
    // A call is its kind, object, number and, for a wait, condition. Monitor and log numbers are
    // stepped separately, and both start from 0 in each thread. A's monitor numbers 0, 1, 2 become
    // E0, A1, X1. B's 3, 4, 7 become E3, X1, W3, with the log number 1 between them written as L1,
    // not as a step from 4. The step also runs on across objects: the wait is on object 2 and
    // still counts from the exit on object 0, giving W3:2/1.
    run.Schedule.Calls = {{{TCall::Log, 0, 0}, {TCall::Enter, 0, 0}, {TCall::NotifyAll, 0, 1}, {TCall::Exit, 0, 2},
                           {TCall::Pause, 0, 734051200}},
                          {{TCall::Enter, 0, 3}, {TCall::Exit, 0, 4}, {TCall::Log, 0, 1}, {TCall::Wait, 2, 7, 1}}};
    // Supplies "counts" and "count" for the threads, matched by position with Schedule.Threads. A
    // count of 0 is still written, as B shows, and the state Ended has no field in the JSON.
    run.Threads = {{u"A", TState::Ended, uObservation::TCountKind::Put, 1},
                   {u"B", TState::Ended, uObservation::TCountKind::Handled, 0}};
    // What the run is, with what it replayed: written as data, never as its title.
    run.Origin.Pattern = u"Guarded Suspension";
    run.Origin.Variant = "notify-one";
    // Zeros are written too, so the ring and the client pause appear as 0 instead of being left
    // out.
    run.Origin.Numbers = {.Clients = 1, .Workers = 1, .Ring = 0, .Requests = 2, .PauseClientMs = 0, .PauseWorkerMs = 5};
    run.Origin.ReplayOf = u"schedule 5 of the search";
    // Comes out as a plain array of two numbers, [4,0], in this order.
    run.Origin.Limit = {4, 0};
    const std::string one = "{\"title\":\"Guarded Suspension 3\",\"kind\":\"Guarded Suspension\","
                            "\"origin\":{\"variant\":\"notify-one\",\"clients\":1,\"workers\":1,\"ring\":0,"
                            "\"requests\":2,\"client_pause_ms\":0,\"worker_pause_ms\":5,"
                            "\"replay_of\":\"schedule 5 of the search\",\"limit\":[4,0]},\"threads\":["
                            "{\"name\":\"A\",\"counts\":\"put\",\"count\":1,\"calls\":\"L0E0A1X1P734051200\"},"
                            "{\"name\":\"\\t\\t\\t\\tB\",\"counts\":\"handled\",\"count\":0,\"calls\":\"E3X1L1W3:2/1\"}]}";
    // The same run is given twice to show the separator: a comma and a line end between runs and
    // none after the last. The history is empty, so the events are just the metadata and the start
    // mark.
    const std::string json = uTrace::TraceJson({{}, 0, 0, 0, 1000}, {}, {run, run});
    // Begins with the end of the "history starts" event, the last one in an empty history. That
    // pins the join as well: no comma after the last event, then the closing bracket and the runs.
    const std::string tail = "\"ts\":0.000}\n],\n\"ravelin_runs\":{\"version\":2,\"runs\":[\n" + one + ",\n" + one + "\n]}}\n";
    // Has to stop the test on failure. The sizes are unsigned, so with a shorter json the
    // subtraction below would wrap to a huge position and substr would throw out_of_range instead
    // of showing a mismatch.
    ASSERT_GE(json.size(), tail.size());
    EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
}

// Returns the file's bytes as they are; stream buffer iterators do not skip white space, so the
// final line end is compared too. A file that cannot be opened gives an empty string, which fails
// the comparisons below.
std::string Read(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Lists a folder's entries in whatever order readdir gives them, so a caller expecting more than
// one must sort. Names that start with a dot are left out, "." and ".." among them. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        // The entry belongs to the directory stream and may be overwritten by the next readdir, so
        // its name is copied into a string at once.
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A save replaces the file whole; one that cannot be written raises the
// system's error and leaves the folder as it was (no temporary file, the
// old trace untouched).
TEST(trace, ASaveIsWholeOrNothing) {
    // Must be a writable array: mkdtemp replaces the six X's in place. The fresh folder keeps the
    // listings below free of files from other runs.
    char folderTemplate[] = "/tmp/ravelin-trace-test-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const std::string path = folder + "/ravelin-trace.json";

    uTrace::SaveTrace(path, "{\"first\":1}\n");
    // The second save meets an existing file, the first does not, so both ways are covered. The
    // listing that follows must hold one name, which shows that the replacement left no second
    // file beside the trace.
    uTrace::SaveTrace(path, "{\"second\":2}\n");
    EXPECT_EQ(Read(path), "{\"second\":2}\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"ravelin-trace.json"});
    // The word struct is needed because the function stat has the same name and would hide the
    // type.
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask removes the file type bits, so a regular file's 0100644 becomes 0644: the owner may
    // write, everyone else may read.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A folder that does not exist, and a path that names a folder.
    EXPECT_THROW(uTrace::SaveTrace(folder + "/missing/ravelin-trace.json", "{}"), Platform::EOSError);
    // Without this folder the save below would have an unused path and could succeed, so the test
    // stops here if it cannot be made.
    ASSERT_EQ(mkdir((folder + "/taken").c_str(), 0755), 0);
    try {
        uTrace::SaveTrace(folder + "/taken", "{}");
        // Reached when the save did not throw. It records the failure and carries on, so the
        // checks and the clean-up below still run.
        ADD_FAILURE() << "saved over a folder";
    } catch (const Platform::EOSError& e) {
        // EISDIR is the system's error for putting a file in a folder's place. Checking the code
        // shows that the cause reaches the caller, beyond the fact that something was thrown.
        EXPECT_EQ(e.ErrorCode(), EISDIR);
    }
    // Checked after both failed saves, so neither may have touched the earlier trace.
    EXPECT_EQ(Read(path), "{\"second\":2}\n");
    std::vector<std::string> left = Entries(folder);
    std::sort(left.begin(), left.end());
    // The sorted list must be exactly the trace and the folder made above: no temporary file from
    // either failure, and no "missing" folder created along the way.
    EXPECT_EQ(left, (std::vector<std::string>{"ravelin-trace.json", "taken"}));

    // The order matters: rmdir removes empty folders only, so the trace and the inner folder go
    // before the outer one.
    std::remove(path.c_str());
    rmdir((folder + "/taken").c_str());
    rmdir(folder.c_str());
}

}  // namespace
