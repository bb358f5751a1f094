// Opening a saved trace: a good one gives back exactly the runs saved; every
// bad one (not JSON, cut short, of the wrong types, with numbers out of range,
// nested without end, with a schedule the run cannot follow or its code
// cannot make, too large, not a file) is refused with a message that names the file and says what is wrong.
// Each text and the file itself at their longest are read, one byte more is
// not. The reader's own bounds are shown with small limits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "present/Json.h"
#include "present/Trace.h"
#include "present/TraceLoad.h"
#include "scenarios/uGuardedSuspension.h"

namespace {

using uObservation::TCall;
using uObservation::TCountKind;
using uObservation::TState;
using uTraceRuns::TSavedRun;

// A Guarded Suspension run whose calls fit together: A logs, enters, wakes,
// leaves and pauses; then B enters, leaves and logs.
TSavedRun GoodRun() {
    TSavedRun run;
    run.Title = u"Guarded Suspension 3";
    run.Schedule.Kind = u"Guarded Suspension";
    // The schedule keeps a thread's name with its leading tabs, while the run's own list below
    // holds plain "B". Both forms have to come back, so the name is saved with its tabs, and a
    // name of nothing but tabs counts as empty and is refused.
    run.Schedule.Threads = {u"A", u"\t\t\t\tB"};
    // Each call is its kind, the object it names and a number whose meaning depends on the kind.
    // Enter, NotifyAll and Exit share one count of monitor steps across both threads: A takes 0, 1
    // and 2, B takes 3 and 4. Logs have a count of their own, 0 for A and 1 for B, and a Pause
    // holds nanoseconds, here about 0.73 s. Neither count may have a gap or a number used twice,
    // or the reader finds no order for the calls.
    run.Schedule.Calls = {{{TCall::Log, 0, 0}, {TCall::Enter, 0, 0}, {TCall::NotifyAll, 0, 1}, {TCall::Exit, 0, 2},
                           {TCall::Pause, 0, 734051200}},
                          {{TCall::Enter, 0, 3}, {TCall::Exit, 0, 4}, {TCall::Log, 0, 1}}};
    // The counts must stay within what the origin allows, one client putting ten requests, so 1
    // put and 1 handled pass. The bad cases raise them to 11.
    run.Threads = {{u"A", TState::Ended, TCountKind::Put, 1}, {u"B", TState::Ended, TCountKind::Handled, 1}};
    // Taken from the scenario itself, because a run without a variant is refused unless its
    // numbers are exactly those its pattern uses.
    run.Origin = uGuardedSuspension::Origin();
    return run;
}

// A saved trace with one event and two runs, as the window writes it.
std::string GoodTrace() {
    uObservation::THistoryEvent line;
    line.Kind = uObservation::THistoryEvent::TKind::Log;
    line.TimeNs = 1500;
    // This is the id that the names passed to the writer below map to thread "A" of run 4, so the
    // event has both a thread and a run to belong to.
    line.Thread = 7;
    line.Text = u"A requests [ Request No.0 ]";
    TSavedRun second = GoodRun();
    second.Title = u"Guarded Suspension 4";
    // Both runs go under "ravelin_runs", apart from the event list. The two differ in title alone,
    // so an edit that lands in the first run is told from one in the second by the title in the
    // message.
    return uTrace::TraceJson({{line}, 1, 0, 0, 5000}, {{{4, u"Guarded Suspension 3"}}, {{7, u"A", 4}}, {}},
                             {GoodRun(), second});
}

// `text` with the first `from` of its runs replaced by `to` (which must be there).
std::string With(std::string text, const std::string& from, const std::string& to) {
    // The search starts at "ravelin_runs" because the events before it can hold the same words,
    // such as a run's title. Only the first match after that point changes, which is why edits
    // land in run 1 unless their text occurs in one particular thread. Should the key itself be
    // absent, the search starts past the end, finds nothing and the check below reports it.
    const std::size_t at = text.find(from, text.find("\"ravelin_runs\""));
    EXPECT_NE(at, std::string::npos) << from;
    // The check above does not stop the test, so a missing `from` hands the text back unchanged
    // rather than calling replace with a position that would throw.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string ReadProblem(const std::string& text) {
    std::vector<TSavedRun> runs;
    const std::string problem = uTraceLoad::Read(text, runs);
    // Compares two truths, so it fails both ways: runs handed out together with a problem, and no
    // runs although nothing was reported.
    EXPECT_EQ(runs.empty(), !problem.empty()) << "runs are given back exactly when nothing is wrong";
    return problem;
}

TEST(trace_load, ASavedTraceGivesBackItsRunsExactly) {
    std::vector<TSavedRun> runs;
    ASSERT_EQ(uTraceLoad::Read(GoodTrace(), runs), "");
    ASSERT_EQ(runs.size(), 2u);
    // Compares the whole run, so a field added to TSavedRun and its equality but not to both
    // writer and reader shows up here.
    EXPECT_EQ(runs[0], GoodRun());
    EXPECT_EQ(runs[1].Title, u"Guarded Suspension 4");
    EXPECT_EQ(runs[1].Schedule, GoodRun().Schedule);

    // A Wait or Notify on a named condition is one on its object, as far as
    // the monitor's holder goes: a run that waits on one and is notified on it comes back.
    TSavedRun conditions = GoodRun();
    // The fourth number names a condition, and leaving it out means the object's own. NotifyAll
    // keeps step 1, so the rest of A's calls need no change.
    conditions.Schedule.Calls[0][2] = {TCall::NotifyAll, 0, 1, 2};
    // B's steps run on from A's Exit at 2: 3, 4, 5, 6, then Exit at 7 in place of 4. The Wait
    // gives the monitor up and the Reenter takes it back, which is what makes the Notify and Exit
    // after it legal. No notify stands between steps 4 and 5, and the reader accepts that, since
    // it follows who holds the monitor.
    conditions.Schedule.Calls[1] = {{TCall::Enter, 0, 3}, {TCall::Wait, 0, 4, 1}, {TCall::Reenter, 0, 5},
                                    {TCall::Notify, 0, 6, 2}, {TCall::Exit, 0, 7}, {TCall::Log, 0, 1}};
    runs.clear();
    ASSERT_EQ(uTraceLoad::Read(uTrace::TraceJson({{}, 0, 0, 0, 1000}, {}, {conditions}), runs), "");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], conditions);
}

