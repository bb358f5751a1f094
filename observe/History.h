// History: what every thread did, and when, since start-up: each state
// change, each log line, each wake-up (who woke whom, with which call, on which
// object) and each object's fill. The timeline and a saved trace read it.
// Beside those, the facts that a past moment's state is rebuilt from
// (PastState.h), which the timeline and the trace pass over: each request's
// label as it joins its object, each thread's count, place and pause time
// left as they change, and, while a view watches closely (SetDetailed),
// every change of a monitor's holder and depth.
//
// Bounded: events live in one ring of kSlots fixed 32-byte slots (16 MiB,
// taken from the system as it fills); a state, wake-up or fill takes one slot,
// a log line one plus one per 11 code units after its first 4 (lines are kept
// up to kMaxLineUnits code units, the rest cut). When the ring is full the
// oldest slots go first; a reading says which is the oldest still held.
// Names (threads, runs, objects) live in tables of their own, bounded too:
// every thread that has not ended, and the last kMaxNames ended threads, runs
// and objects each.
//
// Cheap for the writers: recording claims its slots with one atomic add on
// the ring's write index and fills them under a per-slot sequence number
// (a seqlock per slot: odd while written, 2 * index + 2 once written; the
// payload is stored with release and loaded with acquire, so no fence). It
// never blocks, never allocates, takes no lock and raises nothing. A writer
// that finds its slot still being written by a writer a whole lap behind
// drops its event instead of waiting (a reading then misses that one event).
// Readers copy slots out and keep only those whose sequence number was the
// expected one before and after the copy, so a torn slot is never read.
//
// Order: each thread's own events, and each object's fills, are in time order
// in the ring; a wake-up by Terminate is written by the woken thread with the
// time Terminate woke it, so it may follow later events of other threads.
//
// Threads: every member may be called from any thread at any time. The name
// tables take a lock of their own, which only a thread's creation and end,
// a run's start, an object's making and the readers take, never a transition.
// Readers (Read, Names) may raise std::bad_alloc.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "observe/ThreadState.h"
#include "platform/Strings.h"

namespace uObservation {

using Platform::String;

struct THistoryEvent {
    // Request: a request labelled Text joined Object's tail. Count: Thread's
    // count is now Count. Place: Thread reached Word (a std::source_location's
    // bits). Pause: Thread's pause record is now Word (a pause word,
    // PauseWord.h), or with Count 1, the hold
    // numbered in Word has ended (a later show of it came too late). Hold: Object's holder is
    // now Thread at depth Count (0: Thread let go). Detail: holders are
    // recorded (Count 1) or no longer (Count 0) from here on.
    enum class TKind : std::uint8_t { State, Log, Wake, Fill, Request, Count, Place, Pause, Hold, Detail };
    TKind Kind = TKind::State;
    std::uint64_t Index = 0;     // its place in the history (the first since start-up is 0)
    std::int64_t TimeNs = 0;     // since start-up
    std::uint32_t Thread = 0;    // State, Log: the thread; Wake: the notifier (0: not known)
    TState State = TState::Running;            // State
    TWakeCall Call = TWakeCall::None;          // Wake
    std::uint32_t Object = 0;    // State (Entering, Holding, Waiting), Wake, Fill
    std::uint32_t Woken = 0;     // Wake
    std::int32_t Count = 0;      // Fill: requests held; Count, Hold, Detail: see TKind
    std::int32_t Capacity = 0;   // Fill: at most (0: no limit)
    std::uint64_t Word = 0;      // Place, Pause: see TKind
    String Text;                 // Log: the line as sent; Request: its label
    friend bool operator==(const THistoryEvent&, const THistoryEvent&) = default;
};

struct THistoryReading {
    std::vector<THistoryEvent> Events;  // in the order written
    std::uint64_t Next = 0;             // where the next incremental reading starts
    std::uint64_t FirstKept = 0;        // the oldest slot still held: > 0 once older ones have gone
    std::int64_t StartNs = 0;           // where the history starts: 0, or the first kept event's time
    std::int64_t EndNs = 0;             // when this was read
};

struct THistoryNames {
    struct TRun {
        std::uint32_t Key = 0;
        String Title;  // as the view shows it: "Worker Thread 2"
        std::string_view SourceFile{};  // its start operation's file, as the compiler named it (static storage)
        std::int64_t BeganNs = 0;     // when it began
    };
    struct TThread {
        std::uint32_t Id = 0;
        String Name;            // as the view shows it (no leading tabs)
        std::uint32_t Run = 0;  // its run's key; 0: outside any run
        std::uint8_t CountKind = 0;  // what it counts: a uObservation::TCountKind (Recording.h)
    };
    struct TObject {
        std::uint32_t Id = 0;
        String Kind;            // "queue", "channel"; empty until described
        std::int32_t Capacity = 0;
        std::uint32_t Run = 0;
    };
    std::vector<TRun> Runs;        // in start order
    std::vector<TThread> Threads;  // in the order they were made
    std::vector<TObject> Objects;  // in the order they were made
};

class THistory {
public:
    static constexpr std::size_t kSlots = std::size_t{1} << 19;
    static constexpr std::size_t kMaxLineUnits = 240;
    static constexpr std::size_t kMaxNames = 16384;

    // `slots` must be a power of two, at least 64.
    explicit THistory(std::size_t slots = kSlots);
    ~THistory();
    THistory(const THistory&) = delete;
    THistory& operator=(const THistory&) = delete;

