// Schedule: the order in which a run's threads made their calls, kept so the
// run can be followed again call for call.
//
// A call is what a scenario thread does through code we own: entering and
// leaving a monitor's bracket, Wait (and taking the monitor back after it),
// Notify, NotifyAll, a pause, and a line sent to the log. Each thread appends
// its own calls to its TCallLog as it makes them, at real pace as well as
// step by step. What orders the calls of different threads is numbered where
// the order is made:
//  - a monitor call takes the monitor's next number, under its mutex;
//  - a log call takes the run's next log number when the main thread takes
//    the line, so the numbers are the order of the lines in the log (a quiet
//    run's line goes to no log: its thread numbers it as it sends it);
//  - a pause keeps its length instead.
// Together with each thread's own order these numbers fix everything that
// decides what a run does (who gets the monitor when, whom a Notify wakes,
// which line comes first), so any total order that keeps them replays the
// run exactly. Linearize gives one; TScheduleCursor checks calls against them
// one by one.
//
// Cheap for the writers: an append is a store into the thread's own chunk and
// a release store of its count, no lock and no shared write (the monitor's
// number is a plain field its holder alone touches). Readers copy what the
// counts published. A log allocates only when a chunk fills.
//
// Threads: a TCallLog is appended to by its thread only and read by any;
// TRunSchedule may be used from any thread. Raises std::bad_alloc only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Strings.h"

namespace uObservation {

using Platform::String;

enum class TCall : std::uint8_t { Enter, Exit, Wait, Reenter, Notify, NotifyAll, Pause, Log };
inline constexpr int kCallKinds = 8;

// Calls made under a monitor's mutex, numbered by it.
constexpr bool IsMonitorCall(TCall call) noexcept { return call != TCall::Pause && call != TCall::Log; }
// Calls made on one of a monitor's conditions (monitor/uCondition.h) or its own wait set.
constexpr bool IsConditionCall(TCall call) noexcept {
    return call == TCall::Wait || call == TCall::Notify || call == TCall::NotifyAll;
}

struct TCallEntry {
    TCallEntry() = default;
    // The condition last, as it is mostly none (its field sits in padding).
    TCallEntry(TCall call, std::uint32_t object, std::int64_t value, std::uint8_t condition = 0) noexcept
        : Call(call), Condition(condition), Object(object), Value(value) {}

    TCall Call = TCall::Enter;
    // Wait, Notify, NotifyAll: the condition, 1, 2, ... in the order its object
    // made them; 0 (every other call too): the object's own wait set.
    std::uint8_t Condition = 0;
    std::uint32_t Object = 0;  // monitor calls: the object (a record id while recorded, an index once read)
    std::int64_t Value = 0;    // monitor calls: the object's number; Log: the run's log number; Pause: its length, ns
    friend bool operator==(const TCallEntry&, const TCallEntry&) = default;
};
static_assert(sizeof(TCallEntry) == 16, "a call stays two words: every thread of a run appends one per call");

// One thread's calls, oldest first.
class TCallLog {
public:
    TCallLog();
    ~TCallLog();
    TCallLog(const TCallLog&) = delete;
    TCallLog& operator=(const TCallLog&) = delete;

    // By the owning thread only. Raises nothing: should memory run out, the
    // call is left out, and a reading cuts the schedule there (its number is
    // missing).
    void Append(const TCallEntry& entry) noexcept {
        if (FNext == FEnd) [[unlikely]]
            if (!Grow()) return;
        *FNext++ = entry;
        FCount.store(++FMade, std::memory_order_release);
    }

    std::uint32_t Count() const noexcept { return FCount.load(std::memory_order_acquire); }
    // The newest call (Count() > 0), by any thread.
    TCallEntry Last() const;
    // The first `count` calls (at most Count()), by any thread.
    std::vector<TCallEntry> Read(std::uint32_t count) const;
    std::vector<TCallEntry> Read() const { return Read(Count()); }

private:
    // A chunk and its entries in one block, so an append follows one pointer.
    struct TChunk {
        std::uint32_t Capacity = 0;
        std::atomic<TChunk*> Next{nullptr};
        TCallEntry* Entries() noexcept { return reinterpret_cast<TCallEntry*>(this + 1); }
        const TCallEntry* Entries() const noexcept { return reinterpret_cast<const TCallEntry*>(this + 1); }
        static TChunk* Make(std::uint32_t capacity) noexcept;  // null when memory is out
        static void Free(TChunk* chunk) noexcept;
    };
    static_assert(sizeof(TChunk) % alignof(TCallEntry) == 0);
    bool Grow() noexcept;

