// Recording: the writers' side of the live view. Each thread's state and
// each shared object's holder, waiting list and requests are recorded here as
// they change, by the threads that change them; the registry (Registry.h)
// owns the records and the snapshot (Snapshot.h) reads them on demand.
//
// Nothing polls and nothing waits for a reader: a transition is a store or two
// into records that the recording thread alone writes (the holder of a monitor
// is written only by the thread that holds its mutex; an uncontended entry and
// exit record nothing else), and only the waiting list and the requests, which
// change under the monitor anyway, take a small lock of their own.
//
// Every state change, log line, wake-up and fill is also written to the
// history (History.h) as it happens, with its time. A monitor's holding is
// written there only where the entry had to wait (blocked entering, or taking
// the monitor back after Wait), and its end at the exit that lets go: an
// uncontended entry and exit write nothing more than before (the exit reads
// one field of the thread's own record), unless a view watches closely
// (THistory::SetDetailed): then every change of a holder is written too.
// Counts, places, requests' labels and pause times left go there as they
// change, so that a past moment can be rebuilt (PastState.h).
//
// Places: where a thread blocks or pauses (a Wait, a contended entry, a
// pause, a delivery, a Notify), the call also records the place in the
// calling code that caused it, as the compiler gives it (a defaulted
// std::source_location argument of the monitor's and the thread base's
// calls), so the view can show each thread on its line of the scenario's
// source. The place is one relaxed word of the thread's record (a pointer to
// the compiler's static description of the call site), stored before the
// state word's release store: a reader that loads the word and then the place
// sees a place at least as new as the state. An uncontended entry and exit
// record no place (nor anything else new); a thread shows at the last place
// it recorded.
//
// Consistency, kept by the writers: a waiter clears itself as holder before it
// is listed (both while it still holds the mutex) and sets itself as holder
// again only after a notifier or its own withdrawal has unlisted it, so a
// reader that takes the list's lock before it reads the holder never sees a
// thread both holding and waiting. A thread's own state word may lag its
// monitor's state by a transition; the snapshot reports the monitor's side.
//
// Quiet records (those of a quiet run: Registry.h) are kept as the others
// are, for the gate and the schedule, but write nothing to the history and
// keep no labels or waiting list for a view: nothing reads them there.
//
// Threads: every function may be called from any thread, each on the calling
// thread's own record. They raise nothing but std::bad_alloc, and that only
// from the first call on a thread, which makes its record, and from the calls
// that copy a label (Describe, Pushed).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <source_location>
#include <string_view>
#include <vector>

#include "observe/History.h"
#include "observe/PauseWord.h"
#include "observe/Schedule.h"
#include "observe/ThreadState.h"
#include "platform/Strings.h"

namespace uObservation {

using Platform::String;

// A place in the program's source, as the compiler named it: its file (the
// path the compiler was given; static storage) and line. Line 0: none.
struct TPlace {
    std::string_view File;
    std::uint32_t Line = 0;
    friend bool operator==(const TPlace&, const TPlace&) = default;
};

inline TPlace PlaceOf(const std::source_location& where) noexcept { return {where.file_name(), where.line()}; }

class TRunSchedule;
struct TParticipant;

// What a thread counts: requests put, handled or executed.
enum class TCountKind : std::uint8_t { None, Put, Handled, Executed };

// --- Records ---------------------------------------------------------------------

class TThreadRecord {
public:
    // `name` as the thread has it; the record keeps it as shown, without leading tabs.
    // A `quiet` record writes nothing to the history.
    TThreadRecord(std::uint32_t id, const String& name, bool quiet = false);
    TThreadRecord(const TThreadRecord&) = delete;
    TThreadRecord& operator=(const TThreadRecord&) = delete;

    std::uint32_t Id() const noexcept { return FId; }
    const String& Name() const noexcept { return FName; }
    bool Quiet() const noexcept { return FQuiet; }

    // What the thread counts; set once, before the thread runs.
    void SetCountKind(TCountKind kind) noexcept;
    TCountKind CountKind() const noexcept { return FCountKind.load(std::memory_order_relaxed); }
    // One more request put, handled or executed. Only the thread itself calls it.
    void CountOne() noexcept;
    std::int32_t Count() const noexcept { return FCount.load(std::memory_order_relaxed); }