// Each bad text, with what the message says of it; and texts at their
// longest, which are read ("").
TEST(trace_load, EveryBadTraceIsRefusedSayingWhatIsWrong) {
    const std::string good = GoodTrace();
    // Messages name a run by number and title once its title has been read; a fault in the title
    // itself can only say "run 1". Threads work alike: "thread 1" until the name is known, then
    // thread "A". Messages about following the schedule count threads from 0 instead, so "thread
    // 0" there is also A.
    const std::string r1 = "run 1 (\"Guarded Suspension 3\")";
    // Deep enough to exhaust the stack of a reader that recursed without a bound. The limit stops
    // it at the 65th bracket, so column 65 is reported however long the text is.
    const std::string nest(1'000'000, '[');
    // Columns count from 1. A text cut inside a string is reported one past its last character, so
    // 38 characters give column 39, but a cut word is reported where it begins: "tr" at column 17.
    // In the nested case the object and its list already use two levels, so the 63rd further
    // bracket is the 65th level, at column 16 + 63 = 79.
    const struct {
        const char* name;
        // Lengths are counted in UTF-8 bytes, not characters: "Guarded " is 8 bytes, 246 x's
        // follow and the accented letter takes 2, which makes 256 and is read, though it is only
        // 255 characters. An edit of "count":1 reaches thread A, the first to have it; to reach B
        // the replaced text must include "counts":"handled".
        std::string text;
        // Within a thread's calls, steps are saved as differences from the step before: A's 0, 1,
        // 2 become E0A1X1, and B starts with E3. That is why adding 1 after 9223372036854775807
        // overflows. Character positions count from 1, so in "L0Q0A1" the unknown Q is character
        // 3. An empty problem means the text must be read.
        std::string problem;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"blanks", " \n\t ", "it holds nothing but blanks"},
        {"another kind of file", "PK\x03\x04",
         "it is not JSON: a value should begin with '{', '[', '\"', a digit, '-', true, false or null, not 'P' "
         "(line 1, column 1)"},
        {"binary", std::string("\0\x01", 2),
         "it is not JSON: a value should begin with '{', '[', '\"', a digit, '-', true, false or null, not the byte "
         "0x00 (line 1, column 1)"},
        {"cut inside a string", "{\"traceEvents\":[{\"ph\":\"X\",\"name\":\"runn",
         "it is cut short: it ends inside a string (line 1, column 39)"},
        {"cut after a member's name", "{\"traceEvents\"", "it is cut short: it ends after a member's name (line 1, column 15)"},
        {"cut inside a word", "{\"traceEvents\":[tr", "it is cut short: it ends inside a word (line 1, column 17)"},
        {"cut inside a number", "[-", "it is cut short: it ends inside a number (line 1, column 3)"},
        {"more after the end", good + "}", "it is not JSON: there is more after the end of its value (line 16, column 1)"},
        {"a missing comma", "{\"a\":1 \"b\":2}",
         "it is not JSON: a member should be followed by ',' or '}', not '\"' (line 1, column 8)"},
        {"a raw control character", "[\"a\tb\"]",
         "it is not JSON: a string holds a control character (the byte 0x09) that is not escaped (line 1, column 4)"},
        {"an unknown escape", "[\"a\\qb\"]", "it is not JSON: a string has an unknown escape, \\q (line 1, column 4)"},
        {"a short \\u", "[\"\\u12G4\"]", "it is not JSON: \\u in a string should be followed by four hex digits (line 1, column 7)"},
        {"a huge number", "[" + std::string(65, '9') + "]", "it holds a number longer than 64 characters (line 1, column 2)"},
        {"nested deeper than the reader goes", "{\"traceEvents\":[" + std::string(100, '['),
         "it nests lists and objects more than 64 deep (line 1, column 79)"},
        {"a million '['", nest, "it nests lists and objects more than 64 deep (line 1, column 65)"},
        {"JSON, but a list", "[1,2,3]", "it is JSON, but not a trace: it is a list, not an object with \"traceEvents\""},
        {"JSON, but no events", "{\"a\":1}", "it is JSON, but not a trace: it has no list \"traceEvents\""},
        {"another program's trace", "{\"traceEvents\":[{\"ph\":\"M\"}],\"otherData\":{}}",
         "it is a trace, but holds no runs to open (Ravelin saves them with every trace)"},
        {"runs as a list", With(With(good, "\"ravelin_runs\":{\"version\":2,\"runs\":[", "\"ravelin_runs\":[["), "]}}\n", "]]}\n"),
         "\"ravelin_runs\" should be an object, not a list"},
        {"a later version", With(good, "\"version\":2", "\"version\":3"),
         "its runs are saved in version 3, which this Ravelin cannot read (it reads versions 1 to 2)"},
        {"a version as a string", With(good, "\"version\":2", "\"version\":\"2\""),
         "\"ravelin_runs\": \"version\" should be a number, not a string"},
        {"no runs", "{\"traceEvents\":[],\"ravelin_runs\":{\"version\":1,\"runs\":[]}}", "it holds no runs to open"},
        {"a run that is not an object", With(good, "\"runs\":[\n", "\"runs\":[\n7,\n"),
         "run 1: it should be an object, not a number"},
        {"no title", With(good, "\"title\":\"Guarded Suspension 3\",", ""), "run 1: \"title\" is missing"},
        {"a title with a control character", With(good, "Suspension 3", "Suspension\\u00073"),
         "run 1: \"title\" holds a control character"},
        {"a title too long", With(good, "Suspension 3", std::string(300, 'x')), "run 1: \"title\" should be 1 to 256 bytes long"},
        // Each text at its longest is read; one byte more is refused.
        {"a title of 256 bytes", With(good, "Suspension 3", std::string(246, 'x') + "\xC3\xA9"), ""},
        {"a title of 257 bytes", With(good, "Suspension 3", std::string(247, 'x') + "\xC3\xA9"),
         "run 1: \"title\" should be 1 to 256 bytes long"},
        {"a kind of 64 bytes", With(good, "\"kind\":\"Guarded Suspension\"", "\"kind\":\"" + std::string(64, 'k') + "\""),
         r1 + ": \"" + std::string(64, 'k') + "\" is no pattern this program has"},
        {"a kind of 65 bytes", With(good, "\"kind\":\"Guarded Suspension\"", "\"kind\":\"" + std::string(65, 'k') + "\""),
         r1 + ": \"kind\" should be 1 to 64 bytes long"},
        {"a name of 64 bytes", With(good, "\"name\":\"A\"", "\"name\":\"" + std::string(64, 'A') + "\""), ""},
        {"a name of 65 bytes", With(good, "\"name\":\"A\"", "\"name\":\"" + std::string(65, 'A') + "\""),
         r1 + ", thread 1: \"name\" should be 1 to 64 bytes long"},
        {"a pattern we do not have", With(good, "\"kind\":\"Guarded Suspension\"", "\"kind\":\"Dining Philosophers\""),
         r1 + ": \"Dining Philosophers\" is no pattern this program has"},
        {"no origin", With(good, "\"origin\":", "\"source\":"), r1 + ": \"origin\" is missing"},
        {"a pattern's run with other numbers", With(good, "\"requests\":10", "\"requests\":11"),
         r1 + ", its origin: its numbers are not those of its pattern's runs"},
        {"a variant we do not have", With(good, "\"variant\":\"\"", "\"variant\":\"notify-none\""),
         r1 + ", its origin: \"notify-none\" is no variant this program has"},
        {"an experiment out of range", With(With(good, "\"variant\":\"\"", "\"variant\":\"notify-one\""), "\"requests\":10", "\"requests\":99"),
         r1 + ", its origin: requests must be 1 to 50, not 99"},
        {"an experiment of more threads", With(With(good, "\"variant\":\"\"", "\"variant\":\"notify-one\""), "\"workers\":1", "\"workers\":2"),
         r1 + ": it has 2 threads; a run of its pattern has 3 threads"},
        {"a negative number of clients", With(good, "\"clients\":1", "\"clients\":-1"),
         r1 + ", its origin: \"clients\" should be a whole number from 0 to 1000000, not -1"},
        {"a limit for too few threads", With(good, "\"worker_pause_ms\":1000}", "\"worker_pause_ms\":1000,\"limit\":[3]}"),
         r1 + ", its origin: \"limit\" should hold one number per thread"},
        {"one thread too few", With(good, "{\"name\":\"A\",\"counts\":\"put\",\"count\":1,\"calls\":\"L0E0A1X1P734051200\"},", ""),
         r1 + ": it has 1 thread; a run of its pattern has 2 threads"},
        {"a count as a string", With(good, "\"count\":1", "\"count\":\"1\""),
         r1 + ", thread \"A\": \"count\" should be a number, not a string"},
        {"a count too large", With(good, "\"count\":1", "\"count\":99999999999999999999"),
         r1 + ", thread \"A\": \"count\" should be a whole number from 0 to 2147483647, not 99999999999999999999"},
        {"a negative count", With(good, "\"count\":1", "\"count\":-1"),
         r1 + ", thread \"A\": \"count\" should be a whole number from 0 to 2147483647, not -1"},
        {"a count with a fraction", With(good, "\"count\":1", "\"count\":1.5"),
         r1 + ", thread \"A\": \"count\" should be a whole number from 0 to 2147483647, not 1.5"},
        {"a count of no kind", With(good, "\"counts\":\"put\"", "\"counts\":\"stolen\""),
         r1 + ", thread \"A\": \"counts\" should be \"put\", \"handled\", \"executed\" or empty"},
        {"a thread without a name", With(good, "\"name\":\"A\"", "\"name\":\"\\t\\t\""),
         r1 + ", thread 1: \"name\" should be 1 to 64 bytes long"},
        {"calls as a list", With(good, "\"calls\":\"L0E0A1X1P734051200\"", "\"calls\":[]"),
         r1 + ", thread \"A\": \"calls\" should be a string, not a list"},
        {"a call of no kind", With(good, "L0E0A1", "L0Q0A1"), r1 + ", thread \"A\": a call of no known kind at character 3 of its calls"},
        {"a call without its number", With(good, "L0E0A1", "L0EA1"), r1 + ", thread \"A\": a call without its number at character 4 of its calls"},
        {"a call's number too large", With(good, "P734051200", "P99999999999999999999"),
         r1 + ", thread \"A\": a number out of range at character 10 of its calls"},
        {"a step that overflows", With(good, "L0E0A1X1", "L0D1695224069094044595X7S7"),
         r1 + ", thread \"A\": a number out of range at character 25 of its calls"},
        {"a call on an object the run does not have", With(good, "L0E0A1", "L0E0:3A1"),
         r1 + ": its schedule cannot be followed: a call of thread 0 names an object the run does not have"},
        {"a NotifyAll on a named condition", With(good, "L0E0A1", "L0E0A1/2"), ""},
        {"a condition named by a call that takes none", With(good, "L0E0A1", "L0E0/1A1"),
         r1 + ", thread \"A\": a condition named by a call that takes none at character 5 of its calls"},
        {"a condition numbered 0", With(good, "L0E0A1", "L0E0A1/0"),
         r1 + ", thread \"A\": a condition's number missing or out of range at character 8 of its calls"},
        {"a negative number", With(good, "L0E0A1", "L-1E0A1"), r1 + ": its schedule cannot be followed: a call of thread 0 has a negative number"},
        {"a pause of hours", With(good, "P734051200", "P7340512000000"),
         r1 + ": its schedule cannot be followed: a pause of thread 0 is longer than a minute"},
        {"calls that no run can have made", With(good, "E3X1L1", "E3X1L5"),
         r1 + ": its calls do not fit together into an order a run can have made (7 of 8 do)"},
        {"calls numbered twice", With(good, "E3X1L1", "E2X1L1"),
         r1 + ": its calls do not fit together into an order a run can have made (5 of 8 do)"},
        // Calls whose numbers fit together, but that the pattern's code cannot make.
        {"an entry changed to a Wait", With(good, "E3X1L1", "W3X1L1"),
         r1 + ": its code cannot make its calls: thread \"B\"'s call 1 is a Wait without an entry before it"},
        {"an entry changed to a Wait on a condition", With(good, "E3X1L1", "W3/2X1L1"),
         r1 + ": its code cannot make its calls: thread \"B\"'s call 1 is a Wait without an entry before it"},
        {"an Exit without an entry", With(good, "E3X1L1", "X3X1L1"),
         r1 + ": its code cannot make its calls: thread \"B\"'s call 1 is an Exit without an entry before it"},
        {"a Reenter without a Wait", With(good, "E3X1L1", "R3X1L1"),
         r1 + ": its code cannot make its calls: thread \"B\"'s call 1 is a Reenter without a Wait before it"},
        {"an entry while another holds", With(With(good, "L0E0A1X1P", "L0E0A1X2P"), "E3X1L1", "E2X2L1"),
         r1 + ": its code cannot make its calls: thread \"B\"'s call 1 is an Enter while thread \"A\" holds the monitor"},
        {"a call while waiting", With(good, "L0E0A1X1P", "L0E0W1X1P"),
         r1 + ": its code cannot make its calls: thread \"A\"'s call 4 is an Exit while it waits (it takes the monitor back first)"},
        {"a call while waiting on a condition", With(good, "L0E0A1X1P", "L0E0W1/1X1P"),
         r1 + ": its code cannot make its calls: thread \"A\"'s call 4 is an Exit while it waits (it takes the monitor back first)"},
        {"a line sent while holding", With(good, "L0E0A1X1P", "E0L0A1X1P"),
         r1 + ": its code cannot make its calls: thread \"A\"'s call 2 is a Log made while it holds the monitor"},
        {"more put than a client puts", With(good, "\"counts\":\"put\",\"count\":1", "\"counts\":\"put\",\"count\":11"),
         r1 + ": its code cannot make its calls: thread \"A\" put 11 requests; its origin's clients put 10 each"},
        {"more handled than put", With(good, "\"counts\":\"handled\",\"count\":1", "\"counts\":\"handled\",\"count\":11"),
         r1 + ": its code cannot make its calls: its threads handled or executed 11 requests; its origin's clients put 10 in all"},
    };
    // The "of 8" cases show how far an order can be built. With B's Log numbered 5, seven calls
    // fit and log 1 never comes. With B entering at step 2, A's five calls use up step 2 and B's
    // three are stuck, so 5 fit. In "an entry while another holds" the numbers do fit, B entering
    // at 2 and A leaving at 3, so only the check of who holds the monitor can refuse it.
    for (const auto& c : cases) EXPECT_EQ(ReadProblem(c.text), c.problem) << c.name;
    // Every proper prefix of a good trace is refused as cut short.
    const std::string whole = good.substr(0, good.size() - 1);  // without its last newline
    // Makes sure that the character dropped was just the newline. The closing brace must be last,
    // or the longest prefix below could already be a complete value and be read.
    ASSERT_EQ(whole.back(), '}');
    // Starts at 1 because an empty text has a message of its own, "it is empty", and stops before
    // the full size because the whole text is valid. Only the start of the message is compared,
    // since where the cut falls decides the rest. The first wrong prefix ends the test instead of
    // reporting every later one.
    for (std::size_t cut = 1; cut < whole.size(); ++cut)
        ASSERT_EQ(ReadProblem(whole.substr(0, cut)).rfind("it is cut short: it ends ", 0), 0u) << "cut at " << cut;
}

