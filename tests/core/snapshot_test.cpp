// How a snapshot reconciles what it reads, over hand-made records in a
// registry of the test's own: each case sets the records as a moment of a
// real run leaves them (a transition half made included) and compares the
// run's rows as the view shows them. Then a held thread's time left, how
// runs fold, and what a holder whose record has gone reads as.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "observe/Registry.h"
#include "present/SnapshotText.h"

namespace {

using Platform::String;
using uObservation::TCountKind;
using uObservation::TObjectRecord;
using uObservation::TRegistry;
using uObservation::TState;
using uObservation::TThreadRecord;

// One run, "Test 1", of a queue and the threads A, B and C, in a registry of
// its own. The run's start is over (sealed) unless `sealed` is false.
struct TRunOfThree {
    explicit TRunOfThree(bool sealed = true) {
        scope.emplace(u"Test", registry);
        object = registry.NewObject();
        object->Describe(u"queue", 0);
        for (const char16_t* name : {u"A", u"\tB", u"\t\tC"})
            threads.push_back(&registry.NewThread(name, &keys[threads.size()]));
        if (sealed) scope.reset();
    }

    std::vector<String> Rows() {
        const uObservation::TSnapshot snapshot = registry.Snapshot();
        return snapshot.Runs.size() == 1 ? uSnapshotText::RunLines(snapshot.Runs[0]) : std::vector<String>{};
    }

    TRegistry registry;
    std::optional<uObservation::TRunScope> scope;
    std::shared_ptr<TObjectRecord> object;
    std::vector<TThreadRecord*> threads;
    int keys[3] = {};
};

std::string Described(const std::vector<String>& rows) {
    std::string text;
    for (const String& row : rows) text += "\n    " + Platform::ToUtf8(row);
    return text;
}

struct TCase {
    const char* name;
    std::function<void(TObjectRecord&, TThreadRecord& a, TThreadRecord& b, TThreadRecord& c)> set;
    std::vector<String> rows;  // after the run's title
};

TEST(snapshot, ReconcilesEachThreadWithItsMonitor) {
    const std::vector<TCase> cases = {
        {"nothing recorded: all running, the monitor free",
         [](TObjectRecord&, TThreadRecord&, TThreadRecord&, TThreadRecord&) {},
         {u"queue 0 requests; monitor free; waiting: none; entering: none", u"A, running", u"B, running",
          u"C, running"}},
        {"a thread's own states: sleeping, delivering, and the requests in order",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord& b, TThreadRecord&) {
             a.Set(TState::Sleeping);
             b.Set(TState::Delivering);
             q.Pushed(u"\tNo.1");
             q.Pushed(u"No.2");
         },
         {u"queue 2 requests: No.1, No.2; monitor free; waiting: none; entering: none", u"A, sleeping",
          u"B, delivering", u"C, running"}},
        {"holding is known from the monitor alone, at its depth",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord&, TThreadRecord&) { q.SetHolder(a.Id(), 2); },
         {u"queue 0 requests; monitor held by A at depth 2; waiting: none; entering: none", u"A, holding",
          u"B, running", u"C, running"}},
        {"listed: waiting in list order, whatever the word says yet",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord& b, TThreadRecord& c) {
             c.Set(TState::Waiting, q.Id());
             q.Listed(c.Id());
             q.Listed(b.Id());  // its word not yet written
             q.SetHolder(a.Id(), 1);
         },
         {u"queue 0 requests; monitor held by A at depth 1; waiting: C, B; entering: none", u"A, holding",
          u"B, waiting", u"C, waiting"}},
        {"a waiter on a named condition shows its name; the object's own wait set none",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord& b, TThreadRecord& c) {
             q.AddCondition(u"not full");
             const std::uint8_t notEmpty = q.AddCondition(u"not empty");
             b.Set(TState::Waiting, q.Id());
             q.Listed(b.Id(), notEmpty);
             c.Set(TState::Waiting, q.Id());
             q.Listed(c.Id());
             q.SetHolder(a.Id(), 1);
         },
         {u"queue 0 requests; monitor held by A at depth 1; waiting: B, C; entering: none", u"A, holding",
          u"B, waiting on not empty", u"C, waiting"}},
        {"woken by a Notify but not yet back in: entering, not waiting",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord& b, TThreadRecord&) {
             b.Set(TState::Waiting, q.Id());  // unlisted by the notifier, its word still says waiting
             q.SetHolder(a.Id(), 1);
         },
         {u"queue 0 requests; monitor held by A at depth 1; waiting: none; entering: B", u"A, holding",
          u"B, entering", u"C, running"}},
        {"entrants in the order their threads were made, whatever order they came",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord& b, TThreadRecord& c) {
             c.Set(TState::Entering, q.Id());
             b.Set(TState::Entering, q.Id());
             q.SetHolder(a.Id(), 1);
         },
         {u"queue 0 requests; monitor held by A at depth 1; waiting: none; entering: B, C", u"A, holding",
          u"B, entering", u"C, entering"}},
        {"the new holder whose word still says entering holds",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord&, TThreadRecord&) {
             a.Set(TState::Entering, q.Id());
             q.SetHolder(a.Id(), 1);
         },
         {u"queue 0 requests; monitor held by A at depth 1; waiting: none; entering: none", u"A, holding",
          u"B, running", u"C, running"}},
        {"a waiter that has not yet let go (word written, holder not yet cleared) still holds",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord&, TThreadRecord&) {
             a.Set(TState::Waiting, q.Id());
             q.SetHolder(a.Id(), 1);
         },
         {u"queue 0 requests; monitor held by A at depth 1; waiting: none; entering: none", u"A, holding",
          u"B, running", u"C, running"}},
        {"a thread held in a pause while time is paused: what its pause has left, to the nearest hundredth",
         [](TObjectRecord&, TThreadRecord& a, TThreadRecord& b, TThreadRecord&) {
             a.Set(TState::Sleeping);
             a.BeginPause(1, 415000);
             b.Set(TState::Sleeping);  // sleeping, but not held: no time shown
         },
         {u"queue 0 requests; monitor free; waiting: none; entering: none", u"A, sleeping, 0.42 s left",
          u"B, sleeping", u"C, running"}},
        {"a word naming some other monitor is the thread's own affair",
         [](TObjectRecord& q, TThreadRecord& a, TThreadRecord&, TThreadRecord&) {
             a.Set(TState::Entering, q.Id() + 1000);
         },
         {u"queue 0 requests; monitor free; waiting: none; entering: none", u"A, entering", u"B, running",
          u"C, running"}},
    };
    for (const TCase& c : cases) {
        TRunOfThree run;
        c.set(*run.object, *run.threads[0], *run.threads[1], *run.threads[2]);
        std::vector<String> expected{u"Test 1"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        const std::vector<String> shown = run.Rows();
        EXPECT_EQ(shown, expected) << c.name << "; shown:" << Described(shown);
    }
}