    // The state word: the state and, for Entering and Waiting, the monitor's
    // object id. (Holding is never stored here: see Held.) Written only by the
    // thread itself (and by whoever ends its record).
    static std::uint64_t Pack(TState state, std::uint32_t object) noexcept {
        return (std::uint64_t{object} << 32) | static_cast<std::uint8_t>(state);
    }
    static TState StateOf(std::uint64_t word) noexcept { return static_cast<TState>(word & 0xff); }
    static std::uint32_t ObjectOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> 32); }

    std::uint64_t Word() const noexcept { return FWord.load(std::memory_order_acquire); }
    // The history first: whoever reads the new word finds it there too.
    void SetWord(std::uint64_t word) noexcept {
        Show(word);
        FWord.store(word, std::memory_order_release);
    }
    void Set(TState state, std::uint32_t object = 0) noexcept { SetWord(Pack(state, object)); }
    // The word alone, the history left as it is.
    void SetWordQuietly(std::uint64_t word) noexcept { FWord.store(word, std::memory_order_release); }

    // The state the history shows the thread in (a packed word, as above):
    // the word, except Holding where the entry had to wait. Show writes a
    // change to the history; written by the thread itself (and by whoever
    // ends its record), so a relaxed field of its own.
    std::uint64_t Shown() const noexcept { return FShown.load(std::memory_order_relaxed); }
    void Show(std::uint64_t word) noexcept;

    // Who last took this thread out of a wait with Notify or NotifyAll: their
    // id << 8 | the call; 0 when nobody has. Written by the notifier (under
    // the waiting list's lock), read by snapshots.
    void SetWokenBy(std::uint32_t notifier, TWakeCall call) noexcept {
        FWokenBy.store((std::uint64_t{notifier} << 8) | static_cast<std::uint8_t>(call), std::memory_order_relaxed);
    }
    std::uint64_t WokenBy() const noexcept { return FWokenBy.load(std::memory_order_relaxed); }

    // While time is paused and the thread is held in a pause: the run time
    // it has left, in microseconds; -1 otherwise. Written by the run clock:
    // BeginPause and EndPause by the thread around each hold (`hold` names
    // it, never 0), ShowPauseLeft by whoever pauses or steps time, which
    // changes nothing once that hold is over (so a late writer cannot leave a
    // stale time on a thread that has moved on).
    std::int64_t PauseLeftUs() const noexcept {
        return uPauseWord::LeftUsOf(FPause.load(std::memory_order_relaxed));
    }
    // Each change of what it shows goes to the history too.
    void BeginPause(std::uint32_t hold, std::int64_t leftUs) noexcept;
    void EndPause() noexcept;
    void ShowPauseLeft(std::uint32_t hold, std::int64_t leftUs) noexcept;

    // The place it last reached (see Places above). Written only by the thread
    // itself, before its state word; a source_location is one pointer to
    // static data, so the word is always whole and never dangles.
    // A new place goes to the history too.
    void SetPlace(const std::source_location& where) noexcept;
    TPlace Place() const noexcept { return PlaceOf(FPlace.load(std::memory_order_relaxed)); }

    // Where a thread of a run records its calls (Schedule.h); null outside a
    // run. Set once, before the thread starts.
    TCallLog* Calls() const noexcept { return FCalls; }
    TRunSchedule* RunSchedule() const noexcept { return FRunSchedule; }
    void SetCalls(TCallLog* calls, TRunSchedule* run) noexcept {
        FCalls = calls;
        FRunSchedule = run;
    }
    // The thread at the gate (gate/Gate.h; opaque here), while it is a
    // participant; null otherwise.
    TParticipant* Participant() const noexcept { return FParticipant.load(std::memory_order_acquire); }
    void SetParticipant(TParticipant* participant) noexcept { FParticipant.store(participant, std::memory_order_release); }

private:
    friend class TRegistry;

    static_assert(std::atomic<std::source_location>::is_always_lock_free,
                  "a thread's place must be one lock-free word: its store is on the blocking paths");

    const std::uint32_t FId;
    const String FName;
    const bool FQuiet;
    std::size_t FSlot = 0;  // its place among the registry's records; guarded by the registry's lock
    std::atomic<std::uint64_t> FWord{0};  // Pack(Running, 0)
    std::atomic<std::uint64_t> FShown{0};
    std::atomic<std::uint64_t> FWokenBy{0};
    std::atomic<TCountKind> FCountKind{TCountKind::None};
    std::atomic<std::int32_t> FCount{0};

    std::atomic<std::uint64_t> FPause{0};  // a pause word (PauseWord.h)
    std::atomic<std::source_location> FPlace{std::source_location()};  // line 0: none yet
    TCallLog* FCalls = nullptr;
    TRunSchedule* FRunSchedule = nullptr;
    std::atomic<TParticipant*> FParticipant{nullptr};
};

class TObjectRecord {
public:
    // A `quiet` record writes nothing to the history and keeps no requests or
    // waiting list: only its holder and its numbers, which the gate and the
    // schedule need.
    explicit TObjectRecord(bool quiet = false);
    TObjectRecord(const TObjectRecord&) = delete;
    TObjectRecord& operator=(const TObjectRecord&) = delete;

