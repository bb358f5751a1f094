// `ravelin explore` without the program (command/Explore.h): every form of a
// good command line and each bad argument with its message; then two real
// searches through Main, the one that finds the notify-one stall (its lines,
// the command it prints finding the same fault again) and one that finds none;
// and --prove's three answers with their exit codes.
// The program itself is run by tests/package/explore_cli_test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command/Explore.h"

namespace {

using namespace uExperiments;
using uExplore::TAction;
using uExplore::TRequest;

// Splits a command line at spaces ("" gives no argument); an argument kept
// empty is written as '' ("--clients ''").
std::vector<std::string> Words(std::string_view line) {
    // The stream splits at whitespace, so two spaces in a row give no empty argument and '' is the
    // one way to write it: "--workers ''" gives "--workers" and "", while "--requests=" stays one
    // word with nothing after its equals sign.
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) words.push_back(word == "''" ? "" : word);
    return words;
}

// The views in args point into words, which lives only until this function returns. The tests read
// the request after that, so they rely on a TRequest that keeps its own text and no view of an
// argument.
TRequest Parse(std::string_view line) {
    const std::vector<std::string> words = Words(line);
    const std::vector<std::string_view> args(words.begin(), words.end());
    return uExplore::Parse(args);
}

// What one call of Main leaves behind. The two streams are kept apart so that a test can require
// one of them to be empty, not only that the words turned up somewhere.
struct TRun {
    int Code;
    std::string Out, Err;
};

// Takes the arguments alone, without "ravelin explore" in front; a printed command has to lose
// that prefix before it is passed here. It gives neither a stop flag nor a progress stream, so a
// test that needs them calls uExplore::Main directly.
TRun Main(std::string_view line) {
    const std::vector<std::string> words = Words(line);
    const std::vector<std::string_view> args(words.begin(), words.end());
    std::ostringstream out, err;
    const int code = uExplore::Main(args, out, err);
    return {code, out.str(), err.str()};
}

// A newline ends a line and does not start another, so "a\n\nb\n" gives "a", "" and "b". The exact
// line counts in the tests below depend on this: an empty line inside a report counts, the newline
// at its end does not.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each row compares the whole configuration, so an option that disturbed another field would show.
// The first number in TConfig is the clients or producers, then come the requests, then the
// workers, servers or consumers, then the ring. "--clients 8 --requests 50 --servers 4" is
// therefore 8, 50, 4 and the default ring of 1. The help rows show that options read before the
// help request still reach the configuration.
TEST(explore_parse, GoodLinesGiveTheirConfigurationSeedAndBudget) {
    const struct {
        const char* Line;
        TAction Action;
        TConfig Config;
        std::uint64_t Seed;
        std::int32_t Schedules;
    } cases[] = {
        {"", TAction::Search, TConfig{}, 1, 1000},
        {"--pattern worker-thread --variant notify-one --clients 1 --workers 2 --ring 1 --requests 3 --schedules 10000 --seed 7",
         TAction::Search, TConfig{TPattern::WorkerThread, TVariant::NotifyOne, 1, 3, 2, 1, 0, 0}, 7, 10000},
        {"--pattern=guarded-suspension --variant=no-notify-after-put --clients=8 --requests=50 --servers=4",
         TAction::Search, TConfig{TPattern::GuardedSuspension, TVariant::NoNotifyAfterPut, 8, 50, 4, 1, 0, 0}, 1, 1000},
        {"--variant if-not-while --workers 8 --ring 8 --seed 18446744073709551615 --schedules 1000000", TAction::Search,
         TConfig{TPattern::WorkerThread, TVariant::IfNotWhile, 1, 3, 8, 8, 0, 0}, 18446744073709551615ull, 1000000},
        {"--seed 0 --schedules 1 --clients 1 --clients 5", TAction::Search,
         TConfig{TPattern::WorkerThread, TVariant::AsDesigned, 5, 3, 2, 1, 0, 0}, 0, 1},  // the last one wins
        {"--help", TAction::Help, TConfig{}, 1, 1000},
        {"--pattern bounded-buffer --variant one-condition --producers 1 --consumers 2 --ring 1 --requests 3", TAction::Search,
         TConfig{TPattern::BoundedBuffer, TVariant::OneCondition, 1, 3, 2, 1, 0, 0}, 1, 1000},
        {"--clients 4 -h", TAction::Help, TConfig{TPattern::WorkerThread, TVariant::AsDesigned, 4, 3, 2, 1, 0, 0}, 1, 1000},
    };
    // The trace adds the row's command line to a failure message. Without it the message would not
    // say which row failed, since the rows share the same checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const TRequest request = Parse(c.Line);
        EXPECT_EQ(request.Error, "");
        EXPECT_EQ(request.Action, c.Action);
        EXPECT_EQ(request.Config, c.Config);
        EXPECT_EQ(request.Seed, c.Seed);
        EXPECT_EQ(request.Schedules, c.Schedules);
    }
}