    // The program's history; never destroyed (threads may record during exit).
    static THistory& Process();

    // Nanoseconds since start-up, on the monotonic clock.
    static std::int64_t Now() noexcept;

    // --- Writers: never block, allocate or raise ------------------------------------
    void State(std::uint32_t thread, TState state, std::uint32_t object) noexcept;
    void Log(std::uint32_t thread, std::u16string_view line) noexcept;
    // `timeNs` is when the waiter was taken off its list (or Terminate woke it).
    void Wake(std::int64_t timeNs, std::uint32_t notifier, std::uint32_t woken, std::uint32_t object,
              TWakeCall call) noexcept;
    void Fill(std::uint32_t object, std::int32_t count, std::int32_t capacity) noexcept;
    // The facts a past moment is rebuilt from (see THistoryEvent::TKind). A
    // label is kept up to kMaxLineUnits code units, as a line is.
    void Request(std::uint32_t object, std::u16string_view label) noexcept;
    void Count(std::uint32_t thread, std::int32_t count) noexcept;
    void Place(std::uint32_t thread, std::uint64_t where) noexcept;
    void Pause(std::uint32_t thread, std::uint64_t pause, bool ended) noexcept;
    void Hold(std::uint32_t thread, std::uint32_t object, std::int32_t depth) noexcept;

    // Whether every change of a monitor's holder is recorded (Hold), as it is
    // while a view watches closely; off at start. An uncontended entry and
    // exit then each write one event; off, they test this flag and write
    // nothing. Setting it writes a Detail event to the process's history, so
    // a reader knows from where on holders are complete.
    static void SetDetailed(bool on) noexcept;
    static bool Detailed() noexcept { return gDetailed.load(std::memory_order_relaxed); }

    // --- Names -------------------------------------------------------------------------
    // A new run, titled as the view shows it, begun now; returns its key (never 0).
    std::uint32_t NewRun(const String& title, std::string_view sourceFile = {});
    void NameThread(std::uint32_t thread, const String& name, std::uint32_t run);
    void NameCountKind(std::uint32_t thread, std::uint8_t kind) noexcept;
    void ThreadEnded(std::uint32_t thread);
    void NameObject(std::uint32_t object, std::uint32_t run);
    void DescribeObject(std::uint32_t object, const String& kind, std::int32_t capacity);
    THistoryNames Names() const;

    // --- Readers -----------------------------------------------------------------------
    // Every event held from slot `from` on (from 0: all of them). A slot still
    // being written ends the reading there, so that the next reading, from
    // Next, picks it up; one left unfinished for a quarter of the ring is
    // passed over.
    THistoryReading Read(std::uint64_t from = 0) const;

    // For tests: `hook` is called with a slot's index each time a reader has
    // copied the first word of that slot's payload, before it copies the rest
    // and looks at the slot's sequence number again, so that a test can write
    // over the slot right there as a writer a lap ahead would. Unset (the
    // default), it costs one test per slot read. Set it only while nothing reads.
    void SetReadHook(std::function<void(std::uint64_t index)> hook) { FReadHook = std::move(hook); }

    // Slots claimed so far.
    std::uint64_t Written() const noexcept { return FHead.load(std::memory_order_acquire); }
    std::size_t Slots() const noexcept { return FMask + 1; }

private:
    struct TSlotWords;
    // Claims `count` consecutive slots; returns the first.
    std::uint64_t Claim(std::uint64_t count) noexcept { return FHead.fetch_add(count, std::memory_order_relaxed); }
    // One slot: the time now, a header and a third word.
    void One(std::uint64_t header, std::uint64_t word) noexcept;
    // A line of text over a header slot and its continuations (Log, Request).
    void Text(std::uint8_t kind, std::uint32_t who, std::u16string_view text) noexcept;
    bool Begin(std::uint64_t index) noexcept;
    void Put(std::uint64_t index, int word, std::uint64_t value) noexcept;
    void End(std::uint64_t index) noexcept;
    // The slot's words if it holds event `index` whole, else false; `pending`
    // set when it is not yet written.
    bool Take(std::uint64_t index, std::uint64_t (&words)[3], bool& pending) const noexcept;
    // Read's steps: the continuation slots of the line whose header is slot
    // `first`, appended to `text` (whole, broken by a later lap, or still
    // being written); the time of the oldest event still held.
    enum class TLineRest { Whole, Broken, Pending };
    TLineRest ReadLineRest(std::uint64_t first, std::uint64_t head, std::uint64_t patience, std::size_t length,
                           String& text) const;
    std::int64_t OldestTime(std::uint64_t firstKept, std::uint64_t head) const;

    static inline std::atomic<bool> gDetailed{false};

    const std::size_t FMask;
    std::uint64_t* const FWords;  // 4 words a slot: sequence, then three of payload; accessed through atomic_ref only
    std::atomic<std::uint64_t> FHead{0};
    std::function<void(std::uint64_t)> FReadHook;  // see SetReadHook

    mutable std::mutex FNamesLock;
    std::uint32_t FNextRun = 1;                                 // guarded by FNamesLock
    std::map<std::uint32_t, THistoryNames::TRun> FRuns;         // guarded by FNamesLock
    std::map<std::uint32_t, THistoryNames::TThread> FThreads;   // guarded by FNamesLock
    std::deque<std::uint32_t> FEnded;                           // guarded by FNamesLock: ended threads, oldest first
    std::map<std::uint32_t, THistoryNames::TObject> FObjects;   // guarded by FNamesLock
};

}  // namespace uObservation