    std::uint32_t Id() const noexcept { return FId; }
    bool Quiet() const noexcept { return FQuiet; }

    // What the object is ("queue", "channel") and how many requests it holds
    // at most (0: no limit). By the owner's constructor.
    void Describe(String kind, std::int32_t capacity);
    // A request joined the tail / left the head. By the holder of the monitor.
    // The label is shown without the tabs that indent names in the log, as
    // thread names are.
    void Pushed(const String& label);
    void Popped();

    // The holder: written only by the thread that holds the monitor's mutex,
    // before it lets the mutex go. 0 when nobody is recorded as holding.
    std::uint32_t HolderId() const noexcept { return static_cast<std::uint32_t>(FHeld.load(std::memory_order_acquire) >> 32); }
    // While the history records holders (THistory::Detailed), each change goes there too.
    void SetHolder(std::uint32_t thread, std::int32_t depth) noexcept {
        FHeld.store((std::uint64_t{thread} << 32) | static_cast<std::uint32_t>(depth), std::memory_order_release);
        if (THistory::Detailed() && !FQuiet) [[unlikely]] THistory::Process().Hold(thread, FId, depth);
    }
    void ClearHolder() noexcept {
        if (THistory::Detailed() && !FQuiet) [[unlikely]] THistory::Process().Hold(HolderId(), FId, 0);
        FHeld.store(0, std::memory_order_release);
    }

    // The waiting lists' twin: a thread is listed here while the monitor holds
    // its event in one of its lists, with the condition it waits on (0: the
    // object's own wait set). Kept in step by the monitor's waiting lists
    // (monitor/WaitingList.h), under their locks; one list's lock at a time.
    void Listed(std::uint32_t thread, std::uint8_t condition = 0);
    void Unlisted(std::uint32_t thread);
    // Every thread waiting on `condition`.
    void AllUnlisted(std::uint8_t condition = 0);

    // A named condition of the object's (monitor/uCondition.h), by its
    // constructor: its index, 1, 2, ... in the order made. A quiet record
    // keeps the number only. Raises EAssertionFailed past 255.
    std::uint8_t AddCondition(const String& name);
    // Its name (empty for 0, the object's own wait set, or one never made).
    String ConditionName(std::uint8_t condition) const;

    // What Describe said it is.
    String Kind() const;

    // The number of the next call recorded on this monitor (Schedule.h): only
    // the holder of the monitor's mutex calls it.
    std::int64_t NextNumber() noexcept { return FNumber++; }

private:
    friend class TRegistry;

    const std::uint32_t FId;
    const bool FQuiet;
    std::int64_t FNumber = 0;  // touched only under the monitor's mutex
    std::atomic<std::uint64_t> FHeld{0};  // holder id << 32 | depth

    mutable std::mutex FLock;
    String FKind;                         // guarded by FLock
    std::int32_t FCapacity = 0;           // guarded by FLock
    std::deque<String> FRequests;         // guarded by FLock, head first
    std::vector<std::uint32_t> FWaiting;  // guarded by FLock, oldest first
    std::vector<std::uint8_t> FWaitingOn; // guarded by FLock: FWaiting's conditions, one each
    std::vector<String> FConditions;      // guarded by FLock: their names, the first for index 1
    std::uint8_t FConditionCount = 0;     // guarded by FLock
};

// --- Recording, by the thread whose state changes ---------------------------------

namespace Detail {
inline thread_local TThreadRecord* tlsThread = nullptr;
TThreadRecord& BindCurrent();
void Unbind(TThreadRecord& record) noexcept;
}  // namespace Detail

// The calling thread's record: the one the registry made for its TThreadBase,
// or one made on first use for a thread that no TThreadBase stands for (the
// main thread, a test's std::thread), which ends with that thread.
inline TThreadRecord& CurrentThreadRecord() {
    if (TThreadRecord* record = Detail::tlsThread) return *record;
    return Detail::BindCurrent();
}

// The calling thread has reached `where` (a blocking call, a pause, a
// delivery, a notification): it shows there until it reaches another place.
inline void At(const std::source_location& where) { CurrentThreadRecord().SetPlace(where); }

// Shows the thread in `state` (with the monitor it concerns, for Entering)
// for as long as it lives, then as before; the history shows it as before,
// or as ShowAfter says.
class TStateScope {
public:
    explicit TStateScope(TState state, std::uint32_t object = 0)
        : FThread(CurrentThreadRecord()), FBefore(FThread.Word()), FShownAfter(FBefore) {
        FThread.Set(state, object);
    }
    ~TStateScope() {
        FThread.SetWordQuietly(FBefore);
        FThread.Show(FShownAfter);
    }
    TStateScope(const TStateScope&) = delete;
    TStateScope& operator=(const TStateScope&) = delete;

