/*
 * Owns the records of threads and monitored objects, and groups them into runs. BeginRun marks the
 * calling thread as starting a run; until EndRun, the objects and threads made through the same
 * registry on that thread join the run. A thread's record is made before the thread itself binds
 * to it, and Ended marks it finished. Whichever comes last, EndRun or the end of the run's last
 * thread, closes the run: a shown run shrinks to a summary, a quiet one is dropped whole. One lock
 * guards the bookkeeping, while released records and runs are freed after it is let go.
 */
#include "observe/Registry.h"

#include "observe/GateHook.h"
#include "observe/History.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace uObservation {

namespace {
// The run this thread is starting, if any, and in which registry.
thread_local TRun* tlsStarting = nullptr;
// Compared with `this` before tlsStarting is used, so a run being started in one registry never
// collects the objects or threads of another.
thread_local TRegistry* tlsStartingIn = nullptr;

// Thread ids are unique in the process, whichever registry makes them, so the
// history never mixes two threads up.
std::atomic<std::uint32_t> gNextThreadId{1};
}  // namespace

TRegistry::TRegistry() = default;

// Only the destroying thread's marks can be cleared here. Left in place, they would point at a
// freed run, and a later registry built at the same address would take that run for its own.
TRegistry::~TRegistry() {
    if (tlsStartingIn == this) {
        tlsStarting = nullptr;
        tlsStartingIn = nullptr;
    }
}

TRegistry& TRegistry::Process() {
    static TRegistry* registry = new TRegistry;  // never destroyed: see the header
    return *registry;
}

std::shared_ptr<TObjectRecord> TRegistry::NewObject() {
    if (tlsStartingIn != this) {
        auto object = std::make_shared<TObjectRecord>();
        THistory::Process().NameObject(object->Id(), 0);
        return object;
    }
    // Made on the thread that starts the run, which alone touches its Quiet.
    auto object = std::make_shared<TObjectRecord>(tlsStarting->Quiet);
    std::lock_guard guard(FLock);
    // The run keeps its first object only; later ones belong to their callers alone.
    if (!tlsStarting->Object) tlsStarting->Object = object;
    if (!tlsStarting->Quiet) THistory::Process().NameObject(object->Id(), tlsStarting->HistoryKey);
    return object;
}

// Makes the record before the thread runs and files it under the address `thread`, where Bind,
// given the same address, picks it up. The new record joins the run being started on the calling
// thread, if there is one in this registry.
TThreadRecord& TRegistry::NewThread(const String& name, const void* thread) {
    std::lock_guard guard(FLock);
    TThreadRecord* made = nullptr;
    if (tlsStartingIn == this && tlsStarting->Quiet) {
        // Owned by its run, never in the snapshot's records nor the history.
        const std::uint32_t id = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
        made = tlsStarting->Owned.emplace_back(std::make_unique<TThreadRecord>(id, name, true)).get();
        // Quiet records are not in FThreads, so Counts needs this separate tally;
        // LetGoIfOverLocked takes the whole run's share off again.
        ++FQuietRecords;
    } else {
        made = &AddLocked(name, tlsStartingIn == this ? tlsStarting->HistoryKey : 0);
    }
    TThreadRecord& record = *made;
    FUnbound[thread] = &record;
    if (tlsStartingIn == this) {
        tlsStarting->Threads.push_back(&record);
        FRunOf[record.Id()] = tlsStarting;
        // Only the process's runs pass the gate: a test's registry keeps its threads free.
        if (this == &Process()) {
            std::uint32_t index = 0;
            record.SetCalls(&tlsStarting->Schedule->AddThread(name, index), tlsStarting->Schedule.get());
            if (TGateHook* gate = GateHook())
                gate->Join(record, tlsStarting->Schedule, index, tlsStarting->Number, tlsStarting->Title);
        }
    }
    return record;
}

