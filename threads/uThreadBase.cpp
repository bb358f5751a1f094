#include "threads/uThreadBase.h"

#include <utility>

#include "gate/Gate.h"
#include "observe/Registry.h"
#include "observe/Schedule.h"
#include "platform/Random.h"
#include "platform/Sleep.h"
#include "threads/uRunClock.h"
#include "platform/Synchronize.h"

namespace uThreadBase {

namespace {
// Touched only on the main thread.
TLogSink& LogSink() {
    static TLogSink* sink = new TLogSink;  // never destroyed: see Synchronize.h on late senders
    return *sink;
}
}  // namespace

void SetLogSink(TLogSink sink) { LogSink() = std::move(sink); }

TThreadBase::TThreadBase(String strName)
    : FstrName(std::move(strName)),
      FObservation(uObservation::NewThread(FstrName, static_cast<Platform::TThread*>(this))) {
    SetFreeOnTerminate(true);
}

TThreadBase::~TThreadBase() { uObservation::ThreadEnded(FObservation); }

void TThreadBase::OutputLog(const String& strMsg, std::source_location where) {
    uObservation::BeforeCall(uObservation::TCall::Log, nullptr, where);
    if (FObservation.Quiet()) [[unlikely]] {
        // A quiet run's line goes nowhere, but is still its run's next line:
        // numbered here, as the main thread would have numbered it on taking it.
        FObservation.SetPlace(where);
        if (uObservation::TCallLog* calls = FObservation.Calls(); calls != nullptr)
            calls->Append({uObservation::TCall::Log, 0, FObservation.RunSchedule()->NextLogNumber()});
        return;
    }
    FstrLogMsg = strMsg;
    FiLogNumber = -1;
    FObservation.SetPlace(where);  // before the state: see observe/Recording.h
    uObservation::Logged(strMsg);  // in the history as sent, on this thread
    {
        uObservation::TStateScope delivering(uObservation::TState::Delivering);
        Platform::Synchronize([this] { SyncOutputLog(); }, uObservation::DeliveringCalling);
    }
    // Numbered by the main thread as it took the line: the log's order.
    if (uObservation::TCallLog* calls = FObservation.Calls(); calls != nullptr && FiLogNumber >= 0)
        calls->Append({uObservation::TCall::Log, 0, FiLogNumber});
}

void TThreadBase::Pause(std::int32_t iBoundMs, std::source_location where) {
    FObservation.SetPlace(where);
    // A run that follows a schedule pauses as long as the schedule says.
    std::int64_t ns = uObservation::BeforeCall(uObservation::TCall::Pause, nullptr, where);
    if (ns < 0) ns = static_cast<std::int64_t>(Platform::Random(iBoundMs) * Platform::SleepScale() * 1e6);
    if (uObservation::TCallLog* calls = FObservation.Calls()) calls->Append({uObservation::TCall::Pause, 0, ns});
    if (ns == 0) return;  // nothing to hold for (a replay on its way to a step cuts every pause so)
    uObservation::TStateScope sleeping(uObservation::TState::Sleeping);
    uRunClock::TRunClock::Process().Hold(std::chrono::nanoseconds(ns), FObservation);
}

void TThreadBase::SyncOutputLog() {
    if (uObservation::TRunSchedule* run = FObservation.RunSchedule()) FiLogNumber = run->NextLogNumber();
    if (const TLogSink& sink = LogSink()) sink(FstrLogMsg);
}

}  // namespace uThreadBase
