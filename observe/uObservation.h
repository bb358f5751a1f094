// uObservation: what the live view of the monitors reads. The core records
// each thread's state and each shared object's holder, waiting list and
// requests as they change; Snapshot() reads all of it on demand and returns
// plain structs. Nothing polls and nothing waits for a reader: a transition
// is a store or two into records that the recording thread alone writes (the
// holder of a monitor is written only by the thread that holds its mutex; an
// uncontended entry and exit record nothing else), and only the waiting list
// and the requests, which change under the monitor anyway, take a small lock
// of their own.
//
// Records and who owns them:
//  - TThreadRecord: one per thread that has made a recorded transition, or
//    per TThreadBase from its construction (NewThread). Owned by the registry:
//    a thread's record stays as long as its run is shown unfolded; a record
//    outside any run goes when its thread ends. A thread writes its own
//    record; readers never follow a pointer into a thread, only ids.
//  - TObjectRecord: one per monitor, shared (shared_ptr) by the monitor and
//    by the run it belongs to, so a run can be read after its queue is freed.
//    Request labels are copied into it, never referred to.
//  - Runs: one per TRunScope (a click's start operation), numbered in start
//    order over all kinds ("Guarded Suspension 1", "Worker Thread 2"). The
//    threads and the first monitor made on the starting thread while the
//    scope lives belong to the run. Once the scope has ended and every thread
//    of the run has ended, the run folds: it keeps one summary and lets go of
//    its records.
//
// Consistency of a snapshot: a monitor's holder and its waiting list are read
// together, and a thread is never shown both holding and waiting. This holds
// because a waiter clears itself as holder before it lists itself (both while
// it still holds the mutex) and sets itself as holder again only after a
// notifier or its own withdrawal has unlisted it; the reader takes the list's
// lock before it reads the holder. A thread's own state word may lag its
// monitor's state by a transition; the snapshot reports the monitor's side.
//
// Threads: all functions may be called from any thread. Recording functions
// raise nothing but std::bad_alloc, and that only from the first one on a
// thread, which makes its record. Snapshot raises only std::bad_alloc.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Strings.h"

namespace uObservation {

using Platform::String;

// What a thread is doing, as the view names it (StateWord).
enum class TState : std::uint8_t {
    Running,     // none of the below
    Sleeping,    // in Platform::Sleep
    Entering,    // blocked entering a monitor (or taking it back after Wait)
    Holding,     // holds a monitor (known from the monitor's side: see Held)
    Waiting,     // listed in a monitor's waiting list
    Delivering,  // blocked until the main thread has appended its log line
    Ended,       // its body is over
};

// What a thread counts: requests put, handled or executed.
enum class TCountKind : std::uint8_t { None, Put, Handled, Executed };

const char16_t* StateWord(TState state) noexcept;       // "running", "sleeping", ...
const char16_t* CountWord(TCountKind kind) noexcept;    // "put", "handled", "executed", ""

// --- Records --------------------------------------------------------------------

class TThreadRecord {
public:
    // `name` as the thread has it; the record keeps it as shown, without leading tabs.
    TThreadRecord(std::uint32_t id, const String& name);
    TThreadRecord(const TThreadRecord&) = delete;
    TThreadRecord& operator=(const TThreadRecord&) = delete;

    std::uint32_t Id() const noexcept { return FId; }
    const String& Name() const noexcept { return FName; }

    // What the thread counts; set once, before the thread runs.
    void SetCountKind(TCountKind kind) noexcept { FCountKind.store(kind, std::memory_order_relaxed); }
    TCountKind CountKind() const noexcept { return FCountKind.load(std::memory_order_relaxed); }
    // One more request put, handled or executed. Only the thread itself calls it.
    void CountOne() noexcept { FCount.store(FCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    std::int32_t Count() const noexcept { return FCount.load(std::memory_order_relaxed); }

    // The state word: the state and, for Entering and Waiting, the monitor's
    // object id. (Holding is never stored here: see Held.) Written only by the thread itself (and by whoever
    // ends its record).
    static std::uint64_t Pack(TState state, std::uint32_t object) noexcept {
        return (std::uint64_t{object} << 32) | static_cast<std::uint8_t>(state);
    }
    static TState StateOf(std::uint64_t word) noexcept { return static_cast<TState>(word & 0xff); }
    static std::uint32_t ObjectOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> 32); }

    std::uint64_t Word() const noexcept { return FWord.load(std::memory_order_acquire); }
    void SetWord(std::uint64_t word) noexcept { FWord.store(word, std::memory_order_release); }
    void Set(TState state, std::uint32_t object = 0) noexcept { SetWord(Pack(state, object)); }

private:
    friend class TRegistry;

    const std::uint32_t FId;
    const String FName;
    std::size_t FSlot = 0;  // its place among the registry's records; guarded by the registry's lock
    std::atomic<std::uint64_t> FWord{0};  // Pack(Running, 0)
    std::atomic<TCountKind> FCountKind{TCountKind::None};
    std::atomic<std::int32_t> FCount{0};
};

class TObjectRecord {
public:
    TObjectRecord();
    TObjectRecord(const TObjectRecord&) = delete;
    TObjectRecord& operator=(const TObjectRecord&) = delete;

    std::uint32_t Id() const noexcept { return FId; }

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
    void SetHolder(std::uint32_t thread, std::int32_t depth) noexcept {
        FHeld.store((std::uint64_t{thread} << 32) | static_cast<std::uint32_t>(depth), std::memory_order_release);
    }
    void ClearHolder() noexcept { FHeld.store(0, std::memory_order_release); }

