#include "gate/Gate.h"

#include <algorithm>
#include <optional>
#include <string>

#include "gate/ReplayScope.h"
#include "platform/Assert.h"
#include "platform/Futex.h"
#include "platform/Thread.h"

namespace uObservation {

// A thread of a run, as the gate keeps it. Its standing is written by its
// thread (settling) and, under the gate's lock, by whoever sets it moving,
// always through Move; the rest is guarded by the gate's lock.
struct TParticipant final : Platform::TThread::TWake {
    TThreadRecord* Record = nullptr;
    std::shared_ptr<TRunSchedule> Run;
    std::uint32_t Index = 0;
    std::int32_t RunNumber = 0;
    String RunTitle;
    // Its thread, from its first call at the gate on (guarded by the gate's
    // lock): alive while it is a participant, since it leaves (Leave) before
    // its object goes. What a run that cannot follow its schedule terminates.
    Platform::TThread* Thread = nullptr;

    std::atomic<TStanding> Standing{TStanding::Moving};
    // Held: the call it waits to make, its place, and when it arrived.
    TCall Call = TCall::Enter;
    const TObjectRecord* Object = nullptr;
    std::uint8_t Condition = 0;
    std::source_location Where;
    std::uint64_t Arrival = 0;
    // A step ended its pause (or a Notify its wait) before it had settled
    // there: set under the gate's lock, cleared by its thread as it moves on.
    std::atomic<bool> EndedEarly{false};
    // What its current step did, for the telling.
    TStep Effects;
    std::int64_t PauseNs = -1;  // set when it is let go for a recorded pause

    // A held thread sleeps on this word; letting it go (or Terminate) bumps
    // it, and calls the kernel only when the thread has said it is asleep
    // there (Asleep), so letting go a thread that is still on its way to the
    // word costs no system call.
    std::atomic<std::uint32_t> Word{0};
    std::atomic<bool> Asleep{false};
    // It may go: written under the gate's lock, read by its thread without it
    // (a thread let go leaves its hold without taking the lock again).
    std::atomic<bool> Let{false};
    // Let go by the gate and not settled yet (FMoving): read without the lock
    // by a thread passing freely, to know it must report its arrival.
    std::atomic<bool> Stepping{false};

    // Bumps the word; whether the sleeper must be woken by the kernel. The
    // sleeper says Asleep before the kernel reads the word, so either it is
    // seen here or the kernel finds the word bumped and does not sleep.
    bool Bump() noexcept {
        Word.fetch_add(1, std::memory_order_seq_cst);
        return Asleep.load(std::memory_order_seq_cst);
    }
    void Wake() noexcept override {
        if (Bump()) Platform::Futex::WakeAll(Word);
    }
};

namespace {

const char16_t* NameOf(TStanding standing) {
    switch (standing) {
        case TStanding::Moving: return u"Moving";
        case TStanding::Held: return u"Held";
        case TStanding::Blocked: return u"Blocked";
        case TStanding::InPause: return u"InPause";
        case TStanding::Ended: return u"Ended";
    }
    return u"?";
}

const char16_t* NameOf(TMover mover) {
    switch (mover) {
        case TMover::Self: return u"Self";
        case TMover::Gate: return u"Gate";
        case TMover::Waker: return u"Waker";
        case TMover::Clock: return u"Clock";
        case TMover::Terminate: return u"Terminate";
        case TMover::Leave: return u"Leave";
    }
    return u"?";
}

// The one way a participant's standing changes, each move checked against
// kMoves before it is made. Without `from`, from whatever it stands at (its
// own thread settles without the lock while others may move it under it);
// with `from`, only when it stands there: whether it moved.
bool Move(TParticipant& p, TStanding to, TMover by, std::optional<TStanding> from = std::nullopt) {
    TStanding was = from.value_or(p.Standing.load(std::memory_order_seq_cst));
    for (;;) {
        if (from && was != *from) return false;
        CheckMove(was, to, by);
        if (p.Standing.compare_exchange_weak(was, to, std::memory_order_seq_cst)) return true;
    }
}

}  // namespace

void CheckMove(TStanding from, TStanding to, TMover by) {
    if (Allowed(from, to, by)) [[likely]]
        return;
    const std::u16string message = std::u16string(u"the gate moved a participant from ") + NameOf(from) + u" to " +
                                   NameOf(to) + u" by " + NameOf(by) + u", which its table of moves does not allow";
    Platform::AssertionFailed(message, std::source_location::current());
}

// A run that moves one call at a time: following a recorded schedule, or in
// the order a chooser picks.
struct TGate::TFollowing {
    TFollowing(std::shared_ptr<TRunSchedule> run, std::int32_t number, TFollower follower)
        : Run(std::move(run)), Number(number), Follower(std::move(follower)) {}
    std::shared_ptr<TRunSchedule> Run;
    std::int32_t Number = 0;
    TFollower Follower;
    bool Reached = false;  // every thread at its limit: held as if paused
    TChooser Chooser;      // when set, no schedule: the chooser decides
    std::function<void()> OnStuck;
    bool Stuck = false;    // OnStuck called, nothing moved since
    bool Started = false;  // its start has returned: every thread of it is made
    bool Tell = false;     // its steps are told
    // Its code left its schedule (a call other than the one recorded): its
    // threads are terminated, none holds again, and it goes once they have left.
    bool Stopped = false;
    std::vector<TParticipant*> Members;  // its threads at the gate, as they join
};

// The gate's lock, held for one member's work. The threads that work let go
// are woken once the lock is released: woken under it, a thread on another
// processor would find the lock still held by its waker and sleep again at
// once, two hand-overs for one.
class TGate::TLocked {
public:
    explicit TLocked(TGate& gate) : FGate(gate), FGuard(gate.FLock) {}
    ~TLocked() { Unlock(); }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;