    TChunk* FHead;
    TChunk* FTail;                    // owner only
    TCallEntry* FNext = nullptr;      // owner only: where the next call goes
    TCallEntry* FEnd = nullptr;       // owner only: the end of FTail's entries
    std::uint32_t FMade = 0;          // owner only: calls appended
    std::atomic<std::uint32_t> FCount{0};
};

// A run's schedule as plain values: what is saved, loaded and followed.
struct TScheduleData {
    String Kind;                                  // "Worker Thread", "Guarded Suspension"
    std::vector<String> Threads;                  // names as made (tabs kept), in the order made
    std::vector<std::vector<TCallEntry>> Calls;   // per thread; objects as indices 0, 1, ...
    friend bool operator==(const TScheduleData&, const TScheduleData&) = default;
};

// Keeps the largest part of `data` that a run can have made: a call stays
// only when every call numbered before it on its object (or in the log) and
// every call before it in its thread stay. Makes a schedule read while its
// run goes on (its threads' logs read one after another), or a hostile one,
// safe to follow to its end.
void CutToConsistent(TScheduleData& data);

// Why `data` is no schedule a run of its kind can follow (empty: it is one):
// names threads the kind does not make, a call or number out of range.
// `threads` is the number of threads the kind makes.
std::string Problem(const TScheduleData& data, std::size_t threads);

// One total order of the calls in `data` (a consistent one): the thread of
// each call in turn, keeping each thread's order and the numbers.
std::vector<std::uint32_t> Linearize(const TScheduleData& data);

// How many calls each thread has made by the end of step `step` (0-based) of
// Linearize's order.
std::vector<std::uint32_t> CountsAfter(const TScheduleData& data, std::size_t step);

// Where a run stands in a schedule: how many of its recorded calls each
// thread has made, and the number each object (and the log) gives next. Says
// whether a thread's next recorded call may be made now by the numbers alone,
// which is what makes a schedule consistent (CutToConsistent) and ordered
// (Linearize); the gate's TFollower (gate/Follower.h) holds a run to it.
class TScheduleCursor {
public:
    enum class TVerdict : std::uint8_t {
        Now,       // its next recorded call, and every call numbered before it has been made
        NotYet,    // its next recorded call, but it must wait for other threads' calls
        Diverged,  // not the call recorded next
        PastEnd,   // it has made every call recorded for it
    };

    explicit TScheduleCursor(TScheduleData data);

    // `condition` as TCallEntry has it: a call on another condition diverges.
    TVerdict Check(std::uint32_t thread, TCall call, std::uint8_t condition = 0) const;
    // Its next recorded call (null once it has made them all).
    const TCallEntry* Next(std::uint32_t thread) const;
    // `thread` made its next recorded call.
    void Advance(std::uint32_t thread);
    // Every thread has made every recorded call.
    bool Done() const;
    std::uint32_t Made(std::uint32_t thread) const { return thread < FPos.size() ? FPos[thread] : 0; }
    const TScheduleData& Data() const noexcept { return FData; }

private:
    TScheduleData FData;
    std::vector<std::uint32_t> FPos;
    std::map<std::uint32_t, std::int64_t> FNextOnObject;
    std::int64_t FNextLog = 0;
};

// A run's recording: the calls of each of its threads, and its log numbers.
class TRunSchedule {
public:
    explicit TRunSchedule(String kind) : FKind(std::move(kind)) {}

    // A thread joins the run (in the order made); its log, owned here.
    TCallLog& AddThread(const String& name, std::uint32_t& index);
    // By the main thread as it takes a line; for a quiet run's line, which
    // goes to no log, by the sending thread.
    std::int64_t NextLogNumber() noexcept { return FLogs.fetch_add(1, std::memory_order_relaxed); }
    const String& Kind() const noexcept { return FKind; }
    // Whether the run follows a recorded schedule (kept by the gate).
    bool Followed() const noexcept { return FFollowed.load(std::memory_order_acquire); }
    void SetFollowed(bool followed) noexcept { FFollowed.store(followed, std::memory_order_release); }
    std::size_t Threads();
    // How many calls each thread has made so far.
    std::vector<std::uint32_t> Counts();
    // What has been recorded so far, cut to a consistent whole.
    TScheduleData Read();

private:
    const String FKind;
    std::mutex FLock;
    std::vector<String> FNames;                      // guarded by FLock
    std::vector<std::unique_ptr<TCallLog>> FThreads; // guarded by FLock (the logs themselves are not)
    std::atomic<std::int64_t> FLogs{0};
    std::atomic<bool> FFollowed{false};
};

}  // namespace uObservation