// Hands out the record filed by NewThread and removes the entry, so each is bound once. A thread
// nobody announced gets a new record outside any run, and `standIn` tells the caller so.
TThreadRecord& TRegistry::Bind(const void* thread, bool mainThread, bool& standIn) {
    std::lock_guard guard(FLock);
    standIn = false;
    if (auto it = FUnbound.find(thread); it != FUnbound.end()) {
        TThreadRecord& record = *it->second;
        FUnbound.erase(it);
        return record;
    }
    standIn = true;
    String name = mainThread ? String(u"main thread")
                             : u"thread " + Platform::IntToStr(static_cast<std::int64_t>(::syscall(SYS_gettid)));
    return AddLocked(name, 0);
}

// The record may be freed before this returns, so the caller must not touch it afterwards. In a
// run it outlives its thread until the run is over; outside one it goes at once.
void TRegistry::Ended(TThreadRecord& record) noexcept {
    std::vector<std::unique_ptr<TThreadRecord>> released;
    std::shared_ptr<TObjectRecord> object;
    std::unique_ptr<TRun> gone;
    {
        std::lock_guard guard(FLock);
        // Must come before the checks below: they read each thread's word, and the last thread to
        // end has to find itself ended too.
        record.Set(TState::Ended);
        if (!record.Quiet()) THistory::Process().ThreadEnded(record.Id());
        // Searched by record, since the address is not known here. It finds something only when
        // the record was never bound, and keeps a later thread at that address from picking up a
        // dead record.
        std::erase_if(FUnbound, [&](const auto& entry) { return entry.second == &record; });
        const auto run = FRunOf.find(record.Id());
        if (run == FRunOf.end()) {
            released.push_back(TakeLocked(record.Id()));
        } else if (run->second->Quiet) {
            LetGoIfOverLocked(*run->second, gone);
        } else {
            FoldIfOverLocked(*run->second, released, object);
        }
    }
    // Records are freed here, outside the lock: nothing of theirs takes it,
    // but the lock is held no longer than the bookkeeping needs.
    if (gone && gone->OnGone) gone->OnGone();
}

// Runs of both kinds count from 1, quiet ones downwards: the first two shown runs are 1 and 2, the
// first two quiet ones -1 and -2. The sign keeps the numbers apart.
void TRegistry::BeginRun(const String& kind, std::source_location where, bool quiet, std::function<void()> onGone) {
    std::lock_guard guard(FLock);
    auto run = std::make_unique<TRun>();
    run->Quiet = quiet;
    // A quiet run takes no shown number: the shown runs are numbered as if it never was.
    run->Number = quiet ? -++FQuietStarted : ++FRunsStarted;
    run->Title = kind + u" " + Platform::IntToStr(run->Number);
    run->Schedule = std::make_shared<TRunSchedule>(kind);
    // A replay pending on this thread takes the run, before any of its threads is made.
    if (this == &Process())
        if (TGateHook* gate = GateHook()) gate->RunBegins(run->Schedule, run->Number, run->Title);
    run->SourceFile = where.file_name();
    // A plain pointer is enough: the run stays at its heap address when its unique_ptr moves into
    // a list below.
    tlsStarting = run.get();
    tlsStartingIn = this;
    if (quiet) {
        run->OnGone = std::move(onGone);
        FQuietRuns.push_back(std::move(run));
        return;
    }
    run->HistoryKey = THistory::Process().NewRun(run->Title, where.file_name());
    FRuns.push_back(std::move(run));
}

void TRegistry::EndRun() {
    std::vector<std::unique_ptr<TThreadRecord>> released;
    std::shared_ptr<TObjectRecord> object;
    std::unique_ptr<TRun> gone;
    {
        std::lock_guard guard(FLock);
        // Nothing to do on a thread that is starting no run in this registry.
        if (tlsStartingIn != this) return;
        TRun& run = *tlsStarting;
        tlsStarting = nullptr;
        tlsStartingIn = nullptr;
        // Until now more threads could still join, so a run whose first threads had already ended
        // was not yet over. If all have ended by this point, or none was made, the run is closed
        // right below.
        run.Sealed = true;
        if (this == &Process())
            if (TGateHook* gate = GateHook()) gate->Started(run.Number);
        if (run.Quiet)
            LetGoIfOverLocked(run, gone);
        else
            FoldIfOverLocked(run, released, object);
    }
    // Called without the registry's lock, and while the run still exists: `gone` frees it on
    // return.
    if (gone && gone->OnGone) gone->OnGone();
}

