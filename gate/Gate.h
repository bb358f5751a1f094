// Gate: where a scenario thread may be held before each of its calls (see
// observe/Schedule.h for what a call is), so that while time is paused
// nothing moves unless the learner lets it, and so that a run can follow a
// recorded schedule one call at a time.
//
// Every thread of a run is a participant. Before each call it passes the gate:
//  - at real pace, in a run that follows no schedule, it passes at once (one
//    relaxed load on the way in: the gate is off);
//  - while time is paused, it holds there, untimed, until a step lets it make
//    that one call;
//  - in a run that follows a schedule, it holds until the schedule says its
//    call is next, and only one participant moves at a time.
// A participant is moving from the moment the gate lets it go until it
// settles: held before its next call, blocked (in Wait, on a held monitor),
// in a pause, or ended. The gate chooses the next participant only when the
// one it let go has settled, so calls are made one at a time and each step's
// effects are known. (At real pace in a run that follows a schedule, a line
// queued for the main thread counts as settled, see Delivering, and a thread
// that arrives with its call due goes on without handing over.) Whoever lets
// a participant go wakes it once the gate's lock is released, and it leaves
// its hold without taking the lock again. While paused it also waits for the threads that a step
// set moving (woken by a Notify, out of a pause the clock ended, just made).
//
// Steps (the learner's): StepInto lets one participant make one call (the
// selected one, and only it: a selected one that cannot move moves nothing,
// and the step says why; with none selected, the one held longest that can
// move, and the step names it); StepOver lets
// them go one call at a time, the gate choosing and recording the order,
// until none that is held can move. Neither waits: the steps happen on the
// participants' threads, and each step made while paused is told (TStep),
// newest last, and announced through the OnStep callback.
//
// A call that can move: Enter and Reenter only when the monitor is free or
// the thread's own; in a following run, only the call the schedule has next
// for it (and once every thread of the run has reached its limit, the run
// holds as if paused: OnReached asks for time to pause). A following run
// whose thread arrives with a call other than the one its schedule has next
// for it cannot follow it: the gate stops it there, terminates each of its
// threads (none holds again, nor pauses, so none stays for good), keeps where
// (TDeparture, gate/Follower.h) and announces it through OnCannotFollow.
//
// Quiet runs (observe/Registry.h: a search's, whose records are quiet) are
// not the learner's: a chooser's quiet run goes on while time is paused, and
// no step picks or waits for its threads.
//
// Termination: a held thread's TThread::Terminate ends its hold at once; the
// call then raises as it would.
//
// The recording (observe/) reaches the gate only through its hook
// (observe/GateHook.h): the process gate installs itself there as it is
// made, at start-up. A participant's standing moves only as kMoves allows.
//
// Threads: every member may be called from any thread. One lock guards the
// gate; it is taken inside the run clock's lock, never the other way round.
// Callbacks are called with the lock held: they may only signal (post to
// another thread, notify a condition). Raises std::bad_alloc only, and
// EAssertionFailed for a move of a participant that kMoves does not allow (a
// fault of the gate's, or of a caller that settles out of turn).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <vector>

#include "gate/Follower.h"
#include "gate/WakeList.h"
#include "observe/GateHook.h"
#include "observe/Recording.h"
#include "observe/Schedule.h"