    // What the history shows once the scope ends (a blocked entry that
    // succeeded: holding the monitor).
    void ShowAfter(TState state, std::uint32_t object) noexcept { FShownAfter = TThreadRecord::Pack(state, object); }

private:
    TThreadRecord& FThread;
    const std::uint64_t FBefore;
    std::uint64_t FShownAfter;
};

// A monitor entry succeeded: the thread holds `object`, `depth` times in
// all. Holding is recorded on the object alone (the one store an uncontended
// entry makes); the snapshot shows the holder as holding.
inline void Held(TObjectRecord& object, std::int32_t depth) {
    object.SetHolder(CurrentThreadRecord().Id(), depth);
}

// The same, for an entry that is a call of its thread's (Schedule.h): a
// thread of a run also records the call, with the monitor's next number
// (only the holder touches it).
inline void RecordCallOf(TThreadRecord& self, TObjectRecord& object, TCall call, std::uint8_t condition = 0) noexcept {
    self.Calls()->Append({call, object.Id(), object.NextNumber(), condition});
}
inline void HeldAfterEntering(TObjectRecord& object, std::int32_t depth) {
    TThreadRecord& self = CurrentThreadRecord();
    object.SetHolder(self.Id(), depth);
    if (self.Calls() != nullptr) [[likely]]
        RecordCallOf(self, object, TCall::Enter);
}

// The history shows the thread holding `object` no more (when it did).
inline void LetGo(TThreadRecord& self, const TObjectRecord& object) noexcept {
    if (self.Shown() == TThreadRecord::Pack(TState::Holding, object.Id())) [[unlikely]]
        self.Show(TThreadRecord::Pack(TState::Running, 0));
}

// One exit, `depthLeft` holds remaining; called before the mutex is let go.
// Does nothing when the thread is not recorded as the holder (inside Wait,
// or a thread that does not hold this monitor).
inline void Released(TObjectRecord& object, std::int32_t depthLeft, bool exitCall = false) {
    TThreadRecord& self = CurrentThreadRecord();
    if (object.HolderId() != self.Id()) return;
    // An exit that is a call of its own (not one of Wait's) is recorded as
    // its thread's call while the monitor is still held.
    if (exitCall && self.Calls() != nullptr) [[likely]]
        RecordCallOf(self, object, TCall::Exit);
    if (depthLeft > 0) {
        object.SetHolder(self.Id(), depthLeft);
    } else {
        object.ClearHolder();
        LetGo(self, object);
    }
}

// An entry that took the mutex gave it back at once (its thread was asked to
// terminate): the history shows it holding no more.
inline void GaveBack(const TObjectRecord& object) { LetGo(CurrentThreadRecord(), object); }

// The thread, holding `object`, begins to wait: shown waiting and no longer
// its holder. Call before the monitor lists the waiter (which lists it in the
// record too); returns the thread's record.
TThreadRecord& WaitBegins(TObjectRecord& object);

// The thread has left its wait (woken or withdrawn) and takes the monitor back.
inline void Reentering(TObjectRecord& object) { CurrentThreadRecord().Set(TState::Entering, object.Id()); }

// ... and holds it again at `depth` (0: it held nothing to take back).
inline void Restored(TObjectRecord& object, std::int32_t depth) {
    TThreadRecord& self = CurrentThreadRecord();
    if (depth > 0) {
        object.SetHolder(self.Id(), depth);
        self.SetWordQuietly(TThreadRecord::Pack(TState::Running, 0));
        self.Show(TThreadRecord::Pack(TState::Holding, object.Id()));
    } else {
        self.Set(TState::Running);
    }
}

// The calling thread took `waiter` off `object`'s waiting list with `call`
// (Notify, NotifyAll), at `timeNs` (THistory::Now()): the waiter shows who
// woke it, and the history has the wake-up. Called before the waiter's event
// is set, while its record is sure to live.
void Woke(TThreadRecord& waiter, const TObjectRecord& object, TWakeCall call, std::int64_t timeNs);

// A Terminate by thread `terminator` (0: not known) ended the calling
// thread's wait in `object` at `timeNs`: the history has the wake-up.
void TerminatedWait(const TObjectRecord& object, std::uint32_t terminator, std::int64_t timeNs);

// The calling thread sends `line` to the log: the history has it.
void Logged(const String& line);

// The calling thread's id, or 0 when it has made no record yet; never makes one.
inline std::uint32_t CurrentThreadIdIfAny() noexcept {
    const TThreadRecord* record = Detail::tlsThread;
    return record == nullptr ? 0 : record->Id();
}

}  // namespace uObservation