// A run's origin is read as data: a run saved as an experiment opens as that
// experiment whatever its title says, with what it replayed.
TEST(trace_load, ARunsOriginComesBackWhateverItsTitle) {
    TSavedRun run = GoodRun();
    run.Title = u"Anything at all";
    // With a variant named, the numbers are checked against ranges, requests from 1 to 50, rather
    // than against the pattern's own. That is what lets the 3 requests below through, where a
    // plain run must have 10.
    run.Origin.Variant = "notify-one";
    run.Origin.Numbers.Requests = 3;
    run.Origin.Words = u": Notify in place of NotifyAll, servers 1, clients 1, client pauses 500 ms, server pauses 1000 ms";
    run.Origin.ReplayOf = u"schedule 5 of the search";
    // Must hold one number for each thread, two here; a list of another length is refused.
    run.Origin.Limit = {2, 0};
    std::vector<TSavedRun> runs;
    ASSERT_EQ(uTraceLoad::Read(uTrace::TraceJson({{}, 0, 0, 0, 1000}, {}, {run}), runs), "");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], run);
}

// A trace saved in version 1 (no origin) still opens: a pattern's run as that
// pattern's, an experiment's as the experiment its title names (read by the
// old file's reader alone), anything else as its pattern's own run.
TEST(trace_load, AVersionOneTraceStillOpens) {
    // These are the threads of GoodRun() in their saved form, which lets both runs below be
    // compared with it. The tabs are written as JSON escapes because a raw control character in a
    // string is refused. The closing "]}" ends the run as well as its threads, so nothing may
    // follow in the run's object.
    const std::string calls = "\"threads\":[{\"name\":\"A\",\"counts\":\"put\",\"count\":1,\"calls\":\"L0E0A1X1P734051200\"},"
                              "{\"name\":\"\\t\\t\\t\\tB\",\"counts\":\"handled\",\"count\":1,\"calls\":\"E3X1L1\"}]}";
    const std::string v1 = "{\"traceEvents\":[\n{\"ph\":\"i\",\"name\":\"history starts\",\"s\":\"g\",\"pid\":1,\"tid\":0,\"ts\":0.000}\n],\n"
                           "\"ravelin_runs\":{\"version\":1,\"runs\":[\n"
                           "{\"title\":\"Guarded Suspension 3\",\"kind\":\"Guarded Suspension\"," + calls + ",\n"
                           "{\"title\":\"Guarded Suspension 4: Notify in place of NotifyAll, servers 1, clients 1\","
                           "\"kind\":\"Guarded Suspension\"," + calls + "\n]}}\n";
    std::vector<TSavedRun> runs;
    ASSERT_EQ(uTraceLoad::Read(v1, runs), "");
    ASSERT_EQ(runs.size(), 2u);
    // The file holds no origin, so equality here also proves that the reader filled in the
    // pattern's own, with its ten requests.
    EXPECT_EQ(runs[0], GoodRun());
    EXPECT_EQ(runs[1].Schedule, GoodRun().Schedule);
    const uObservation::TOrigin& experiment = runs[1].Origin;
    EXPECT_EQ(experiment.Variant, "notify-one");
    // The title gives only servers 1, read as Workers, and clients 1. It says nothing of requests
    // or pauses, so 3 and 0 are what the reader puts in for an old experiment. Changing those
    // values there changes how old traces open.
    EXPECT_EQ(experiment.Numbers, (uObservation::TRunNumbers{.Clients = 1, .Workers = 1, .Ring = 0, .Requests = 3,
                                                             .PauseClientMs = 0, .PauseWorkerMs = 0}));
    EXPECT_EQ(experiment.Threads, 2);
    EXPECT_EQ(experiment.Words, u": Notify in place of NotifyAll, servers 1, clients 1");
}

