// TThreadBase: the base of every scenario thread. It gives the thread a fixed
// display name, starts its body only once the whole object is built (create
// subclasses with TThread::Create<T>(...)), frees the object on its own thread
// when the body ends, and offers the thread's one way to report: OutputLog.
//
// OutputLog(line) may be called only by the thread the object stands for. It
// hands the line to the main thread and returns once the log sink has taken
// it, so a thread's lines arrive in the order it sent them, and the lines of
// all threads first come, first served. What the sink raises is raised again
// in the calling thread. Called on the main thread, the sink runs in place.
//
// The log sink is registered by the main thread (SetLogSink) and only ever
// called there. With no sink registered a line goes nowhere. A thread of a
// quiet run (observe/Registry.h: a search's) sends its lines nowhere and
// returns at once, without the main thread; each is still a call of its run,
// numbered in the run's log as the main thread would have numbered it, so
// its schedule is the one the same run shown would record.
//
// Pause(bound), also only by the thread itself, is where a run takes its
// time: it holds for a random time from 0 to bound - 1 milliseconds of run
// time on the run clock (threads/uRunClock.h), which the learner may pause,
// step or speed up; tests shorten it with Platform::SetSleepScale.
//
// Each OutputLog and Pause is a call of the thread's (observe/Schedule.h):
// it first passes the gate (gate/Gate.h), which may hold it while time is
// paused, and is recorded in its run's schedule: a line with its place in the
// run's log, a pause with its length. A run that follows a schedule pauses
// for the recorded lengths.
//
// Each thread has an observation record from construction (it joins the run
// being started, if any) until its destructor marks it ended; while it waits
// in OutputLog it shows as delivering, and while it pauses, as sleeping, each
// at the place of the call in the caller's source (a defaulted argument the
// compiler fills in). Each line sent goes to the history (observe/History.h)
// as it is sent.
#pragma once

#include <functional>
#include <source_location>

#include "observe/Recording.h"
#include "platform/Strings.h"
#include "platform/Thread.h"

namespace uThreadBase {

using Platform::String;

using TLogSink = std::function<void(const String& line)>;

// Main thread only.
void SetLogSink(TLogSink sink);

class TThreadBase : public Platform::TThread {
public:
    const String& Name() const noexcept { return FstrName; }

    void OutputLog(const String& strMsg, std::source_location where = std::source_location::current());
    void Pause(std::int32_t iBoundMs, std::source_location where = std::source_location::current());

protected:
    explicit TThreadBase(String strName);
    ~TThreadBase() override;

    // This thread's record in the live view: subclasses say what they count
    // (in their constructor) and count it (on their own thread).
    uObservation::TThreadRecord& Observation() noexcept { return FObservation; }

private:
    void SyncOutputLog();

    const String FstrName;
    // Written only by the owning thread, read only by the main thread while the
    // owner waits in OutputLog.
    String FstrLogMsg;
    // The line's place in its run's log: written by the main thread as it takes
    // the line, read by the owner once OutputLog's wait is over.
    std::int64_t FiLogNumber = -1;
    // Owned by the observation registry; valid until the destructor ends it.
    uObservation::TThreadRecord& FObservation;
};

}  // namespace uThreadBase