TThreadRecord& TRegistry::AddLocked(const String& name, std::uint32_t run) {
    const std::uint32_t id = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    auto record = std::make_unique<TThreadRecord>(id, name);
    TThreadRecord& result = *record;
    // The thread's lane in the history begins here, running.
    THistory::Process().NameThread(id, result.Name(), run);
    THistory::Process().State(id, TState::Running, 0);
    // FThreads owns the record and FAll lists it by pointer; FSlot remembers the position, so
    // TakeLocked can remove it without a search.
    result.FSlot = FAll.size();
    FAll.push_back(&result);
    FThreads.emplace(id, std::move(record));
    return result;
}

// Removes a record from both containers and hands its ownership to the caller; null for an unknown
// id. With four records, taking the one in slot 1 moves the one from slot 3 there and sets its
// FSlot to 1. Taking the last one just assigns it to itself before the pop.
std::unique_ptr<TThreadRecord> TRegistry::TakeLocked(std::uint32_t id) {
    auto it = FThreads.find(id);
    if (it == FThreads.end()) return nullptr;
    std::unique_ptr<TThreadRecord> record = std::move(it->second);
    FThreads.erase(it);
    // The last record takes its place.
    FAll[record->FSlot] = FAll.back();
    FAll[record->FSlot]->FSlot = record->FSlot;
    FAll.pop_back();
    return record;
}

// Once its start has returned and all its threads have ended, a run keeps
// only its summary; its records go to `released` and `object`, for the
// caller to free after unlocking.
void TRegistry::FoldIfOverLocked(TRun& run, std::vector<std::unique_ptr<TThreadRecord>>& released,
                                 std::shared_ptr<TObjectRecord>& object) {
    if (!run.Sealed || run.Folded) return;
    for (const TThreadRecord* thread : run.Threads)
        if (TThreadRecord::StateOf(thread->Word()) != TState::Ended) return;
    run.Folded = true;
    for (TThreadRecord* thread : run.Threads) {
        // Name and count are copied while the record is still at hand; the summary must not point
        // into it.
        run.Summary.emplace_back(thread->Name(), TState::Ended, thread->CountKind(), thread->Count());
        FRunOf.erase(thread->Id());
        released.push_back(TakeLocked(thread->Id()));
    }
    run.Threads.clear();
    object = std::move(run.Object);
}

// The quiet counterpart of FoldIfOverLocked: no summary is kept, and the run leaves the list with
// its records still in it. The caller destroys `gone` after unlocking.
void TRegistry::LetGoIfOverLocked(TRun& run, std::unique_ptr<TRun>& gone) {
    if (!run.Sealed) return;
    for (const auto& thread : run.Owned)
        if (TThreadRecord::StateOf(thread->Word()) != TState::Ended) return;
    // FRunOf holds plain pointers to the run, so its entries must go before the run does.
    for (const auto& thread : run.Owned) FRunOf.erase(thread->Id());
    FQuietRecords -= run.Owned.size();
    const auto it = std::find_if(FQuietRuns.begin(), FQuietRuns.end(), [&](const auto& r) { return r.get() == &run; });
    gone = std::move(*it);
    FQuietRuns.erase(it);
}

TRegistry::TCounts TRegistry::Counts() {
    std::lock_guard guard(FLock);
    return {FRuns.size(), FQuietRuns.size(), FThreads.size() + FQuietRecords};
}