// 100 MB of something that is JSON, or a string longer than a string may be
// kept: read through, then refused for what it is.
TEST(trace_load, AHundredMegabytesOfAnythingIsReadThroughAndRefused) {
    // 104857600 bytes, over three times the longest string that may be kept (33554432) yet under
    // the 256 MiB limit for a file, so the size of the whole is not what refuses these texts.
    const std::size_t size = 100u << 20;
    std::string text = "{\"traceEvents\":[],\"padding\":\"";
    text.append(size, 'a');
    text += "\"}";
    // The long string belongs to a member the loader does not ask for, so it is passed over
    // without counting against the string limit, and the complaint is about the absent runs.
    EXPECT_EQ(ReadProblem(text), "it is a trace, but holds no runs to open (Ravelin saves them with every trace)");
    // Here the same string is the value of a member the loader does keep, so the limit applies.
    // The column is where the string opens: 33 characters come before its quote.
    std::string kept = "{\"traceEvents\":[],\"ravelin_runs\":\"";
    kept.append(size, 'a');
    kept += "\"}";
    EXPECT_EQ(ReadProblem(kept), "it holds a string longer than 33554432 bytes (line 1, column 34)");
    // The blanks are skipped to their end, so the message gives the column just after them,
    // 104857600 + 1.
    EXPECT_EQ(ReadProblem(std::string(size, ' ') + "x"),
              "it is not JSON: a value should begin with '{', '[', '\"', a digit, '-', true, false or null, not 'x' "
              "(line 1, column 104857601)");
}

