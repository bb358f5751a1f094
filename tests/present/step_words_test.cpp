// A told step in words (present/StepWords.h), one row per kind of call and
// per effect a call can have, as the "Last step" line, the list of steps and
// the copied text say them; and where a replay holds to go back to a step
// (present/StepBack.h), on a small schedule whose order the numbers fix.
#include <gtest/gtest.h>

#include "present/StepBack.h"
#include "present/StepWords.h"

namespace {

using uObservation::TCall;
using uObservation::TCallEntry;
using uObservation::TStep;

TStep Step(const char16_t* thread, TCall call, std::uint32_t line) {
    TStep step;
    step.Thread = thread;
    step.Call = call;
    step.ObjectKind = u"channel";
    step.Place = {"/home/build/ravelin/scenarios/uWorkerThread.cpp", line};
    return step;
}

TEST(step_words, EachCallReadsWithWhatItDid) {
    const auto with = [](TStep step, auto change) {
        change(step);
        return step;
    };
    const struct {
        TStep Step;
        const char16_t* Words;
    } cases[] = {
        {with(Step(u"Worker-2", TCall::NotifyAll, 62), [](TStep& s) { s.Woke = {u"A", u"B"}; }),
         u"Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B"},
        {Step(u"C", TCall::NotifyAll, 45), u"C NotifyAll at uWorkerThread.cpp:45, woke nobody"},
        {with(Step(u"B", TCall::Notify, 40), [](TStep& s) { s.Woke = {u"Worker-0"}; }),
         u"B Notify at uWorkerThread.cpp:40, woke Worker-0"},
        {with(Step(u"Worker-0", TCall::Enter, 48), [](TStep& s) { s.Took = u"C No.7"; }),
         u"Worker-0 enters channel at uWorkerThread.cpp:48, took C No.7"},
        {with(Step(u"A", TCall::Enter, 38), [](TStep& s) { s.Put = u"A No.3"; }),
         u"A enters channel at uWorkerThread.cpp:38, put A No.3"},
        {Step(u"A", TCall::Exit, 38), u"A leaves channel at uWorkerThread.cpp:38"},
        {Step(u"Worker-1", TCall::Wait, 50), u"Worker-1 Wait at uWorkerThread.cpp:50"},
        {Step(u"Worker-1", TCall::Reenter, 50), u"Worker-1 takes channel back after Wait at uWorkerThread.cpp:50"},
        {with(Step(u"B", TCall::Enter, 20), [](TStep& s) { s.ObjectKind.clear(); }),
         u"B enters the monitor at uWorkerThread.cpp:20"},
        {with(Step(u"A", TCall::Pause, 80), [](TStep& s) { s.PauseNs = 412'000'000; }),
         u"A Pause 412 ms at uWorkerThread.cpp:80"},
        {with(Step(u"A", TCall::Pause, 80), [](TStep& s) { s.PauseNs = 4'120'000; }),
         u"A Pause 4.1 ms at uWorkerThread.cpp:80"},
        {with(Step(u"A", TCall::Pause, 80), [](TStep& s) { s.PauseNs = 0; }),
         u"A Pause 0 \u00b5s at uWorkerThread.cpp:80"},  // a pause cut to nothing (a search's, a replay's on its way)
        {Step(u"A", TCall::Pause, 80), u"A Pause at uWorkerThread.cpp:80"},  // a length not known
        // The log's column tabs left out, the line's own words kept.
        {with(Step(u"C", TCall::Log, 78), [](TStep& s) { s.Logged = u" requests [\t\tC No.0 ]"; }),
         u"C OutputLog at uWorkerThread.cpp:78, logged \"requests [C No.0 ]\""},
        {with(Step(u"Worker-3", TCall::Log, 90), [](TStep& s) { s.Logged = u"\t\t\t\t\tWorker-3 executes [A No.0 ]"; }),
         u"Worker-3 OutputLog at uWorkerThread.cpp:90, logged \"Worker-3 executes [A No.0 ]\""},
        {with(Step(u"A", TCall::Exit, 0), [](TStep& s) { s.Place = {}; }), u"A leaves channel"},  // no place recorded
    };
    for (const auto& c : cases) EXPECT_EQ(uStepWords::StepWords(c.Step), c.Words);

    TStep told = cases[0].Step;
    told.RunTitle = u"Worker Thread 3 (replay of 1)";
    EXPECT_EQ(uStepWords::LastStepLine(told), u"Last step: Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B");
    EXPECT_EQ(uStepWords::ListLine(told),
              u"Worker Thread 3 (replay of 1): Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B");
    told.RunTitle = u"Worker Thread 7: Notify in place of NotifyAll, ring 1, workers 2, clients 1";
    EXPECT_EQ(uStepWords::ListLine(told), u"Worker Thread 7: Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B");
    EXPECT_EQ(uStepWords::PlaceWords({"uGuardedSuspension.cpp", 7}), u"uGuardedSuspension.cpp:7");
}

TEST(step_back, ALimitHoldsAfterAStepBeforeItOrBeforeARunsLastCall) {
    TStep step;
    step.Index = 1;
    step.CountsAfter = {4, 3, 0};
    EXPECT_EQ(uStepBack::LimitAfter(step), (std::vector<std::uint32_t>{4, 3, 0}));
    EXPECT_EQ(uStepBack::LimitBefore(step), (std::vector<std::uint32_t>{4, 2, 0}));
    step.Index = 2;  // a thread that made no call cannot have made this step
    EXPECT_TRUE(uStepBack::LimitBefore(step).empty());
    EXPECT_TRUE(uStepBack::LimitBefore(TStep{}).empty());  // a step in no run

    // Thread 0 enters and leaves (monitor numbers 0, 1), then thread 1 does
    // (2, 3) and pauses: the total order ends with thread 1's pause.
    uObservation::TScheduleData schedule;
    schedule.Kind = u"Guarded Suspension";
    schedule.Threads = {u"A", u"B"};
    schedule.Calls = {{{TCall::Enter, 0, 0}, {TCall::Exit, 0, 1}},
                      {{TCall::Enter, 0, 2}, {TCall::Exit, 0, 3}, {TCall::Pause, 0, 5'000'000}}};
    EXPECT_EQ(uStepBack::LimitBeforeLast(schedule), (std::vector<std::uint32_t>{2, 2}));
    // Thread 1's entry numbered before thread 0's: thread 0's exit is the last call.
    schedule.Calls = {{{TCall::Enter, 0, 2}, {TCall::Exit, 0, 3}}, {{TCall::Enter, 0, 0}, {TCall::Exit, 0, 1}}};
    EXPECT_EQ(uStepBack::LimitBeforeLast(schedule), (std::vector<std::uint32_t>{1, 2}));
    schedule.Calls = {{}, {}};
    EXPECT_TRUE(uStepBack::LimitBeforeLast(schedule).empty());
}

}  // namespace