// Some rows fix which complaint is made and when. An option's fit is judged against the pattern of
// the whole line, so "--workers 2" is refused even when "--pattern=guarded-suspension" comes after
// it. In "--bogus --clients 9" both arguments are bad and the unknown option is the one named.
TEST(explore_parse, EachBadArgumentIsRefusedByNameWithExitCode2) {
    // The number rows sit on each side of a limit or far outside it. 99999999999 does not fit in
    // 32 bits and 99999999999999999999 does not fit in 64, yet both must come back in the message
    // as typed, neither wrapped nor cut. For the seed, 18446744073709551615 is the largest value
    // taken and one more is refused. "--clients -1" shows that a word starting with a dash is
    // still read as the value.
    const struct {
        const char* Line;
        const char* Error;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--bogus=1", "unknown option '--bogus'"},
        {"-c 1", "unexpected argument '-c': every argument is an option (see --help)"},
        {"notify-one", "unexpected argument 'notify-one': every argument is an option (see --help)"},
        {"--", "unexpected argument '--': every argument is an option (see --help)"},
        {"--clients", "option '--clients' needs a value"},
        {"--ring 2 --seed", "option '--seed' needs a value"},
        {"--clients three", "option '--clients' takes a number, not 'three'"},
        {"--requests=", "option '--requests' takes a number, not ''"},
        {"--workers ''", "option '--workers' takes a number, not ''"},
        {"--ring 3x", "option '--ring' takes a number, not '3x'"},
        {"--ring +3", "option '--ring' takes a number, not '+3'"},
        {"--clients 9", "clients must be 1 to 8, not 9"},
        {"--clients 0", "clients must be 1 to 8, not 0"},
        {"--clients -1", "clients must be 1 to 8, not -1"},
        {"--clients 99999999999", "clients must be 1 to 8, not 99999999999"},
        {"--requests 51", "requests must be 1 to 50, not 51"},
        {"--workers 9", "workers must be 1 to 8, not 9"},
        {"--pattern guarded-suspension --servers 5", "servers must be 1 to 4, not 5"},
        {"--servers=-99999999999", "servers must be 1 to 4, not -99999999999"},
        {"--ring 0", "ring must be 1 to 8, not 0"},
        {"--schedules 0", "schedules must be 1 to 1000000, not 0"},
        {"--schedules 1000001", "schedules must be 1 to 1000000, not 1000001"},
        {"--schedules 99999999999999999999", "schedules must be 1 to 1000000, not 99999999999999999999"},
        {"--seed -1", "option '--seed' takes a whole number from 0 to 18446744073709551615, not '-1'"},
        {"--seed 18446744073709551616", "option '--seed' takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        {"--pattern worker_thread",
         "unknown pattern 'worker_thread': the patterns are worker-thread, guarded-suspension, bounded-buffer"},
        {"--variant notify_one",
         "unknown variant 'notify_one': the variants are as-designed, notify-one, if-not-while, no-notify-after-take, "
         "no-notify-after-put, one-condition, notify-wrong-condition"},
        {"--pattern bounded-buffer --variant notify-one",
         "notify-one is no Bounded Buffer variant; Bounded Buffer has as-designed, if-not-while, one-condition, "
         "notify-wrong-condition"},
        {"--variant one-condition",
         "one-condition is no Worker Thread variant; Worker Thread has as-designed, notify-one, if-not-while, "
         "no-notify-after-take"},
        {"--pattern bounded-buffer --clients 2", "--clients is no Bounded Buffer option; it has --producers"},
        {"--workers 2 --pattern bounded-buffer", "--workers is no Bounded Buffer option; it has --consumers"},
        {"--pattern guarded-suspension --consumers 2", "--consumers is a Bounded Buffer option; Guarded Suspension has --servers"},
        {"--producers 2", "--producers is a Bounded Buffer option; Worker Thread has --clients"},
        {"--pattern bounded-buffer --producers 9", "producers must be 1 to 8, not 9"},
        {"--variant no-notify-after-put",
         "no-notify-after-put is a Guarded Suspension variant; Worker Thread has no-notify-after-take"},
        {"--variant no-notify-after-take --pattern guarded-suspension",
         "no-notify-after-take is a Worker Thread variant; Guarded Suspension has no-notify-after-put"},
        {"--pattern guarded-suspension --workers 2", "--workers is a Worker Thread option; Guarded Suspension has --servers"},
        {"--workers 2 --pattern=guarded-suspension", "--workers is a Worker Thread option; Guarded Suspension has --servers"},
        {"--servers 2", "--servers is a Guarded Suspension option; Worker Thread has --workers"},
        {"--pattern guarded-suspension --ring 2", "--ring is a Worker Thread option; Guarded Suspension's queue has no limit"},
        {"--pause-client 100",
         "'--pause-client' is no option here: a search cuts every pause to zero and chooses the order itself"},
        {"--pause-worker=5",
         "'--pause-worker' is no option here: a search cuts every pause to zero and chooses the order itself"},
        {"--help=yes", "option '--help' takes no value"},
        {"--prove=yes", "option '--prove' takes no value"},
        {"--prove --seed 3",
         "--seed and --schedules are the random search's; --prove tries every schedule (its budget: --budget-states, "
         "--budget-time)"},
        {"--budget-states 10", "--budget-states and --budget-time are --prove's; the random search's budget is --schedules"},
        {"--prove --budget-states 0", "budget-states must be 1 to 1000000000, not 0"},
        {"--prove --budget-time 86401", "budget-time must be 1 to 86400, not 86401"},
        {"--help --bogus", "unknown option '--bogus'"},  // a refusal wins over --help
        {"--bogus --clients 9", "unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // Parse is checked first on its own, then the same line goes through Main, so a failure
        // shows whether the refusal was wrong or only the way it was reported.
        const TRequest request = Parse(c.Line);
        EXPECT_EQ(request.Action, TAction::Refuse);
        EXPECT_EQ(request.Error, c.Error);
        // Main says it on the error stream alone, with a hint, and ends with 2.
        const TRun run = Main(c.Line);
        EXPECT_EQ(run.Code, uExplore::kBadArgument);
        EXPECT_EQ(run.Out, "");
        // The whole stream is compared, so a second complaint or a missing newline fails as well.
        // The hint is the same for every refusal.
        EXPECT_EQ(run.Err, "ravelin explore: " + std::string(c.Error) + "\nTry 'ravelin explore --help' for its options.\n");
    }
}

TEST(explore_parse, HelpNamesEveryOptionAndThePrintedCommandReadsBackTheSame) {
    const TRun help = Main("--help");
    EXPECT_EQ(help.Code, 0);
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(help.Out, uExplore::HelpText());
    // The space on each side makes the option count only as a word of its own. "--seed" inside
    // "'--seed'" or "--seed=" would not be enough.
    for (const char* option : {"--pattern", "--variant", "--clients", "--requests", "--workers", "--ring", "--servers",
                               "--producers", "--consumers", "--schedules", "--seed", "--help"})
        EXPECT_NE(help.Out.find(std::string(" ") + option + " "), std::string::npos) << option;

    // One configuration for each pattern, because each pattern has its own option names. The four
    // numbers in a row differ from one another, so two options swapped on the way out or back
    // would be noticed. The Guarded Suspension row keeps the ring at 1, since that pattern refuses
    // --ring.
    for (const TConfig& config : {TConfig{TPattern::WorkerThread, TVariant::IfNotWhile, 3, 7, 5, 4, 0, 0},
                                  TConfig{TPattern::GuardedSuspension, TVariant::NoNotifyAfterPut, 2, 9, 3, 1, 0, 0},
                                  TConfig{TPattern::BoundedBuffer, TVariant::NotifyWrongCondition, 4, 2, 3, 5, 0, 0}}) {
        // Seed 42 and 17 schedules are both away from the defaults of 1 and 1000, so a command
        // that left either one out would not read back the same.
        const std::string command = uExplore::CommandOf(config, 42, 17);
        ASSERT_TRUE(command.starts_with("ravelin explore ")) << command;
        // "ravelin explore " is 16 characters long, and the assertion before this has made sure
        // that the command starts with it. What is left is the arguments alone, as Parse wants
        // them.
        const TRequest again = Parse(std::string_view(command).substr(16));
        EXPECT_EQ(again.Error, "") << command;
        EXPECT_EQ(again.Config, config) << command;
        EXPECT_EQ(again.Seed, 42u);
        EXPECT_EQ(again.Schedules, 17);
    }
}

// The last line: "N schedules tried in TIME: R schedules per second."
void ExpectTriedLine(const std::string& line, std::int32_t tried) {
    // Only one schedule takes the singular: 0 gives "0 schedules tried in ". The time and the rate
    // change from run to run, so just the two ends of the line are compared.
    const std::string start = std::to_string(tried) + (tried == 1 ? " schedule tried in " : " schedules tried in ");
    EXPECT_TRUE(line.starts_with(start)) << line;
    EXPECT_TRUE(line.ends_with(" schedules per second.")) << line;
}

TEST(explore_search, TheNotifyOneStallIsPrintedWithItsStepsAndItsCommandFindsItAgain) {
    const TRun found =
        Main("--pattern worker-thread --variant notify-one --clients 1 --workers 2 --ring 1 --requests 3 --schedules 2000 --seed 7");
    // This and the next size check are assertions, not expectations, because the lines are then
    // read by index. Eight is the five lines before the steps and the three after them; whether
    // there are steps at all is checked further down.
    ASSERT_EQ(found.Code, uExplore::kFault) << found.Err;
    EXPECT_EQ(found.Err, "");
    const std::vector<std::string> lines = Lines(found.Out);
    ASSERT_GE(lines.size(), 8u) << found.Out;
    EXPECT_TRUE(lines[0].starts_with("Stalled: A waits for room (ring ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Found by schedule ")) << lines[1];
    // The schedule's number is left open here and read from this line later, when the count in the
    // last line is checked against it.
    EXPECT_NE(lines[1].find(" of seed 7 ("), std::string::npos) << lines[1];
    const std::string again = "To find it again: ravelin explore ";
    ASSERT_TRUE(lines[2].starts_with(again)) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Its steps, run again in the same order:");

    // Numbered 1, 2, ... in the window's words; the last a thread's Wait,
    // then the stall said, then the count.
    // A search cuts every pause to zero, and says so: "Pause 0 µs".
    std::size_t i = 5;
    // Counts the steps that are pauses, so that the check on their wording cannot pass merely
    // because no pause was printed.
    int pauses = 0;
    // A step's line starts with a space, and the first line that does not ends the loop, leaving i
    // at the line that says the run stalled. The empty test has to come before front(), which must
    // not be called on an empty string.
    for (int number = 1; i < lines.size() && !lines[i].empty() && lines[i].front() == ' '; ++i, ++number) {
        const std::string head = std::to_string(number) + ". ";
        EXPECT_NE(lines[i].find(head), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(" at uWorkerThreadVariants.cpp:"), std::string::npos) << lines[i];
        if (lines[i].find(" Pause") != std::string::npos) {
            ++pauses;
            EXPECT_NE(lines[i].find(" Pause 0 \u00b5s at "), std::string::npos) << lines[i];
        }
    }
    // The steps start at index 5, so i above 6 means at least two of them, and lines[i - 1] below
    // is surely a step.
    ASSERT_GT(i, 6u) << found.Out;
    EXPECT_GT(pauses, 0) << found.Out;
    EXPECT_NE(lines[i - 1].find(" Wait at "), std::string::npos) << lines[i - 1];
    // Exactly three lines follow the steps: the stall, an empty one and the count. This also keeps
    // i + 1 and i + 2 within the vector.
    ASSERT_EQ(lines.size(), i + 3) << found.Out;
    EXPECT_EQ(lines[i], "Here no thread can move: the run has stalled.");
    EXPECT_EQ(lines[i + 1], "");
    // stoul stops at the first character that is no digit, so "12 of seed 7 (" gives 12. The
    // search ends at its first fault and numbers its schedules from 1, so the number of the
    // failing schedule is also how many were tried.
    const std::size_t schedule = std::stoul(lines[1].substr(std::string_view("Found by schedule ").size()));
    ExpectTriedLine(lines[i + 2], static_cast<std::int32_t>(schedule));

    // The printed command makes the same search, which ends at the same
    // fault, told in the same steps.
    const TRun rerun = Main(lines[2].substr(again.size()));
    EXPECT_EQ(rerun.Code, uExplore::kFault);
    const std::vector<std::string> rerunLines = Lines(rerun.Out);
    ASSERT_EQ(rerunLines.size(), lines.size()) << rerun.Out;
    // The last line is left out because it holds the measured time. Everything before it must
    // match word for word, including the schedule's number and the printed command.
    for (std::size_t j = 0; j + 1 < lines.size(); ++j) EXPECT_EQ(rerunLines[j], lines[j]);
}

// --prove: each of its three answers with its exit code; a fault's shortest
// schedule is said, and the command it prints makes the same search.
TEST(explore_search, ProveSaysItsAnswerWithItsExitCode) {
    const TRun proved = Main("--pattern guarded-suspension --clients 2 --requests 2 --servers 2 --prove");
    // A completed proof is one line only. The number in its parentheses is not checked.
    ASSERT_EQ(proved.Code, uExplore::kNoFault) << proved.Out;
    ASSERT_EQ(Lines(proved.Out).size(), 1u) << proved.Out;
    EXPECT_TRUE(proved.Out.starts_with("Search complete: no schedule of this configuration fails (")) << proved.Out;

    // The same configuration as above, now cut off at 5 states, so the budget alone turns the
    // answer from proved into nothing proved. This message holds no time and can be compared
    // whole.
    const TRun budget = Main("--pattern guarded-suspension --clients 2 --requests 2 --servers 2 --prove --budget-states 5");
    EXPECT_EQ(budget.Code, uExplore::kBudget);
    EXPECT_EQ(budget.Out, "Stopped after 5 states (the budget): nothing is proved\n");

    const char* line = "--variant no-notify-after-take --clients 1 --requests 3 --workers 1 --ring 1 --prove";
    const TRun fault = Main(line);
    ASSERT_EQ(fault.Code, uExplore::kFault) << fault.Out;
    const std::vector<std::string> lines = Lines(fault.Out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("Stalled: ")) << lines[0];
    // The exact length can be demanded because this search reports a shortest failing schedule,
    // not whichever one it happened to meet first.
    EXPECT_EQ(lines[1], "The shortest way to fail: 14 steps, 0 preemptions: every switch happens where a thread blocks.");
    const std::string command = "ravelin explore --pattern worker-thread --variant no-notify-after-take --clients 1 "
                                "--requests 3 --workers 1 --ring 1 --prove";
    // The printed command has its own order and names the pattern, although the line given here
    // left it to the default. It carries neither --seed nor --schedules, which --prove refuses.
    EXPECT_EQ(lines[3], "To find it again: " + command);
    // Here the whole output is compared, with no last line left out: unlike the random search, a
    // fault found by --prove is told without a measured time.
    EXPECT_EQ(Main(command.substr(std::string("ravelin explore ").size())).Out, fault.Out);
}

TEST(explore_search, NoFaultInTheBudgetIsSaidWithoutCallingItSafe) {
    const TRun none = Main("--pattern guarded-suspension --clients 2 --requests 2 --servers 2 --schedules 25 --seed 3");
    // This is the same exit code that a completed --prove gives, so only the text tells a search
    // that found nothing from a proof. That is why the wording is checked line by line.
    ASSERT_EQ(none.Code, uExplore::kNoFault) << none.Out;
    EXPECT_EQ(none.Err, "");
    const std::vector<std::string> lines = Lines(none.Out);
    ASSERT_EQ(lines.size(), 3u) << none.Out;
    EXPECT_EQ(lines[0], "No fault in 25 schedules of seed 3.");
    EXPECT_EQ(lines[1], "That does not make this configuration safe: a search tries schedules; it proves nothing.");
    ExpectTriedLine(lines[2], 25);
}

}  // namespace