namespace uObservation {

// One step told: a call one thread made, and what came of it.
struct TStep {
    std::uint64_t Number = 0;         // 1, 2, ... over the program's life
    std::int32_t Run = 0;             // the run's number (0: in no run)
    String RunTitle;
    std::uint32_t ThreadId = 0;
    String Thread;                    // as shown (no leading tabs)
    std::uint32_t Index = 0;          // the thread's place among its run's, in the order made
    TCall Call = TCall::Enter;
    String ObjectKind;                // "channel", "queue" (empty: none)
    String Condition;                 // Wait, Notify, NotifyAll on a named condition: its name (empty: none)
    TPlace Place{};
    std::int64_t PauseNs = -1;        // Pause: its length
    std::vector<String> Woke;         // Notify, NotifyAll: whom it woke, in order
    String Took, Put, Logged;         // a request taken from / put into the object; the line sent (as sent)
    std::vector<std::uint32_t> CountsAfter;  // calls made by each thread of its run once the step was over
    // Each thread of its run in a pause once the step was over: the run time
    // that pause had left, in µs (-1: not in a pause). Going back to the step
    // holds each such pause with that much left.
    std::vector<std::int64_t> PausesLeftAfter;
    // A replay's run leaves its recording with this step (a call the
    // recording does not have next): the step's number in its run, 1-based (0: it does not).
    std::uint32_t LeavesRecordingAt = 0;
};

// A participant's standing at the gate.
enum class TStanding : std::uint8_t { Moving, Held, Blocked, InPause, Ended };

// What a step into set moving, or why it set nothing moving: the learner is
// told either way (present/StepWords.h words it).
struct TStepInto {
    enum class TKind : std::uint8_t {
        Moves,     // Thread moves (empty: the gate will choose once the last step has settled)
        Waiting,   // the selected Thread waits in Wait (Call) at Place: only a notify moves it
        Entering,  // the selected Thread is held or blocked entering Object, which Holder holds
        Ended,     // the selected thread has ended (Thread empty when the gate no longer knows it)
        Nothing,   // none selected, and no thread can move
    };
    TKind Kind = TKind::Nothing;
    bool Chosen = false;      // Moves: the gate chose it (none was selected)
    bool PauseEnded = false;  // Moves, chosen: none could move, so its pause (due soonest) was ended (uSteps)
    std::uint32_t ThreadId = 0;
    String Thread;
    TCall Call = TCall::Enter;
    String Object, Holder;
    TPlace Place{};
    bool Moved() const noexcept { return Kind == TKind::Moves; }
};

// Who moves a participant from one standing to another.
enum class TMover : std::uint8_t {
    Self,       // its own thread: arriving at a hold, settling, moving again
    Gate,       // the gate letting a held one go: a step, the schedule's or a
                // chooser's turn, time running again, its run released
    Waker,      // another thread's Notify or NotifyAll, ending its wait
    Clock,      // the run clock, ending its pause for a step of the learner's
    Terminate,  // its own thread, out of a hold that TThread::Terminate ended
    Leave,      // its end: on its thread, or for one that never started
};

// Every move a participant may make; any other raises EAssertionFailed,
// naming it (CheckMove). A participant joins Moving; Ended is final.
struct TMove {
    TStanding From, To;
    TMover By;
};
inline constexpr TMove kMoves[] = {
    {TStanding::Moving, TStanding::Held, TMover::Self},          // arrives before a call
    {TStanding::Moving, TStanding::Blocked, TMover::Self},       // waits, or enters a monitor another holds
    {TStanding::Moving, TStanding::InPause, TMover::Self},       // begins a pause
    {TStanding::Moving, TStanding::Moving, TMover::Self},        // moves again, already woken by another
    {TStanding::Blocked, TStanding::Moving, TMover::Self},       // its wait or entry is over (or ended before it settled)
    {TStanding::InPause, TStanding::Moving, TMover::Self},       // its pause is over (or ended before it settled)
    {TStanding::Held, TStanding::Moving, TMover::Gate},          // let go
    {TStanding::Blocked, TStanding::Moving, TMover::Waker},      // woken from its wait
    {TStanding::InPause, TStanding::Moving, TMover::Clock},      // a step ended its pause
    {TStanding::Held, TStanding::Moving, TMover::Terminate},     // leaves its hold to raise
    {TStanding::Moving, TStanding::Ended, TMover::Leave},        // ends (a thread never held ends so too)
    {TStanding::Blocked, TStanding::Ended, TMover::Leave},       // ends, its wait given up
    {TStanding::InPause, TStanding::Ended, TMover::Leave},       // ends in a pause
};

constexpr bool Allowed(TStanding from, TStanding to, TMover by) noexcept {
    for (const TMove& move : kMoves)
        if (move.From == from && move.To == to && move.By == by) return true;
    return false;
}

// Raises EAssertionFailed naming the move ("Held to Ended by Leave") unless
// kMoves allows it.
void CheckMove(TStanding from, TStanding to, TMover by);

struct TParticipant;

class TGate final : public TGateHook {
public:
    static TGate& Process();
    TGate();
    ~TGate();
    TGate(const TGate&) = delete;
    TGate& operator=(const TGate&) = delete;

    // --- participants and runs (by the registry, through the hook) ------------
    // `record`'s thread joins, as thread `index` of `run` (may be null: in no run).
    void Join(TThreadRecord& record, std::shared_ptr<TRunSchedule> run, std::uint32_t index, std::int32_t runNumber,
              const String& runTitle) override;
    // Its thread has ended (called on that thread, or for one that never started).
    void Leave(TThreadRecord& record) noexcept override;
    // A run begins on the calling thread: a replay pending there (TReplayScope) takes it.
    void RunBegins(const std::shared_ptr<TRunSchedule>& run, std::int32_t number, String& title) override;