// Looks among the shown runs only, so a quiet run's negative number gives false. The outputs are
// left untouched when no run has the number.
bool TRegistry::ScheduleOf(std::int32_t number, TScheduleData& schedule, String& title) {
    std::shared_ptr<TRunSchedule> recorded;
    {
        std::lock_guard guard(FLock);
        const auto it = std::find_if(FRuns.begin(), FRuns.end(), [&](const auto& run) { return run->Number == number; });
        if (it == FRuns.end()) return false;
        title = (*it)->Title;
        if ((*it)->Loaded) {
            schedule = *(*it)->Loaded;
            return true;
        }
        // The shared pointer keeps the schedule alive once the lock is dropped.
        recorded = (*it)->Schedule;
    }
    if (!recorded) return false;
    schedule = recorded->Read();  // outside the registry's lock: it copies every call
    return true;
}

// Adds a run that is complete from the start. It draws on the same counter as the live ones: after
// two shown runs it becomes 3.
std::int32_t TRegistry::AddLoaded(const String& afterNumber, TOrigin origin, std::vector<TThreadView> threads,
                                  TScheduleData schedule) {
    std::lock_guard guard(FLock);
    auto run = std::make_unique<TRun>();
    run->Number = ++FRunsStarted;
    // Reads the pattern before `origin` is moved from on the next line.
    run->Title = origin.Pattern + u" " + Platform::IntToStr(run->Number) + afterNumber;
    run->Origin = std::move(origin);
    run->HistoryKey = THistory::Process().NewRun(run->Title);
    // Sealed and folded at birth: it has no threads whose end could close it, and its summary is
    // given.
    run->Sealed = true;
    run->Folded = true;
    run->Summary = std::move(threads);
    run->Loaded = std::make_shared<const TScheduleData>(std::move(schedule));
    const std::int32_t number = run->Number;
    FRuns.push_back(std::move(run));
    return number;
}

// Takes effect only between BeginRun and EndRun on the starting thread; otherwise the origin is
// dropped.
void TRegistry::SetOrigin(TOrigin origin) {
    std::lock_guard guard(FLock);
    if (tlsStartingIn == this) tlsStarting->Origin = std::move(origin);
}

bool TRegistry::OriginOf(std::int32_t number, TOrigin& origin) {
    std::lock_guard guard(FLock);
    const auto it = std::find_if(FRuns.begin(), FRuns.end(), [&](const auto& run) { return run->Number == number; });
    if (it == FRuns.end()) return false;
    origin = (*it)->Origin;
    return true;
}

std::shared_ptr<TObjectRecord> NewObject() { return TRegistry::Process().NewObject(); }

TThreadRecord& NewThread(const String& name, const void* thread) { return TRegistry::Process().NewThread(name, thread); }

// The order matters: Ended may free the record, so the gate and the thread's binding must let go
// of it first.
void ThreadEnded(TThreadRecord& record) noexcept {
    if (TGateHook* gate = GateHook()) gate->Leave(record);
    Detail::Unbind(record);
    TRegistry::Process().Ended(record);
}

TRunScope::TRunScope(const String& kind, TRegistry& registry, std::source_location where) : FRegistry(registry) {
    FRegistry.BeginRun(kind, where);
    TOrigin origin;
    origin.Pattern = kind;
    FRegistry.SetOrigin(std::move(origin));
    // Read through tlsStarting, which is set until EndRun; the scope then keeps its own copies,
    // valid after the run is folded.
    FNumber = tlsStarting->Number;  // this thread's, made just now; a number never changes
    FSchedule = tlsStarting->Schedule;
}

TRunScope::TRunScope(TOrigin origin, TRegistry& registry, std::source_location where)
    : TRunScope(origin.Pattern, registry, where) {
    // Replaces the origin the delegated constructor set, which held the pattern alone.
    FRegistry.SetOrigin(std::move(origin));
}

TRunScope::TRunScope(TOrigin origin, TQuiet quiet, TRegistry& registry, std::source_location where)
    : FRegistry(registry) {
    FRegistry.BeginRun(origin.Pattern, where, true, std::move(quiet.OnGone));
    FNumber = tlsStarting->Number;
    FSchedule = tlsStarting->Schedule;
    FRegistry.SetOrigin(std::move(origin));
}

TRunScope::~TRunScope() { FRegistry.EndRun(); }

}  // namespace uObservation