// The reader's bounds, each shown with a small limit, and what it keeps.
TEST(trace_load, TheJsonReaderKeepsWithinItsLimits) {
    // Each limit is the largest amount still read, and the cases come in pairs around it. The list
    // itself is a value: [1,2,3,4] makes five and passes, and one more number makes six. The minus
    // sign counts as a character, so -12 has three. Escapes count towards a string too: a, b, c
    // and two newlines are five bytes.
    uJson::TLimits small;
    small.Depth = 3;
    small.Values = 5;
    small.StringBytes = 4;
    small.NumberChars = 3;
    const struct {
        const char* text;
        std::string problem;
    } cases[] = {
        {"[[[]]]", ""},
        {"[[[[]]]]", "it nests lists and objects more than 3 deep (line 1, column 4)"},
        {"[1,2,3,4]", ""},
        {"[1,2,3,4,5]", "it holds more than 5 values (line 1, column 10)"},
        {"[\"abcd\"]", ""},
        {"[\"abcde\"]", "it holds a string longer than 4 bytes (line 1, column 2)"},
        {"[\"ab\\n\\nc\"]", "it holds a string longer than 4 bytes (line 1, column 2)"},
        {"[-12]", ""},
        {"[-123]", "it holds a number longer than 3 characters (line 1, column 2)"},
        {"\n\n  [1,\n   x]", "it is not JSON: a value should begin with '{', '[', '\"', a digit, '-', true, false or null, "
                             "not 'x' (line 4, column 4)"},
    };
    for (const auto& c : cases) {
        // A fresh value and message for every case, so that nothing left from the one before can
        // make a case pass.
        uJson::TValue root;
        std::string problem;
        EXPECT_EQ(uJson::Parse(c.text, root, problem, {}, small), c.problem.empty()) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }

    // Only the members asked for are kept; the others keep their kind alone.
    // Escapes are decoded, a lone surrogate stands as U+FFFD, numbers keep their text.
    uJson::TValue root;
    std::string problem;
    // The filter says yes to "keep" alone, yet "s", "n", "t" and "z" inside it are kept too: once
    // a member is wanted, everything below it is.
    ASSERT_TRUE(uJson::Parse("{\"skip\":[1,{\"a\":\"b\"}],\"keep\":{\"s\":\"\\u00e9\\ud83d\\ude00\\ud800x\\\"\",\"n\":-0.5e3,"
                             "\"t\":true,\"z\":null}}",
                             root, problem, [](std::string_view key) { return key == "keep"; }))
        << problem;
    // A member that was passed over can still be found, with its kind but no items. This lets a
    // caller tell a value of the wrong type from one that is missing.
    const uJson::TValue* skipped = root.Find("skip");
    ASSERT_NE(skipped, nullptr);
    EXPECT_TRUE(skipped->Skipped);
    EXPECT_EQ(skipped->Kind, uJson::TKind::Array);
    EXPECT_TRUE(skipped->Items.empty());
    const uJson::TValue* kept = root.Find("keep");
    // Stops the test here, since the lines below follow this pointer.
    ASSERT_NE(kept, nullptr);
    // In order: the two bytes of U+00E9, the four bytes of the one character that the surrogate
    // pair stands for, U+FFFD for the lone surrogate, then the x and the quote, neither lost to
    // the failed pairing.
    EXPECT_EQ(kept->Find("s")->Text, "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx\"");
    // A lone high surrogate followed by another escape: U+FFFD, then that
    // escape read on its own (a letter, or a high surrogate that pairs).
    // (A value of its own: `kept` points into `root`.)
    uJson::TValue surrogates;
    ASSERT_TRUE(uJson::Parse("{\"keep\":{\"s\":\"\\ud800\\u0041\\udbff\\ud83d\\ude00\\ud800\\n\"}}", surrogates,
                             problem, [](std::string_view key) { return key == "keep"; }))
        << problem;
    EXPECT_EQ(surrogates.Find("keep")->Find("s")->Text, "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD\n");
    EXPECT_EQ(kept->Find("n")->Text, "-0.5e3");
    std::int64_t n = 0;
    // The value is -500, inside the range asked for, but it is written with a fraction and an
    // exponent. Int goes by the text, so it says no instead of converting.
    EXPECT_FALSE(kept->Find("n")->Int(-1000, 1000, n)) << "not a whole number as written";
    EXPECT_TRUE(kept->Find("t")->Bool);
    EXPECT_EQ(kept->Find("z")->Kind, uJson::TKind::Null);
}

