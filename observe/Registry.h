// Registry: who owns the live view's records, and the runs they belong to.
//
//  - TThreadRecord: one per thread that has made a recorded transition, or
//    per TThreadBase from its construction (NewThread). Owned by the registry:
//    a thread's record stays as long as its run is shown unfolded; a record
//    outside any run goes when its thread ends. A thread writes its own
//    record; readers never follow a pointer into a thread, only ids.
//  - TObjectRecord: one per monitor, shared (shared_ptr) by the monitor and
//    by the run it belongs to, so a run can be read after its queue is freed.
//  - Runs: one per TRunScope (a click's start operation), numbered in start
//    order over all kinds ("Guarded Suspension 1", "Worker Thread 2"). The
//    threads and the first monitor made on the starting thread while the
//    scope lives belong to the run. Once the scope has ended and every thread
//    of the run has ended, the run folds: it keeps one summary and lets go of
//    its records.
//  - Quiet runs (TRunScope with TQuiet: a search's): numbered apart (-1, -2,
//    ...), so the shown runs' numbers go on as before. Their threads join the
//    gate and record their schedule as any run's do, but neither they nor the
//    run appear in a snapshot or the history, and once the scope has ended
//    and every thread of the run has ended, the registry lets go of the run
//    altogether (and says so: TQuiet::OnGone), so any number of them leaves
//    nothing behind.
//
// Every registry names its runs, threads and objects in the history
// (History.h) as it makes them; thread ids are unique over all registries.
//
// The program has one registry, Process(), which the free functions below and
// the recording calls use; it is never destroyed, since threads may record
// after static destruction has begun. A registry built apart (a test's) holds
// only what is made through it, and is read with its own Snapshot(); it must
// outlive every record made through it.
//
// Threads: every member may be called from any thread; one lock guards the
// registry's own state. Raises only std::bad_alloc.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "observe/Origin.h"
#include "observe/Recording.h"
#include "observe/Schedule.h"
#include "observe/Snapshot.h"

namespace uObservation {

// One run as the registry keeps it: its object and threads while it goes, a
// summary once it has folded. Guarded by the registry's lock.
struct TRun {
    std::int32_t Number = 0;
    bool Quiet = false;
    std::function<void()> OnGone;  // a quiet run's: called once the registry has let go of it
    std::vector<std::unique_ptr<TThreadRecord>> Owned;  // a quiet run's records, until it ends
    String Title;
    TOrigin Origin;  // what it is, as its starter said (Origin.h)
    std::uint32_t HistoryKey = 0;  // the run in the history's names
    std::string_view SourceFile;  // where its start operation is (compiler's path; static storage)
    bool Sealed = false;  // its start operation has returned
    bool Folded = false;
    std::shared_ptr<TObjectRecord> Object;
    std::vector<TThreadRecord*> Threads;  // owned by the registry until the run folds
    std::vector<TThreadView> Summary;     // once folded
    // The calls its threads made, in their order (kept after it folds, so it can be replayed).
    std::shared_ptr<TRunSchedule> Schedule;
    // A run read from a saved trace: its schedule as saved (nothing runs).
    std::shared_ptr<const TScheduleData> Loaded;
};

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    static TRegistry& Process();

    // A new object record; it becomes the object of the run being started on
    // this thread in this registry, if that run has none yet.
    std::shared_ptr<TObjectRecord> NewObject();

    // A record for a thread object that is about to start (`thread` is its
    // TThread; the record binds to it on the thread's first transition). It
    // joins the run being started on this thread in this registry, if any.
    TThreadRecord& NewThread(const String& name, const void* thread);

    // The record made for `thread` by NewThread, or else a new one for a
    // thread that no TThreadBase stands for (`standIn` is then set), named
    // "main thread" or "thread <tid>".
    TThreadRecord& Bind(const void* thread, bool mainThread, bool& standIn);

    // The thread behind `record` has ended (or will never start): it shows as
    // ended, and its record goes now (outside any run) or when its run folds.
    void Ended(TThreadRecord& record) noexcept;

    // A run of `kind` begins / its start operation has returned, on the
    // calling thread. Runs do not nest on one thread. `where` is the start
    // operation's place: its file is the run's pattern's source. A `quiet`
    // run is kept apart (see above); `onGone` is then called once the
    // registry has let go of it, by the thread that ended it last, with no
    // lock held. In the process registry the gate hears of it first
    // (observe/GateHook.h), and may take it to follow (a replay).
    void BeginRun(const String& kind, std::source_location where = std::source_location::current(), bool quiet = false,
                  std::function<void()> onGone = {});
    void EndRun();

    // Everything a view shows, read at once: see Snapshot.h (defined in Snapshot.cpp).
    TSnapshot Snapshot();