// A held thread's time left, as its row shows it: rounded to the nearest
// hundredth of a second (half up), never cut, with two decimals always; and
// only while it sleeps in a held pause.
TEST(snapshot, AThreadsLineShowsItsTimeLeftToTheNearestHundredth) {
    struct TLeft {
        TState state;
        std::int64_t leftUs;
        const char16_t* line;
    };
    const std::vector<TLeft> cases = {
        {TState::Sleeping, 415000, u"A, sleeping, 0.42 s left, put 3"},    // a cut would say 0.41
        {TState::Sleeping, 414999, u"A, sleeping, 0.41 s left, put 3"},
        {TState::Sleeping, 4999, u"A, sleeping, 0.00 s left, put 3"},
        {TState::Sleeping, 5000, u"A, sleeping, 0.01 s left, put 3"},
        {TState::Sleeping, 0, u"A, sleeping, 0.00 s left, put 3"},         // a hold of no length, or one stepped to
        {TState::Sleeping, 95000, u"A, sleeping, 0.10 s left, put 3"},
        {TState::Sleeping, 1995000, u"A, sleeping, 2.00 s left, put 3"},   // the hundredths carry into the seconds
        {TState::Sleeping, 60004999, u"A, sleeping, 60.00 s left, put 3"},
        {TState::Sleeping, -1, u"A, sleeping, put 3"},                     // time runs: nothing shown
        {TState::Running, 415000, u"A, running, put 3"},                   // left its hold, not yet cleared
    };
    for (const TLeft& c : cases) {
        uObservation::TThreadView thread(u"A", c.state, TCountKind::Put, 3);
        thread.PauseLeftUs = c.leftUs;
        EXPECT_EQ(uSnapshotText::ThreadLine(thread), c.line) << c.leftUs << " us left";
    }
}

// A run folds once its start is over and every thread has ended, in either
// order; then it keeps its summary alone. Until then it shows its threads.
TEST(snapshot, ARunFoldsOnceItsStartIsOverAndEveryThreadHasEnded) {
    for (const bool endStartFirst : {true, false}) {
        SCOPED_TRACE(endStartFirst ? "start over first" : "threads ended first");
        TRunOfThree run(/*sealed=*/false);
        run.threads[0]->SetCountKind(TCountKind::Put);
        run.threads[0]->CountOne();
        run.threads[1]->SetCountKind(TCountKind::Handled);
        if (endStartFirst) run.scope.reset();
        run.registry.Ended(*run.threads[0]);
        run.registry.Ended(*run.threads[1]);
        EXPECT_EQ(run.Rows(), (std::vector<String>{u"Test 1",
                                                   u"queue 0 requests; monitor free; waiting: none; entering: none",
                                                   u"A, ended, put 1", u"B, ended, handled 0", u"C, running"}));
        run.registry.Ended(*run.threads[2]);
        if (!endStartFirst) {
            EXPECT_EQ(run.Rows().size(), 5u) << "folded while its start was still going";
            run.scope.reset();
        }
        EXPECT_EQ(run.Rows(), (std::vector<String>{u"Test 1: ended; A put 1, B handled 0, C"}));
    }
}

// The holder's record has gone (its thread ended outside any run): the
// monitor still reads as held, by "an ended thread".
TEST(snapshot, AHolderWhoseRecordHasGoneReadsAsAnEndedThread) {
    TRunOfThree run;
    int key = 0;
    TThreadRecord& stranger = run.registry.NewThread(u"X", &key);  // made outside any run
    run.object->SetHolder(stranger.Id(), 1);
    run.registry.Ended(stranger);
    const std::vector<String> rows = run.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1], u"queue 0 requests; monitor held by an ended thread at depth 1; waiting: none; entering: none");
}

}  // namespace