// The file itself: what cannot be read, is not a file, or is too large, named
// in the message; a FIFO neither blocks nor is read.
TEST(trace_load, TheMessageNamesTheFileThatCannotBeOpened) {
    // An array and not a pointer to a literal, because mkdtemp writes the unique name over the six
    // X's in place.
    char folderTemplate[] = "/tmp/ravelin-load-test-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const std::string good = folder + "/good.json", missing = folder + "/missing.json", fifo = folder + "/fifo.json",
                      huge = folder + "/huge.json", zeros = folder + "/zeros.json";
    // The stream is a temporary, closed at the end of the statement, so the whole trace is on disk
    // before anything loads it.
    std::ofstream(good) << GoodTrace();
    // Opening a FIFO to read normally waits for a writer, and none ever comes here. If Load
    // stopped guarding against that, this test would hang rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The sizes lie on either side of the 256 MiB limit: 300 MiB is refused for its size alone,
    // while 100 MiB is let in and refused for its first byte, a zero.
    for (const auto& [path, size] : {std::pair{huge, std::size_t{300} << 20}, std::pair{zeros, std::size_t{100} << 20}}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Growing an empty file this way makes it read as zero bytes throughout.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disk taken
        ::close(fd);
    }

    // Shared by all the loads on purpose: the two runs from the good file are still in it when the
    // first bad path is tried, so the check for empty below shows that a failed load clears what
    // the caller had.
    std::vector<TSavedRun> runs;
    EXPECT_EQ(uTraceLoad::Load(good, runs), "");
    EXPECT_EQ(runs.size(), 2u);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "Cannot open " + missing + ": it cannot be read: No such file or directory."},
        {folder, "Cannot open " + folder + ": it is not a file."},
        {fifo, "Cannot open " + fifo + ": it is not a file."},
        {huge, "Cannot open " + huge + ": it is larger than 256 MiB, more than any trace Ravelin saves."},
        {zeros, "Cannot open " + zeros +
                    ": it is not JSON: a value should begin with '{', '[', '\"', a digit, '-', true, false or null, not "
                    "the byte 0x00 (line 1, column 1)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uTraceLoad::Load(c.path, runs), c.message);
        EXPECT_TRUE(runs.empty()) << c.path;
    }
    // The third argument replaces the usual limit in bytes. The message follows it, saying 100
    // bytes here and 256 MiB above.
    EXPECT_EQ(uTraceLoad::Load(good, runs, 100), "Cannot open " + good + ": it is larger than 100 bytes, more than any trace Ravelin saves.");
    // A file of exactly the limit is read; one byte over it is not.
    const std::size_t size = GoodTrace().size();
    EXPECT_EQ(uTraceLoad::Load(good, runs, size), "");
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(uTraceLoad::Load(good, runs, size - 1), "Cannot open " + good + ": it is larger than " + std::to_string(size - 1) +
                                                          " bytes, more than any trace Ravelin saves.");
    // The files go first because rmdir removes only an empty folder. The missing path is left out,
    // as nothing was ever created there.
    for (const std::string& path : {good, fifo, huge, zeros}) std::remove(path.c_str());
    rmdir(folder.c_str());
}

}  // namespace
