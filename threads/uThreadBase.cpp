#include "threads/uThreadBase.h"

#include <utility>

#include "observe/Registry.h"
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
    FstrLogMsg = strMsg;
    FObservation.SetPlace(where);  // before the state: see observe/Recording.h
    uObservation::Logged(strMsg);  // in the history as sent, on this thread
    uObservation::TStateScope delivering(uObservation::TState::Delivering);
    Platform::Synchronize([this] { SyncOutputLog(); });
}

void TThreadBase::Pause(std::int32_t iBoundMs, std::source_location where) {
    FObservation.SetPlace(where);
    uObservation::TStateScope sleeping(uObservation::TState::Sleeping);
    const double ms = Platform::Random(iBoundMs) * Platform::SleepScale();
    uRunClock::TRunClock::Process().Hold(std::chrono::nanoseconds(static_cast<std::int64_t>(ms * 1e6)), FObservation);
}

void TThreadBase::SyncOutputLog() {
    if (const TLogSink& sink = LogSink()) sink(FstrLogMsg);
}

}  // namespace uThreadBase