    void Lock() { FGuard.lock(); }
    void Unlock() noexcept {
        if (FGuard.owns_lock()) FGate.FWakes.WakeAfterUnlocking(FGuard);
    }

private:
    TGate& FGate;
    std::unique_lock<std::mutex> FGuard;
};

TGate& TGate::Process() {
    // Never destroyed: threads may pass it at exit. The recording hears of it
    // from its making on.
    static TGate* gate = [] {
        auto* made = new TGate;
        InstallGateHook(*made);
        return made;
    }();
    return *gate;
}

namespace {
// Made at start-up, before any run begins, so every run's threads join it.
[[maybe_unused]] const TGate& gMadeAtStart = TGate::Process();
}  // namespace

TGate::TGate() = default;
TGate::~TGate() = default;

void TGate::UpdateOnLocked() {
    const bool on = FPaused.load(std::memory_order_relaxed) || !FFollowing.empty();
    Detail::gGateOn.store(on, std::memory_order_seq_cst);
}

void TGate::Join(TThreadRecord& record, std::shared_ptr<TRunSchedule> run, std::uint32_t index, std::int32_t runNumber,
                 const String& runTitle) {
    auto* p = new TParticipant;
    p->Record = &record;
    p->Run = std::move(run);
    p->Index = index;
    p->RunNumber = runNumber;
    p->RunTitle = runTitle;
    TLocked guard(*this);
    FAll.push_back(p);
    for (const auto& f : FFollowing)
        if (p->Run && f->Run == p->Run) f->Members.push_back(p);
    record.SetParticipant(p);
}

void TGate::Leave(TThreadRecord& record) noexcept {
    TParticipant* p = record.Participant();
    if (p == nullptr) return;
    {
        TLocked guard(*this);
        Move(*p, TStanding::Ended, TMover::Leave);
        std::erase(FAll, p);
        for (const auto& f : FFollowing) std::erase(f->Members, p);
        record.SetParticipant(nullptr);
        if (FMoving == p) SettledLocked(*p);
        ScheduleLocked();
    }
    delete p;
}

void TGate::RunBegins(const std::shared_ptr<TRunSchedule>& run, std::int32_t number, String& title) {
    TReplayScope::Adopt(*this, run, number, title);
}

void TGate::SetPaused(bool paused) {
    TLocked guard(*this);
    if (FPaused.load(std::memory_order_relaxed) == paused) return;
    FPaused.store(paused, std::memory_order_release);
    UpdateOnLocked();
    if (paused) {
        // Runs that stopped at their limit now hold as every run does.
        for (const auto& f : FFollowing)
            if (f->Reached) {
                f->Reached = false;
                f->Follower.DropLimit();
            }
        return;
    }
    FMode = TMode::None;
    // A step under way in a run that follows no schedule finishes freely.
    if (FMoving != nullptr && !FollowingOfLocked(*FMoving)) {
        FMoving->Stepping.store(false, std::memory_order_release);
        FMoving = nullptr;
    }
    // Time runs again: every held participant of a run that follows no
    // schedule goes on freely.
    for (TParticipant* p : FAll)
        if (p->Standing.load(std::memory_order_relaxed) == TStanding::Held && !(p->Run && FollowingLocked(*p->Run)))
            UnholdLocked(*p);
    ScheduleLocked();
}

bool TGate::FollowingLocked(const TRunSchedule& run) const {
    return std::any_of(FFollowing.begin(), FFollowing.end(), [&](const auto& f) { return f->Run.get() == &run; });
}

void TGate::LeftPause(TThreadRecord& record) {
    TLocked guard(*this);
    TParticipant* p = record.Participant();
    if (p == nullptr) return;
    if (!Move(*p, TStanding::Moving, TMover::Clock, TStanding::InPause)) p->EndedEarly.store(true, std::memory_order_relaxed);
}

void TGate::UnholdLocked(TParticipant& p) {
    Move(p, TStanding::Moving, TMover::Gate);
    p.Let.store(true, std::memory_order_seq_cst);
    if (p.Bump()) FWakes.Add(p.Word);  // asleep: woken once the lock is released
}

TGate::TFollowing* TGate::FollowingOfLocked(const TParticipant& p) const {
    if (!p.Run) return nullptr;
    for (const auto& f : FFollowing)
        if (f->Run == p.Run) return f.get();
    return nullptr;
}

bool TGate::CanMoveLocked(const TParticipant& p, bool fork) const {
    if (p.Standing.load(std::memory_order_relaxed) != TStanding::Held) return false;
    if ((p.Call == TCall::Enter || p.Call == TCall::Reenter) && p.Object != nullptr) {
        const std::uint32_t holder = p.Object->HolderId();
        if (holder != 0 && holder != p.Record->Id()) return false;
    }
    if (const TFollowing* f = FollowingOfLocked(p); f != nullptr && !f->Chooser) {
        if (f->Stopped) return false;  // terminated: it leaves its hold by itself
        if (f->Reached && !FPaused.load(std::memory_order_relaxed)) return false;
        const TFollower::TVerdict verdict = f->Follower.Check(p.Index, p.Call, p.Condition);
        if (verdict == TFollower::TVerdict::Now) return true;
        // (Diverged never stands here: such a call stops its run as it arrives, see Before.)
        return fork && FPaused.load(std::memory_order_relaxed);
    }
    return true;
}

bool TGate::ArrivingLocked() const {
    for (const TParticipant* p : FAll)
        if (p->Standing.load(std::memory_order_seq_cst) == TStanding::Moving && !p->Record->Quiet()) return true;
    return false;
}

TParticipant* TGate::ChooseLocked(std::uint32_t selected, bool fork) {
    const bool paused = FPaused.load(std::memory_order_relaxed);
    if (selected != 0 && paused) {
        // The learner's choice is that thread or none: another moved in its
        // place would be a choice made without a word.
        TParticipant* p = SelectedLocked(selected);
        return p != nullptr && CanMoveLocked(*p, fork) ? p : nullptr;
    } else if (selected != 0) {
        for (TParticipant* p : FAll)
            if (p->Record->Id() == selected && !p->Record->Quiet() && FollowingOfLocked(*p) && CanMoveLocked(*p, fork))
                return p;
    }
    TParticipant* best = nullptr;
    const auto consider = [&](TParticipant* p) {
        if (CanMoveLocked(*p, false) && (best == nullptr || p->Arrival < best->Arrival)) best = p;
    };
    if (paused) {
        for (TParticipant* p : FAll)
            if (!p->Record->Quiet()) consider(p);  // a quiet run (a search's) is not the learner's to step
    } else {
        // At real pace only runs that follow a schedule are chosen for here
        // (a chooser's run is chosen for by its chooser): their threads alone,
        // however many others are parked at the gate.
        for (const auto& f : FFollowing)
            if (!f->Chooser)
                for (TParticipant* p : f->Members) consider(p);
    }
    return best;
}

void TGate::ReleaseLocked(TParticipant& p, bool told) {
    FMoving = &p;
    p.Stepping.store(true, std::memory_order_release);
    FMovingTold = told;
    p.Effects = TStep{};
    p.Effects.Call = p.Call;
    p.Effects.Place = PlaceOf(p.Where);
    // Its object now: by the time the step is told, p.Object is its next call's.
    if (p.Object != nullptr) p.Effects.ObjectKind = p.Object->Kind();
    if (p.Object != nullptr && p.Condition != 0) p.Effects.Condition = p.Object->ConditionName(p.Condition);
    p.PauseNs = -1;
    if (TFollowing* f = FollowingOfLocked(p); f != nullptr && f->Chooser) {
        f->Stuck = false;
    } else if (f != nullptr) {
        switch (f->Follower.Check(p.Index, p.Call, p.Condition)) {
            case TFollower::TVerdict::Now:
                // On the way to a step, pauses are cut to nothing (only the
                // order decides what the run does), but one a thread was in
                // at the step, which keeps the time it had left there.
                p.PauseNs = f->Follower.PauseOnTheWayNs(p.Index);
                f->Follower.Advance(p.Index);
                break;
            case TFollower::TVerdict::NotYet:
            case TFollower::TVerdict::Diverged:
            case TFollower::TVerdict::PastEnd:
                // A different choice (or a call the schedule does not have):
                // the run leaves its schedule here and goes on freely, and the step says so.
                p.Effects.LeavesRecordingAt = 1;
                for (const std::uint32_t made : f->Run->Counts()) p.Effects.LeavesRecordingAt += made;
                f->Run->SetFollowed(false);
                std::erase_if(FFollowing, [&](const auto& x) { return x.get() == f; });
                UpdateOnLocked();
                break;
        }
    }
    UnholdLocked(p);
}

void TGate::ScheduleLocked(TParticipant* arrived) {
    if (FMoving != nullptr) return;
    if (FollowScheduleLocked(arrived)) return;
    if (FPaused.load(std::memory_order_relaxed) && StepForLearnerLocked()) return;
    // Quiet runs (a search's, on a thread of its own) go on while time stands still.
    PickForChooserLocked();
}

// Runs that follow a recorded schedule: finished ones go free, one at its
// limit asks for time to stop; then the next call due in one of them goes.
bool TGate::FollowScheduleLocked(TParticipant* arrived) {
    const bool paused = FPaused.load(std::memory_order_relaxed);
    for (auto it = FFollowing.begin(); it != FFollowing.end();) {
        TFollowing& f = **it;
        if (f.Stopped) {
            // Stopped: it goes once every thread of it has left the gate.
            if (f.Started && f.Members.empty()) {
                f.Run->SetFollowed(false);
                it = FFollowing.erase(it);
            } else {
                ++it;
            }
            continue;
        }
        if (!f.Chooser && !f.Reached && f.Follower.AtLimit()) {
            // There: the run holds (as if paused until time is), and the rest
            // of its schedule is followed step by step at its recorded pace.
            f.Reached = true;
            if (paused) {
                f.Reached = false;
                f.Follower.DropLimit();
            }
            if (FOnReached) FOnReached();
        }
        if (!f.Chooser && !f.Follower.HasLimit() && f.Follower.Done()) {
            f.Run->SetFollowed(false);
            const std::vector<TParticipant*> members = std::move(f.Members);
            it = FFollowing.erase(it);
            if (!paused)
                for (TParticipant* p : members)
                    if (p->Standing.load(std::memory_order_relaxed) == TStanding::Held) UnholdLocked(*p);
            continue;
        }
        ++it;
    }
    UpdateOnLocked();

    if (paused) {
        // A replay on its way to a step ("replay to here") goes there even while
        // time stands still, its pauses cut to nothing.
        for (const auto& f : FFollowing) {
            if (f->Chooser || f->Stopped || !f->Follower.HasLimit()) continue;
            TParticipant* best = nullptr;
            for (TParticipant* p : f->Members)
                if (CanMoveLocked(*p, false) && (best == nullptr || p->Arrival < best->Arrival)) best = p;
            if (best != nullptr) {
                ReleaseLocked(*best, false);
                return true;
            }
        }
        return false;
    }
    // A thread of a followed run that has just arrived goes on at once when
    // its call is due now: no hand-over that the schedule does not ask for.
    if (arrived != nullptr && arrived->Standing.load(std::memory_order_relaxed) == TStanding::Held) {
        const TFollowing* f = FollowingOfLocked(*arrived);
        if (f != nullptr && !f->Chooser && CanMoveLocked(*arrived, false)) {
            ReleaseLocked(*arrived, false);
            return true;
        }
    }
    if (TParticipant* next = ChooseLocked(0, false)) {
        ReleaseLocked(*next, false);
        return true;
    }
    return false;
}

// The learner's step into (one call, the selected thread's if it can) or
// over (calls one at a time until none held can move), once what the last
// step set moving has settled.
bool TGate::StepForLearnerLocked() {
    if (FMode == TMode::None || ArrivingLocked()) return false;  // the step's consequences may still be on their way
    TParticipant* next = ChooseLocked(FMode == TMode::Single ? FSelected : 0, FMode == TMode::Single);
    if (next == nullptr) {
        FMode = TMode::None;
        return false;
    }
    if (FMode == TMode::Single) FMode = TMode::None;
    ReleaseLocked(*next, true);
    return true;
}

// Runs a chooser orders: once none of a run's threads moves or pauses (a
// pause ends by itself, so what can move then would depend on time), it picks.
bool TGate::PickForChooserLocked() {
    const bool paused = FPaused.load(std::memory_order_relaxed);
    for (const auto& f : FFollowing) {
        if (!f->Chooser || !f->Started) continue;
        if (paused && (f->Members.empty() || !f->Members.front()->Record->Quiet())) continue;
        std::vector<TParticipant*> of;
        bool moving = false;
        for (TParticipant* p : f->Members) {
            of.push_back(p);
            const TStanding standing = p->Standing.load(std::memory_order_seq_cst);
            moving = moving || standing == TStanding::Moving || standing == TStanding::InPause;
        }
        if (moving) continue;
        std::sort(of.begin(), of.end(), [](const auto* a, const auto* b) { return a->Index < b->Index; });
        std::vector<TParticipant*> can;
        std::vector<TCandidate> candidates;
        for (TParticipant* p : of)
            if (CanMoveLocked(*p, false)) {
                can.push_back(p);
                candidates.push_back({p->Index, p->Call});
            }
        if (candidates.empty()) {
            if (!f->Stuck && !of.empty()) {
                f->Stuck = true;
                if (f->OnStuck) f->OnStuck();
            }
            continue;
        }
        const std::size_t pick = f->Chooser(candidates);
        ReleaseLocked(*can[pick < can.size() ? pick : 0], f->Tell);
        return true;
    }
    return false;
}

void TGate::StopLocked(TFollowing& f, TParticipant& p, TCall call) {
    f.Stopped = true;
    TDeparture departure = f.Follower.DepartureOf(p.Index, call);
    departure.Run = f.Number;
    departure.Thread = p.Record->Name();
    FDepartures.push_back(std::move(departure));
    ++FDeparted;
    while (FDepartures.size() > kKeptSteps) FDepartures.pop_front();
    // Each is a participant, so its thread object lives (see TParticipant::Thread);
    // one not yet at the gate is terminated as it arrives (Before). A held one
    // leaves its hold, a blocked one is woken, one in a pause ends it as it would.
    for (TParticipant* member : f.Members)
        if (member->Thread != nullptr) member->Thread->Terminate();
    if (FOnCannotFollow) FOnCannotFollow();
}

void TGate::TellLocked(TParticipant& p) {
    TStep step = std::move(p.Effects);
    step.Number = ++FStepNumber;
    step.Run = p.RunNumber;
    step.RunTitle = p.RunTitle;
    step.ThreadId = p.Record->Id();
    step.Thread = p.Record->Name();
    step.Index = p.Index;
    if (p.Run) {
        step.CountsAfter = p.Run->Counts();
        step.PausesLeftAfter.assign(step.CountsAfter.size(), -1);
        for (const TParticipant* q : FAll)
            if (q->Run == p.Run && q->Index < step.PausesLeftAfter.size() &&
                q->Standing.load(std::memory_order_relaxed) == TStanding::InPause)
                step.PausesLeftAfter[q->Index] = q->Record->PauseLeftUs();
    }
    if (step.Call == TCall::Pause)
        if (const TCallLog* log = p.Record->Calls(); log != nullptr && log->Count() > 0) step.PauseNs = log->Last().Value;
    FSteps.push_back(std::move(step));
    while (FSteps.size() > kKeptSteps) FSteps.pop_front();
    if (FOnStep) FOnStep();
}

void TGate::SettledLocked(TParticipant& p) {
    if (FMoving != &p) return;
    FMoving = nullptr;
    p.Stepping.store(false, std::memory_order_release);
    if (FMovingTold) TellLocked(p);
}

std::int64_t TGate::Before(TCall call, const TObjectRecord* object, const std::source_location& where,
                           std::uint8_t condition) {
    TThreadRecord& self = CurrentThreadRecord();
    TParticipant* p = self.Participant();
    if (p == nullptr) return -1;
    // At real pace a thread of a run that follows no schedule passes without the lock.
    if (!FPaused.load(std::memory_order_acquire) && !(p->Run && p->Run->Followed()) &&
        !p->Stepping.load(std::memory_order_acquire))
        return -1;
    TLocked lock(*this);
    if (p->Thread == nullptr) p->Thread = Platform::TThread::CurrentThread();
    const bool paused = FPaused.load(std::memory_order_relaxed);
    TFollowing* following = FollowingOfLocked(*p);
    if (following != nullptr && !following->Chooser &&
        (following->Stopped || following->Follower.Check(p->Index, call, condition) == TFollower::TVerdict::Diverged)) {
        // Its code makes a call its schedule does not have next: the run
        // cannot follow it any further, so it stops here (once), and this
        // thread, terminated with the others, makes its call without holding;
        // the call raises, or the thread's loop ends, as on any termination.
        // A pause is cut to nothing, so that none holds an ending thread while
        // time stands still.
        if (!following->Stopped) StopLocked(*following, *p, call);
        SettledLocked(*p);
        ScheduleLocked();
        return call == TCall::Pause ? 0 : -1;
    }
    if (!paused && following == nullptr) {
        // Passing freely; it may have been the one a step let go.
        SettledLocked(*p);
        ScheduleLocked();
        return -1;
    }
    p->Call = call;
    p->Object = object;
    p->Condition = condition;
    p->Where = where;
    self.SetPlace(where);  // it shows on the line of the call it is held before
    p->Arrival = ++FArrivals;
    p->Let.store(false, std::memory_order_relaxed);
    Move(*p, TStanding::Held, TMover::Self);
    SettledLocked(*p);
    ScheduleLocked(p);
    lock.Unlock();  // and the one this arrival let go is woken

    // Let go without the lock: whoever let it go wrote what it reads here
    // (its standing, PauseNs) before Let.
    Platform::TThread* thread = Platform::TThread::CurrentThread();
    bool terminated = false;
    while (!p->Let.load(std::memory_order_acquire)) {
        const std::uint32_t word = p->Word.load(std::memory_order_acquire);
        if (p->Let.load(std::memory_order_acquire)) break;
        std::optional<Platform::TThread::TBlocking> blocking;
        if (thread != nullptr) blocking.emplace(*p);
        if (thread != nullptr && thread->Terminated()) {
            terminated = true;
            break;
        }
        p->Asleep.store(true, std::memory_order_seq_cst);
        if (!p->Let.load(std::memory_order_seq_cst)) Platform::Futex::Wait(p->Word, word);
        p->Asleep.store(false, std::memory_order_relaxed);
        blocking.reset();
        if (!p->Let.load(std::memory_order_acquire) && thread != nullptr && thread->Terminated()) {
            terminated = true;
            break;
        }
    }
    if (terminated) {
        // Not let go: it leaves its hold under the lock, so the gate no longer
        // counts it as held (the call then raises as it would).
        lock.Lock();
        Move(*p, TStanding::Moving, TMover::Terminate, TStanding::Held);  // unless let go meanwhile
        lock.Unlock();
        // A thread on its way out pauses for nothing: a pause could hold it
        // for as long as time stands still.
        if (call == TCall::Pause) return 0;
    }
    const std::int64_t pause = call == TCall::Pause ? p->PauseNs : -1;
    p->PauseNs = -1;
    return pause;
}

void TGate::Settle(TStanding standing) {
    TParticipant* p = CurrentThreadRecord().Participant();
    if (p == nullptr) return;
    Move(*p, standing, TMover::Self);
    if (!Detail::gGateOn.load(std::memory_order_seq_cst)) return;
    if (standing == TStanding::Moving) {
        // Its own flag, and no step waits on a thread that moves again.
        p->EndedEarly.store(false, std::memory_order_relaxed);
        return;
    }
    TLocked guard(*this);
    if (p->EndedEarly.load(std::memory_order_relaxed)) {
        // A step ended this pause (or a Notify this wait) before it began:
        // it is still on its way.
        p->EndedEarly.store(false, std::memory_order_relaxed);
        Move(*p, TStanding::Moving, TMover::Self);
        return;
    }
    SettledLocked(*p);
    ScheduleLocked();
}

void TGate::Delivering() {
    TParticipant* p = CurrentThreadRecord().Participant();
    if (p == nullptr || !p->Stepping.load(std::memory_order_acquire)) return;  // not the one let go
    TLocked guard(*this);
    if (FMoving != p || FMovingTold || FPaused.load(std::memory_order_relaxed)) return;
    if (const TFollowing* f = FollowingOfLocked(*p); f == nullptr || f->Chooser) return;
    // Its standing stays Moving: it settles when it holds before its next call.
    SettledLocked(*p);
    ScheduleLocked();
}

void TGate::Woke(TThreadRecord& waiter) {
    TLocked guard(*this);
    if (TParticipant* w = waiter.Participant()) {
        if (!Move(*w, TStanding::Moving, TMover::Waker, TStanding::Blocked))
            w->EndedEarly.store(true, std::memory_order_relaxed);
    }
    if (TParticipant* self = CurrentThreadRecord().Participant(); self != nullptr && self == FMoving)
        self->Effects.Woke.push_back(waiter.Name());
}

void TGate::Took(const String& label) {
    TParticipant* self = CurrentThreadRecord().Participant();
    if (self == nullptr || !self->Stepping.load(std::memory_order_acquire)) return;  // no step of its own to tell
    TLocked guard(*this);
    if (self == FMoving)
        self->Effects.Took = label;
}

void TGate::Put(const String& label) {
    TParticipant* self = CurrentThreadRecord().Participant();
    if (self == nullptr || !self->Stepping.load(std::memory_order_acquire)) return;  // no step of its own to tell
    TLocked guard(*this);
    if (self == FMoving)
        self->Effects.Put = label;
}

void TGate::Logged(const String& line) {
    TParticipant* self = CurrentThreadRecord().Participant();
    if (self == nullptr || !self->Stepping.load(std::memory_order_acquire)) return;  // no step of its own to tell
    TLocked guard(*this);
    if (self == FMoving)
        self->Effects.Logged = line;
}

TParticipant* TGate::SelectedLocked(std::uint32_t selected) const {
    for (TParticipant* p : FAll)
        if (p->Record->Id() == selected && !p->Record->Quiet()) return p;
    return nullptr;
}

TStepInto TGate::WhyNotLocked(const TParticipant& p) const {
    TStepInto why;
    why.ThreadId = p.Record->Id();
    why.Thread = p.Record->Name();
    why.Call = p.Call;
    why.Place = PlaceOf(p.Where);
    if (p.Object != nullptr) why.Object = p.Object->Kind();
    const TStanding standing = p.Standing.load(std::memory_order_relaxed);
    if (standing == TStanding::Ended) {
        why.Kind = TStepInto::TKind::Ended;
    } else if (p.Call == TCall::Enter || p.Call == TCall::Reenter) {
        why.Kind = TStepInto::TKind::Entering;
        const std::uint32_t holder = p.Object != nullptr ? p.Object->HolderId() : 0;
        for (const TParticipant* other : FAll)
            if (other->Record->Id() == holder) why.Holder = other->Record->Name();
    } else {
        why.Kind = TStepInto::TKind::Waiting;
    }
    return why;
}

TStepInto TGate::StepInto(std::uint32_t selected) {
    TLocked guard(*this);
    TStepInto outcome;
    if (!FPaused.load(std::memory_order_relaxed)) return outcome;
    TParticipant* chosen = nullptr;
    if (selected != 0) {
        TParticipant* p = SelectedLocked(selected);
        if (p == nullptr) {
            outcome.Kind = TStepInto::TKind::Ended;  // it left the gate as it ended
            outcome.ThreadId = selected;
            return outcome;
        }
        const TStanding standing = p->Standing.load(std::memory_order_relaxed);
        // On its way to a hold (out of a pause a step ended, woken), or in a
        // pause whose time is up: it makes its next call once it gets there, if it can.
        if (standing != TStanding::Moving && standing != TStanding::InPause &&
            !(standing == TStanding::Held && CanMoveLocked(*p, true)))
            return WhyNotLocked(*p);
        chosen = p;
    } else if (FMoving == nullptr && !ArrivingLocked()) {
        chosen = ChooseLocked(0, true);
        if (chosen == nullptr) return outcome;  // Nothing
    }
    outcome.Kind = TStepInto::TKind::Moves;
    outcome.Chosen = selected == 0;
    if (chosen != nullptr) {
        outcome.ThreadId = chosen->Record->Id();
        outcome.Thread = chosen->Record->Name();
        outcome.Call = chosen->Call;
        outcome.Place = PlaceOf(chosen->Where);
    }
    FMode = TMode::Single;
    FSelected = selected;
    ScheduleLocked();
    return outcome;
}

void TGate::StepOver() {
    TLocked guard(*this);
    if (!FPaused.load(std::memory_order_relaxed)) return;
    FMode = TMode::Chain;
    ScheduleLocked();
}

TStanding TGate::StandingOf(std::uint32_t id) {
    TLocked guard(*this);
    for (const TParticipant* p : FAll)
        if (p->Record->Id() == id) return p->Standing.load(std::memory_order_relaxed);
    return TStanding::Moving;
}

bool TGate::Stepping() {
    TLocked guard(*this);
    return (FMoving != nullptr && !FMoving->Record->Quiet()) || (FMode != TMode::None && ArrivingLocked());
}

bool TGate::Quiet() {
    TLocked guard(*this);
    return (FMoving == nullptr || FMoving->Record->Quiet()) && !ArrivingLocked();
}

std::uint64_t TGate::LastStep() {
    TLocked guard(*this);
    return FStepNumber;
}

std::vector<TStep> TGate::StepsAfter(std::uint64_t number) {
    TLocked guard(*this);
    std::vector<TStep> steps;
    for (const TStep& step : FSteps)
        if (step.Number > number) steps.push_back(step);
    return steps;
}

void TGate::SetOnStep(std::function<void()> callback) {
    TLocked guard(*this);
    FOnStep = std::move(callback);
}

void TGate::SetOnReached(std::function<void()> callback) {
    TLocked guard(*this);
    FOnReached = std::move(callback);
}

void TGate::SetOnCannotFollow(std::function<void()> callback) {
    TLocked guard(*this);
    FOnCannotFollow = std::move(callback);
}

std::vector<TDeparture> TGate::DeparturesAfter(std::uint64_t& seen) {
    TLocked guard(*this);
    const std::uint64_t fresh = std::min<std::uint64_t>(FDeparted - std::min(seen, FDeparted), FDepartures.size());
    seen = FDeparted;
    return {FDepartures.end() - static_cast<std::ptrdiff_t>(fresh), FDepartures.end()};
}

void TGate::Follow(const std::shared_ptr<TRunSchedule>& run, std::int32_t runNumber, TFollower follower) {
    TLocked guard(*this);
    run->SetFollowed(true);
    auto f = std::make_unique<TFollowing>(run, runNumber, std::move(follower));
    FFollowing.push_back(std::move(f));
    UpdateOnLocked();
}

void TGate::Choose(const std::shared_ptr<TRunSchedule>& run, std::int32_t runNumber, TChooser chooser,
                   std::function<void()> onStuck, bool tell) {
    TLocked guard(*this);
    run->SetFollowed(true);
    auto f = std::make_unique<TFollowing>(run, runNumber, TFollower(TScheduleData{}));
    f->Chooser = std::move(chooser);
    f->OnStuck = std::move(onStuck);
    f->Tell = tell;
    FFollowing.push_back(std::move(f));
    UpdateOnLocked();
}

void TGate::Started(std::int32_t runNumber) {
    TLocked guard(*this);
    for (const auto& f : FFollowing)
        if (f->Number == runNumber) f->Started = true;
    ScheduleLocked();
}

void TGate::Release(std::int32_t runNumber) {
    TLocked guard(*this);
    const auto it = std::find_if(FFollowing.begin(), FFollowing.end(), [&](const auto& f) { return f->Number == runNumber; });
    if (it == FFollowing.end()) return;
    const std::shared_ptr<TRunSchedule> run = (*it)->Run;
    run->SetFollowed(false);
    FFollowing.erase(it);
    UpdateOnLocked();
    if (FMoving != nullptr && FMoving->Run == run) {
        FMoving->Stepping.store(false, std::memory_order_release);
        FMoving = nullptr;
    }
    if (!FPaused.load(std::memory_order_relaxed))
        for (TParticipant* p : FAll)
            if (p->Run == run && p->Standing.load(std::memory_order_relaxed) == TStanding::Held) UnholdLocked(*p);
    ScheduleLocked();
}

bool TGate::Following(std::int32_t runNumber) {
    TLocked guard(*this);
    return std::any_of(FFollowing.begin(), FFollowing.end(), [&](const auto& f) { return f->Number == runNumber; });
}

std::uint32_t TGate::NextOf(std::int32_t runNumber) {
    TLocked guard(*this);
    const TParticipant* best = nullptr;
    for (const TParticipant* p : FAll)
        if (p->RunNumber == runNumber && !p->Record->Quiet() && CanMoveLocked(*p, false) &&
            (best == nullptr || p->Arrival < best->Arrival))
            best = p;
    return best == nullptr ? 0 : best->Record->Id();
}

std::vector<std::uint32_t> TGate::Participants(std::int32_t runNumber) {
    TLocked guard(*this);
    std::vector<const TParticipant*> of;
    for (const TParticipant* p : FAll)
        if (p->RunNumber == runNumber) of.push_back(p);
    std::sort(of.begin(), of.end(), [](const auto* a, const auto* b) { return a->Index < b->Index; });
    std::vector<std::uint32_t> ids;
    for (const TParticipant* p : of) ids.push_back(p->Record->Id());
    return ids;
}

}  // namespace uObservation