// Watched: a stop seen between schedules ends the search there, saying what
// it tried and that it proves nothing (exit code 130); a progress stream
// changes nothing of what is printed and is left with its line wiped.
TEST(explore_search, AStopEndsTheSearchBetweenSchedulesAndAProgressLineChangesNothing) {
    const std::string line = "--pattern worker-thread --variant as-designed --schedules 20 --seed 3";
    const std::vector<std::string> words = Words(line);
    const std::vector<std::string_view> args(words.begin(), words.end());

    // The flag is already set when the search starts, so the stop is seen before the first
    // schedule and the counts below are exactly 0. Setting it from another thread would make them
    // depend on timing.
    std::atomic<bool> stop{true};
    std::ostringstream out, err;
    // The last argument pairs the stop flag with the progress stream, and a null stream asks for
    // no progress line.
    ASSERT_EQ(uExplore::Main(args, out, err, {&stop, nullptr}), uExplore::kStopped) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::vector<std::string> stopped = Lines(out.str());
    ASSERT_EQ(stopped.size(), 2u) << out.str();
    EXPECT_EQ(stopped[0], "Stopped after 0 schedules of seed 3: no fault found, which proves nothing.");
    ExpectTriedLine(stopped[1], 0);

    // This flag stays false, so the search runs to its own end and can be compared with the plain
    // run, which has neither flag nor stream.
    std::atomic<bool> go{false};
    std::ostringstream watchedOut, watchedErr, progress;
    const int code = uExplore::Main(args, watchedOut, watchedErr, {&go, &progress});
    const TRun plain = Main(line);
    EXPECT_EQ(code, plain.Code);
    EXPECT_EQ(watchedErr.str(), "");
    const std::vector<std::string> watched = Lines(watchedOut.str()), unwatched = Lines(plain.Out);
    ASSERT_EQ(watched.size(), unwatched.size());
    for (std::size_t i = 0; i + 1 < watched.size(); ++i) EXPECT_EQ(watched[i], unwatched[i]);  // all but the timing
    const std::string shown = progress.str();
    // Takes the text between the last two carriage returns, which is what was written over the
    // line last. The search starts at size - 2 to pass over the final one: in "ab\r  \r" it finds
    // index 2 and leaves "  \r". With no earlier carriage return, npos + 1 is 0 and the whole text
    // is taken.
    const std::string last = shown.substr(shown.find_last_of('\r', shown.empty() ? 0 : shown.size() - 2) + 1);
    // An empty stream is accepted too, so the test does not require that any progress was shown.
    // If some was, it must end in blanks and a carriage return, so that nothing of it stays on the
    // line.
    EXPECT_TRUE(shown.empty() || (shown.back() == '\r' && last.find_first_not_of(" \r") == std::string::npos)) << shown;
}