    // --- the run clock's side -----------------------------------------------
    void SetPaused(bool paused);
    bool Paused() const noexcept { return FPaused.load(std::memory_order_acquire); }
    // The clock ended `record`'s pause by a step: it moves on.
    void LeftPause(TThreadRecord& record);

    // --- the learner's side -------------------------------------------------
    // One call by one participant: `selected` (a thread id, 0 for none) if it
    // can move (held, or on its way to a hold), and no other; with none
    // selected, the one held longest that can. Changes nothing when the
    // selected one cannot move, or none can (and none is on its way to a
    // hold): the outcome says which, and why.
    TStepInto StepInto(std::uint32_t selected);
    // After the clock ended a pause: participants move one call at a time
    // until none held can move.
    void StepOver();
    // What the thread `id` is doing at the gate (Moving for one not known).
    TStanding StandingOf(std::uint32_t id);
    // Whether a step is under way (a participant moving, or threads a step
    // set moving still on their way to the gate).
    bool Stepping();
    // No participant is moving: each is held, blocked, in a pause or ended
    // (while time is paused, nothing will move until a step).
    bool Quiet();

    // Told steps: the newest number (0: none yet) and those after `number`
    // still kept (the last kKeptSteps), oldest first.
    static constexpr std::size_t kKeptSteps = 1000;
    std::uint64_t LastStep();
    std::vector<TStep> StepsAfter(std::uint64_t number);

    void SetOnStep(std::function<void()> callback);
    void SetOnReached(std::function<void()> callback);
    void SetOnCannotFollow(std::function<void()> callback);
    // Where runs stopped because they could not follow their schedule, oldest
    // first: those after the first `seen` ever (of the last kKeptSteps kept);
    // `seen` becomes how many there have been.
    std::vector<TDeparture> DeparturesAfter(std::uint64_t& seen);

    // --- following a schedule -----------------------------------------------
    // The run `run` follows `follower` from its first call. With a limit, once
    // every thread has reached it the gate holds the run as paused and calls
    // OnReached (time should pause; until it does, only that run holds).
    void Follow(const std::shared_ptr<TRunSchedule>& run, std::int32_t runNumber, TFollower follower);
    // Whether run `runNumber` still follows a schedule (or a chooser).
    bool Following(std::int32_t runNumber);

    // --- runs whose order a chooser decides (a search for a failing schedule) -
    // A thread that could make its next call now: its place among its run's
    // threads and the call.
    struct TCandidate {
        std::uint32_t Index = 0;
        TCall Call = TCall::Enter;
    };
    // Picks one of `candidates` (never empty; by thread index), returning its
    // position. Called under the gate's lock: it must only compute.
    using TChooser = std::function<std::size_t(const std::vector<TCandidate>& candidates)>;
    // The run `run` moves one call at a time from its first call, at real pace
    // too, and `chooser` picks each next call once none of the run's threads
    // is moving or in a pause (so the same choices give the same run; its
    // pauses are best cut to zero). When none can move then (every thread
    // waiting, blocked or ended) `onStuck` is called once (under the lock: it
    // may only signal), and again only after something moved. Set before any
    // of its threads is made (TReplayScope). With `tell`, each of its steps
    // is told (TStep, OnStep) as a step made while paused is.
    void Choose(const std::shared_ptr<TRunSchedule>& run, std::int32_t runNumber, TChooser chooser,
                std::function<void()> onStuck, bool tell = false);
    // The run goes on freely from here (its held threads are let go).
    void Release(std::int32_t runNumber);
    // Run `runNumber`'s start has returned: all its threads are made. A
    // chooser picks only from then on, so its first choice sees them all.
    void Started(std::int32_t runNumber) override;
    // The ids of run `runNumber`'s threads still at the gate, in the order made.
    std::vector<std::uint32_t> Participants(std::int32_t runNumber);
    // The thread of run `runNumber` that a step into would pick among its
    // own: the one held longest that can move now (0: none can).
    std::uint32_t NextOf(std::int32_t runNumber);

    // --- hooks (slow paths; see Recording's fast ones) ----------------------
    // Before a call: may hold. Returns, for a Pause call that a schedule
    // decides, its recorded length in ns; -1 otherwise.
    // `condition`: Wait, Notify, NotifyAll's (TCallEntry::Condition).
    std::int64_t Before(TCall call, const TObjectRecord* object, const std::source_location& where,
                        std::uint8_t condition = 0);
    // The calling participant blocks / pauses / moves again.
    void Settle(TStanding standing);
    // The calling participant has queued a line for the main thread and
    // waits until it is taken (Platform::Synchronize). At real pace, in a run
    // that follows a schedule, its step is over: the next call may go while
    // the line is delivered (lines are served in the order queued, which is
    // the schedule's). It still counts as moving until it holds again, so a
    // step made while paused, a chooser and Quiet wait for it as before.
    void Delivering();
    // `waiter` was woken by the calling thread.
    void Woke(TThreadRecord& waiter) override;
    // What the moving participant's step did to its object, or sent.
    void Took(const String& label) override;
    void Put(const String& label) override;
    void Logged(const String& line) override;

private:
    enum class TMode : std::uint8_t { None, Single, Chain };