    // Run `number`'s schedule so far, cut to a consistent whole, and its
    // title; false when there is no such run.
    bool ScheduleOf(std::int32_t number, TScheduleData& schedule, String& title);
    // Adds a run read from a saved trace, already over: numbered as a run
    // started now, titled as its pattern's runs are ("Worker Thread 9") with
    // `afterNumber` after the number, so its title names the number a replay
    // of it names; what `origin` says it is, its threads as `threads` say,
    // `schedule` kept to be replayed. Its number.
    std::int32_t AddLoaded(const String& afterNumber, TOrigin origin, std::vector<TThreadView> threads,
                           TScheduleData schedule);

    // The origin of the run being started on this thread (TRunScope sets it
    // before any of its threads is made).
    void SetOrigin(TOrigin origin);
    // Run `number`'s origin; false when there is no such run (quiet runs are none).
    bool OriginOf(std::int32_t number, TOrigin& origin);

    // What the registry holds now: runs shown (ended ones too), quiet runs not
    // let go of yet, and thread records (shown runs' and quiet ones').
    struct TCounts {
        std::size_t Runs = 0, QuietRuns = 0, Records = 0;
    };
    TCounts Counts();

private:
    // Snapshot's steps, in order, all under FLock (Snapshot.cpp): each run's
    // monitor as its own record says it is; every thread's state word once,
    // the monitor's side winning where they disagree; the monitors' threads
    // by name; each run's threads.
    struct TReconciling;
    void ReadMonitorsLocked(TSnapshot& snapshot, TReconciling& r);
    void ReadStatesLocked(TReconciling& r);
    void NameMonitorsLocked(TReconciling& r);
    void ReadThreadsLocked(TSnapshot& snapshot, const TReconciling& r);
    String NameLocked(std::uint32_t thread) const;

    TThreadRecord& AddLocked(const String& name, std::uint32_t run);
    std::unique_ptr<TThreadRecord> TakeLocked(std::uint32_t id);
    void FoldIfOverLocked(TRun& run, std::vector<std::unique_ptr<TThreadRecord>>& released,
                          std::shared_ptr<TObjectRecord>& object);
    // A quiet run that is over is let go of: moved to `gone`, freed by the caller after unlocking.
    void LetGoIfOverLocked(TRun& run, std::unique_ptr<TRun>& gone);

    std::mutex FLock;
    std::int32_t FRunsStarted = 0;                                              // guarded by FLock
    std::int32_t FQuietStarted = 0;                                             // guarded by FLock
    std::size_t FQuietRecords = 0;                                              // guarded by FLock
    std::unordered_map<std::uint32_t, std::unique_ptr<TThreadRecord>> FThreads; // guarded by FLock: every live record
    std::vector<TThreadRecord*> FAll;                                           // guarded by FLock: the same, by FSlot
    std::unordered_map<const void*, TThreadRecord*> FUnbound;                   // guarded by FLock: by TThread, until bound
    std::unordered_map<std::uint32_t, TRun*> FRunOf;                            // guarded by FLock: threads of unfolded runs
    std::vector<std::unique_ptr<TRun>> FRuns;                                   // guarded by FLock, in start order
    std::vector<std::unique_ptr<TRun>> FQuietRuns;                              // guarded by FLock: not let go of yet
};

// The process registry's: see TRegistry.
std::shared_ptr<TObjectRecord> NewObject();
TThreadRecord& NewThread(const String& name, const void* thread);
// Called once, by the thread object's destructor; the record may be gone when
// this returns.
void ThreadEnded(TThreadRecord& record) noexcept;

// A quiet run (see TRegistry): `OnGone` (may be empty) is told when the
// registry has let go of it; it may only signal.
struct TQuiet {
    std::function<void()> OnGone;
};

// Starts a run for as long as it lives: the threads and the first monitor
// made on this thread meanwhile are the run's. Scopes do not nest. The
// scope's own place (filled in by the compiler) names the run's source file.
class TRunScope {
public:
    explicit TRunScope(const String& kind, TRegistry& registry = TRegistry::Process(),
                       std::source_location where = std::source_location::current());
    // A run that is what `origin` says (Origin.h), of kind origin.Pattern.
    explicit TRunScope(TOrigin origin, TRegistry& registry = TRegistry::Process(),
                       std::source_location where = std::source_location::current());
    // A quiet run: shown nowhere, let go of once it ends (see TRegistry).
    TRunScope(TOrigin origin, TQuiet quiet, TRegistry& registry = TRegistry::Process(),
              std::source_location where = std::source_location::current());
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

    // The run's number (to release a chooser's run, to read its schedule).
    std::int32_t Number() const noexcept { return FNumber; }
    // Its schedule as it is recorded (what a quiet run, absent from
    // ScheduleOf, is read through).
    const std::shared_ptr<TRunSchedule>& Schedule() const noexcept { return FSchedule; }

private:
    TRegistry& FRegistry;
    std::int32_t FNumber = 0;
    std::shared_ptr<TRunSchedule> FSchedule;
};

}  // namespace uObservation
