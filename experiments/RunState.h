// RunState: what one experiment run knows of itself, shared (shared_ptr) by
// its object, its threads and whoever started it, so that a fault can be
// named and the run ended without guessing.
//
// It keeps, under one small lock of its own (taken inside the monitor's
// mutex, never the other way round):
//  - the run's live threads: each registers as its body begins and leaves as
//    it ends, so End can Terminate exactly the threads that still run;
//  - the work left: requests the clients have still to put, requests in the
//    ring or queue;
//  - a twin of the monitor's waiting lists (who waits, for what, where, on
//    which condition, oldest first: the object's own wait set or a named
//    condition of it, monitor/uCondition.h), and the last Notify or
//    NotifyAll: who made it, where, on which condition, whom it woke;
//  - the last take and the last put: who made it, of which request, where,
//    and the notify its thread made after it (or none);
//  - the first fault, once there is one, and the run's schedule as it stood
//    then (read from the run's recording, when the run has one: Record);
//  - whether the registry has let go of the run (a quiet run's, SetGone).
// Look() reads them and says whether the run has stalled: every live thread
// waits while work is left, and has made its Wait (a thread the gate holds
// before its Wait is not waiting yet: the stall's last step is that Wait,
// made when the learner lets it). A fault is told by its cause, the call that made
// it, whose line TFault::Cause holds: a stalled thread waits for what is
// there, so the last take (for room) or put (for a request) either notified
// nobody, or its Notify woke another thread; a take or put past its limit
// was woken by a notify and went on from an `if` that did not look again. It is exact whenever it is called: a thread that
// is listed can only leave the list through a Notify, which a thread outside
// the list must make, so once every live thread is listed none will move again.
//
// Threads: every member may be called from any thread; Look takes the gate's
// lock inside this one (the gate never calls in under its own). Changes wake the
// waiters of ServingWait.h (in a chooser's run, only those its waiter looks at). Raises std::bad_alloc only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "observe/Schedule.h"
#include "platform/Strings.h"
#include "platform/Thread.h"

namespace uExperiments {

using Platform::String;

enum class TFaultKind : std::uint8_t { None, Stalled, TakenFromEmpty, PutIntoFull };

struct TFault {
    TFaultKind Kind = TFaultKind::None;
    std::string Line;  // in the learner's words, UTF-8 (empty: none)
    std::uint32_t Cause = 0;  // the line of the call that caused it, which Line names (0: none found)
    friend bool operator==(const TFault&, const TFault&) = default;
};

// What a waiting thread waits for.
enum class TWaitsFor : std::uint8_t { Room, Request };

class TRunState {
public:
    // `object`: "ring" or "queue"; `capacity` 0: no limit; `toPut`: all the
    // requests the clients will put; `threads`: how many the run will make.
    TRunState(String object, std::int32_t capacity, std::int32_t toPut, std::int32_t threads);

    // --- by the run's threads ----------------------------------------------
    // The calling thread's body begins (false: the run is ending, it must not run).
    bool Begin(Platform::TThread& thread);
    // Its body has ended (every way out).
    void Finish(Platform::TThread& thread);
    // Under the monitor: `name` put request `label` in / took it out, at `line`.
    void Put(const String& name, const String& label, std::uint32_t line);
    void Took(const String& name, const String& label, std::uint32_t line);
    // Under the monitor, around a Wait at `line`: listed / woken or withdrawn.
    // `condition`: the named condition waited on (empty: the object's own wait set).
    void Waits(const String& name, TWaitsFor what, std::uint32_t line, const String& condition = {});
    void Unlisted(const String& name);
    // Under the monitor, before the call itself: a Notify (`all` false) or
    // NotifyAll at `line` by `name` on `condition` (empty: the object's own
    // wait set); it wakes the oldest waiter of that condition, or all of them.
    void Notifies(const String& name, bool all, std::uint32_t line, const String& condition = {});
    // A take from empty or a put into full by `name` at `line` was caught
    // before it touched a slot: the first fault is kept, worded, and every
    // thread of the run is asked to end.
    void Faulted(TFaultKind kind, const String& name, std::uint32_t line);

