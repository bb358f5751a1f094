/*
 * Runs two scenarios with sleeps scaled to a thousandth and prints the first one's lines and the
 * second one's count; only the arrival of enough lines is checked, not their text.
 */
#include <gtest/gtest.h>

#include "platform/Sleep.h"
#include "platform/Strings.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"

TEST(Smoke, GuardedSuspensionRun) {
    Platform::SetSleepScale(0.001);
    RavelinTest::TLogRecorder log;
    std::shared_ptr<uGuardedSuspension::TRequestQueue> q;
    uGuardedSuspension::Start(q);
    ASSERT_TRUE(RavelinTest::ServeLines(log, 20));
    for (auto& l : log.Lines()) printf("%s\n", Platform::ToUtf8(l).c_str());
}

TEST(Smoke, WorkerThreadRun) {
    Platform::SetSleepScale(0.001);
    RavelinTest::TLogRecorder log;
    std::shared_ptr<uWorkerThread::TChannel> c;
    uWorkerThread::Start(c);
    // Three clients make 20 requests each, and each request is logged once when made and once when
    // executed: 120.
    ASSERT_TRUE(RavelinTest::ServeLines(log, 120));
    printf("%zu lines\n", log.Count());
}