    // The waiting list, kept in step with the monitor's: a thread is listed
    // while the monitor holds it in its list. Listed by the waiter while it
    // holds the monitor; unlisted under the monitor's list lock.
    void Listed(std::uint32_t thread);
    void Unlisted(std::uint32_t thread);
    void AllUnlisted();

private:
    friend class TRegistry;

    const std::uint32_t FId;
    std::atomic<std::uint64_t> FHeld{0};  // holder id << 32 | depth

    std::mutex FLock;
    String FKind;                         // guarded by FLock
    std::int32_t FCapacity = 0;           // guarded by FLock
    std::deque<String> FRequests;         // guarded by FLock, head first
    std::vector<std::uint32_t> FWaiting;  // guarded by FLock, oldest first
};

// A new object record; it becomes the object of the run being started on
// this thread, if that run has none yet.
std::shared_ptr<TObjectRecord> NewObject();

// A record for a thread object that is about to start (`thread` is its
// TThread; the record binds to it on the thread's first transition). It
// joins the run being started on this thread, if any.
TThreadRecord& NewThread(const String& name, const void* thread);

// The thread behind `record` has ended (or will never start). Called once,
// by its destructor; the record may be gone when this returns.
void ThreadEnded(TThreadRecord& record) noexcept;

// Starts a run for as long as it lives: the threads and the first monitor
// made on this thread meanwhile are the run's. Scopes do not nest.
class TRunScope {
public:
    explicit TRunScope(const String& kind);
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;
};

// --- Recording, by the thread whose state changes ---------------------------------

namespace Detail {
inline thread_local TThreadRecord* tlsThread = nullptr;
TThreadRecord& BindCurrent();
}  // namespace Detail

// The calling thread's record (made on first use for a thread no TThreadBase stands for).
inline TThreadRecord& CurrentThreadRecord() {
    if (TThreadRecord* record = Detail::tlsThread) return *record;
    return Detail::BindCurrent();
}

// Shows the thread in `state` (with the monitor it concerns, for Entering)
// for as long as it lives, then as before.
class TStateScope {
public:
    explicit TStateScope(TState state, std::uint32_t object = 0)
        : FThread(CurrentThreadRecord()), FBefore(FThread.Word()) {
        FThread.Set(state, object);
    }
    ~TStateScope() { FThread.SetWord(FBefore); }
    TStateScope(const TStateScope&) = delete;
    TStateScope& operator=(const TStateScope&) = delete;

private:
    TThreadRecord& FThread;
    const std::uint64_t FBefore;
};

// A monitor entry succeeded: the thread holds `object`, `depth` times in
// all. Holding is recorded on the object alone (the one store an uncontended
// entry makes); the snapshot shows the holder as holding.
inline void Held(TObjectRecord& object, std::int32_t depth) {
    object.SetHolder(CurrentThreadRecord().Id(), depth);
}

// One exit, `depthLeft` holds remaining; called before the mutex is let go.
// Does nothing when the thread is not recorded as the holder (inside Wait).
inline void Released(TObjectRecord& object, std::int32_t depthLeft) {
    TThreadRecord& self = CurrentThreadRecord();
    if (object.HolderId() != self.Id()) return;
    if (depthLeft > 0)
        object.SetHolder(self.Id(), depthLeft);
    else
        object.ClearHolder();
}

// The thread, holding `object`, begins to wait: no longer its holder, listed
// as waiting. Call before the monitor lists the waiter; returns the thread's id.
std::uint32_t WaitBegins(TObjectRecord& object);

// The thread has left its wait (woken or withdrawn) and takes the monitor back.
inline void Reentering(TObjectRecord& object) { CurrentThreadRecord().Set(TState::Entering, object.Id()); }

// ... and holds it again at `depth` (0: it held nothing to take back).
inline void Restored(TObjectRecord& object, std::int32_t depth) {
    TThreadRecord& self = CurrentThreadRecord();
    if (depth > 0) object.SetHolder(self.Id(), depth);
    self.Set(TState::Running);
}

// --- Snapshot ------------------------------------------------------------------------

struct TThreadView {
    String Name;  // leading tabs removed
    TState State = TState::Running;
    TCountKind CountKind = TCountKind::None;
    std::int32_t Count = 0;
    friend bool operator==(const TThreadView&, const TThreadView&) = default;
};

struct TObjectView {
    String Kind;                  // "queue", "channel", or empty when undescribed
    std::int32_t Capacity = 0;    // 0: no limit
    std::vector<String> Requests; // head first
    String Holder;                // empty: free
    std::int32_t Depth = 0;       // the holder's entries
    std::vector<String> Waiting;  // oldest first: the one a Notify would wake comes first
    std::vector<String> Entering; // blocked entering, in the order their threads were made
    friend bool operator==(const TObjectView&, const TObjectView&) = default;
};

struct TRunView {
    std::int32_t Number = 0;
    String Title;                 // "Worker Thread 2"
    bool Ended = false;           // all its threads have ended: folded
    bool HasObject = false;
    TObjectView Object;           // when HasObject
    std::vector<TThreadView> Threads;  // in the order they were made
    friend bool operator==(const TRunView&, const TRunView&) = default;
};

struct TSnapshot {
    std::vector<TRunView> Runs;  // in start order
};

TSnapshot Snapshot();

// The text forms, as the view shows them and Copy puts them on the clipboard:
//   Worker Thread 2
//     channel ring 2/5: A No.7, B No.3; monitor held by Worker-1 at depth 1; waiting: C; entering: none
//     Worker-0, waiting, executed 4
//   Guarded Suspension 1: ended; A put 10, B handled 10
String RunLine(const TRunView& run);
String ObjectLine(const TObjectView& object);
String ThreadLine(const TThreadView& thread);
// Every run: its line, then its object and threads indented by two spaces; one line each.
String AsText(const TSnapshot& snapshot);

}  // namespace uObservation