    // --- by whoever started the run -----------------------------------------
    // Every live thread waits and work is left: the stall, worded (and kept
    // as the run's fault). Kind None otherwise.
    TFault Look();
    // Every live thread waits and no work is left: done, parked as designed.
    bool Parked();
    // Ends the run: every live thread is terminated, and threads not begun yet never run.
    void End();
    // A fault has been kept.
    TFault Fault();
    // Threads not ended yet.
    std::int32_t Live();
    // A chooser's run (gate/Gate.h), said before its threads start: it is
    // looked at only when the gate finds it stuck, so a thread that lists
    // itself waiting, or ends before the last, wakes nobody. `letGo` (may be empty) lets
    // the run go from the gate: a fault caught calls it before ending the
    // threads, so no choice is made once the run has faulted (the threads
    // its termination sets moving go freely).
    void SetChosen(std::function<void()> letGo);
    // The gate found that nothing of the run can move (a chooser's run).
    void SetStuck() noexcept;
    bool Stuck() const noexcept { return FStuck.load(std::memory_order_acquire); }
    // The run's recording, set before its threads start: the first fault
    // kept reads it (a take or put as it is caught, on the faulting thread; a
    // stall as Look finds it).
    void Record(std::shared_ptr<uObservation::TRunSchedule> schedule);
    // The schedule as it stood when the first fault was kept (empty: no fault yet, or no recording).
    uObservation::TScheduleData AtFault();
    // The registry has let go of the run (a quiet run: observe/Registry.h).
    void SetGone() noexcept;
    bool Gone() const noexcept { return FGone.load(std::memory_order_acquire); }
    // Requests in the object now, its capacity and its word, as the fault lines say them.
    std::string FillLocked() const;

private:
    bool AllWaitLocked() const;
    bool WorkLeftLocked() const;
    bool HeldBeforeWaitLocked() const;      // a thread listed is held at the gate before its Wait
    bool ThereLocked(TWaitsFor what) const;  // what a thread waiting for `what` waits for is there now
    TFault StallLocked() const;
    // A stall's cause on named conditions, as a sentence after its line (empty: none to say).
    std::string ConditionCauseLocked() const;
    void KeepScheduleLocked();  // the first fault's schedule, read as it is kept

    const String FObject;
    const std::int32_t FCapacity;
    std::atomic<bool> FStuck{false};
    std::atomic<bool> FChosen{false};
    std::function<void()> FLetGo;  // set before the threads start, then only read
    std::atomic<bool> FGone{false};

    mutable std::mutex FLock;
    std::int32_t FLive;                           // guarded by FLock: made and not ended
    bool FEnding = false;                         // guarded by FLock
    std::vector<Platform::TThread*> FThreads;     // guarded by FLock: bodies begun and not ended
    std::int32_t FToPut;                          // guarded by FLock
    std::int32_t FIn = 0;                         // guarded by FLock: requests in the object
    struct TWaiter {
        String Name;
        TWaitsFor What;
        String Condition;  // empty: the object's own wait set
        std::uint32_t Line = 0;
        std::uint32_t RecordId = 0;  // its thread's record id (observe/Recording.h)
    };
    std::deque<TWaiter> FWaiting;                 // guarded by FLock, oldest first: the monitor's list
    struct TNotify {
        String Name;
        bool All = false;
        std::uint32_t Line = 0;
        std::vector<String> Woke;
        String Condition;
    };
    std::vector<String> FNotifiedConditions;      // guarded by FLock: named conditions notified at least once
    bool FNotified = false;                       // guarded by FLock
    TNotify FLast;                                // guarded by FLock
    // A take or a put, and the notify its thread made after it, before it
    // left the monitor (Notified false: none).
    struct TChange {
        String Name, Label;
        std::uint32_t Line = 0;
        bool Notified = false;
        TNotify Notify;
    };
    // guarded by FLock: the last change that makes room / a request there
    // (indexed by the TWaitsFor it serves); FLatest, the one made last.
    TChange FChanges[2];
    TChange* FLatest = nullptr;
    struct TWoken {
        String Name, By;
        bool All = false;
        std::uint32_t NotifyLine = 0;  // the waker's notify
        std::uint32_t WaitLine = 0;    // the Wait it woke the thread from
    };
    std::vector<TWoken> FWokenBy;                 // guarded by FLock: each thread's last waker
    TFault FFault;                                // guarded by FLock
    std::shared_ptr<uObservation::TRunSchedule> FSchedule;  // guarded by FLock
    uObservation::TScheduleData FAtFault;         // guarded by FLock
};

}  // namespace uExperiments