    TParticipant* ChooseLocked(std::uint32_t selected, bool fork);
    TParticipant* SelectedLocked(std::uint32_t selected) const;  // the learner's (not quiet), or null
    TStepInto WhyNotLocked(const TParticipant& p) const;         // why `p` cannot move now
    bool CanMoveLocked(const TParticipant& p, bool fork) const;
    bool ArrivingLocked() const;     // some participant a step set moving has not settled yet
    void ReleaseLocked(TParticipant& p, bool told);
    // Lets the next participant go, if none is moving, by whichever policy
    // applies; `arrived`: the caller, just held.
    void ScheduleLocked(TParticipant* arrived = nullptr);
    // The policies, in the order they are asked; each true when it let one go.
    bool FollowScheduleLocked(TParticipant* arrived);  // runs following a recorded schedule
    bool StepForLearnerLocked();                       // the learner's step into or over, while paused
    bool PickForChooserLocked();                       // runs whose order a chooser decides
    void SettledLocked(TParticipant& p);
    void TellLocked(TParticipant& p);
    struct TFollowing;
    // `p`, of `f`, arrived with `call`, which is not the one recorded next.
    void StopLocked(TFollowing& f, TParticipant& p, TCall call);
    void UpdateOnLocked();
    void UnholdLocked(TParticipant& p);
    TFollowing* FollowingOfLocked(const TParticipant& p) const;
    bool FollowingLocked(const TRunSchedule& run) const;

    class TLocked;

    mutable std::mutex FLock;
    std::atomic<bool> FPaused{false};
    std::vector<TParticipant*> FAll;      // guarded by FLock
    TParticipant* FMoving = nullptr;      // guarded by FLock: the one let go, until it settles
    bool FMovingTold = false;             // guarded by FLock: its step is told
    TMode FMode = TMode::None;            // guarded by FLock
    std::uint32_t FSelected = 0;          // guarded by FLock: StepInto's choice, until made
    std::uint64_t FArrivals = 0;          // guarded by FLock: order of arrival at holds
    std::uint64_t FStepNumber = 0;        // guarded by FLock
    std::deque<TStep> FSteps;             // guarded by FLock
    std::function<void()> FOnStep;        // guarded by FLock
    std::function<void()> FOnReached;     // guarded by FLock
    std::function<void()> FOnCannotFollow;  // guarded by FLock
    std::deque<TDeparture> FDepartures;     // guarded by FLock: the last kKeptSteps
    std::uint64_t FDeparted = 0;            // guarded by FLock: how many there have been
    std::vector<std::unique_ptr<TFollowing>> FFollowing;  // guarded by FLock
    // Guarded by FLock: the futex words of participants let go while asleep,
    // woken as the lock is released (TLocked).
    TWakeList FWakes;
};

// Before each call of a scenario thread: free when the gate is off.
inline std::int64_t BeforeCall(TCall call, const TObjectRecord* object, const std::source_location& where,
                               std::uint8_t condition = 0) {
    if (!Detail::gGateOn.load(std::memory_order_relaxed)) [[likely]]
        return -1;
    return TGate::Process().Before(call, object, where, condition);
}

// The calling thread blocks, begins a pause, or moves again (a store, and the
// gate's lock only while it is on): a wait begun at real pace must count as
// settled once time stops.
inline void SettleCalling(TStanding standing) { TGate::Process().Settle(standing); }

// The calling thread has queued its line and waits for the main thread to
// take it (a Platform::Synchronize queued hook): free when the gate is off.
inline void DeliveringCalling() noexcept {
    if (Detail::gGateOn.load(std::memory_order_relaxed)) [[unlikely]]
        TGate::Process().Delivering();
}

// The calling thread records a monitor call it has just made (under the
// monitor's mutex): it takes the object's next number.
inline void RecordCall(TCall call, TObjectRecord& object, std::uint8_t condition = 0) {
    TThreadRecord& self = CurrentThreadRecord();
    if (self.Calls() != nullptr) [[likely]]
        RecordCallOf(self, object, call, condition);
}

}  // namespace uObservation
