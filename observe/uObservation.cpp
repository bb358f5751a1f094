#include "observe/uObservation.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/Synchronize.h"
#include "platform/Thread.h"

namespace uObservation {

namespace {

std::atomic<std::uint32_t> gNextObjectId{1};

String WithoutLeadingTabs(const String& name) {
    const auto first = name.find_first_not_of(u'\t');
    return first == String::npos ? String() : name.substr(first);
}

// A thread that no TThreadBase stands for: its record lives until the thread ends.
struct TStandInOwner {
    TThreadRecord* Record = nullptr;
    ~TStandInOwner() {
        if (Record != nullptr) ThreadEnded(*Record);
    }
};

thread_local TStandInOwner tlsStandIn;

}  // namespace

// One run: its object and threads while it goes, a summary once it has folded.
struct TRun {
    std::int32_t Number = 0;
    String Title;
    bool Sealed = false;  // its start operation has returned
    bool Folded = false;
    std::shared_ptr<TObjectRecord> Object;
    std::vector<TThreadRecord*> Threads;  // owned by the registry until the run folds
    std::vector<TThreadView> Summary;     // once folded
};

namespace {
thread_local TRun* tlsStarting = nullptr;  // the run this thread is starting, if any
}

// Everything a snapshot reads, under one lock. Never destroyed: threads may
// record after static destruction has begun.
class TRegistry {
public:
    static TRegistry& Instance() {
        static TRegistry* registry = new TRegistry;
        return *registry;
    }

    TThreadRecord& NewThread(const String& name, const void* thread) {
        std::lock_guard guard(FLock);
        TThreadRecord& record = AddLocked(name);
        FUnbound[thread] = &record;
        if (tlsStarting != nullptr) {
            tlsStarting->Threads.push_back(&record);
            FRunOf[record.Id()] = tlsStarting;
        }
        return record;
    }

    // The record made for `thread` by NewThread, or else a new one for a
    // thread that no TThreadBase stands for (`standIn` is then set).
    TThreadRecord& Bind(const void* thread, bool mainThread, bool& standIn) {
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
        return AddLocked(name);
    }

    void Ended(TThreadRecord& record) noexcept {
        std::vector<std::unique_ptr<TThreadRecord>> released;
        std::shared_ptr<TObjectRecord> object;
        {
            std::lock_guard guard(FLock);
            record.Set(TState::Ended);
            std::erase_if(FUnbound, [&](const auto& entry) { return entry.second == &record; });
            const auto run = FRunOf.find(record.Id());
            if (run == FRunOf.end()) {
                released.push_back(TakeLocked(record.Id()));
            } else {
                FoldIfOverLocked(*run->second, released, object);
            }
        }
        // Records are freed outside the lock (nothing of theirs takes it, but
        // the lock is held no longer than the bookkeeping needs).
    }

    void BeginRun(const String& kind) {
        std::lock_guard guard(FLock);
        auto run = std::make_unique<TRun>();
        run->Number = ++FRunsStarted;
        run->Title = kind + u" " + Platform::IntToStr(run->Number);
        tlsStarting = run.get();
        FRuns.push_back(std::move(run));
    }

    void EndRun() {
        std::vector<std::unique_ptr<TThreadRecord>> released;
        std::shared_ptr<TObjectRecord> object;
        std::lock_guard guard(FLock);
        if (tlsStarting == nullptr) return;
        tlsStarting->Sealed = true;
        FoldIfOverLocked(*tlsStarting, released, object);
        tlsStarting = nullptr;
    }

    void AttachObject(const std::shared_ptr<TObjectRecord>& object) {
        if (tlsStarting == nullptr) return;
        std::lock_guard guard(FLock);
        if (!tlsStarting->Object) tlsStarting->Object = object;
    }

    TSnapshot Snapshot();

private:
    TThreadRecord& AddLocked(const String& name) {
        const std::uint32_t id = FNextThreadId++;
        auto record = std::make_unique<TThreadRecord>(id, name);
        TThreadRecord& result = *record;
        result.FSlot = FAll.size();
        FAll.push_back(&result);
        FThreads.emplace(id, std::move(record));
        return result;
    }

    std::unique_ptr<TThreadRecord> TakeLocked(std::uint32_t id) {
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
    void FoldIfOverLocked(TRun& run, std::vector<std::unique_ptr<TThreadRecord>>& released,
                          std::shared_ptr<TObjectRecord>& object) {
        if (!run.Sealed || run.Folded) return;
        for (const TThreadRecord* thread : run.Threads)
            if (TThreadRecord::StateOf(thread->Word()) != TState::Ended) return;
        run.Folded = true;
        for (TThreadRecord* thread : run.Threads) {
            run.Summary.push_back({thread->Name(), TState::Ended, thread->CountKind(), thread->Count()});
            FRunOf.erase(thread->Id());
            released.push_back(TakeLocked(thread->Id()));
        }
        run.Threads.clear();
        object = std::move(run.Object);
    }

    std::mutex FLock;
    std::uint32_t FNextThreadId = 1;                                           // guarded by FLock
    std::int32_t FRunsStarted = 0;                                             // guarded by FLock
    std::unordered_map<std::uint32_t, std::unique_ptr<TThreadRecord>> FThreads; // guarded by FLock: every live record
    std::vector<TThreadRecord*> FAll;                                          // guarded by FLock: the same, by FSlot
    std::unordered_map<const void*, TThreadRecord*> FUnbound;                  // guarded by FLock: by TThread, until bound
    std::unordered_map<std::uint32_t, TRun*> FRunOf;                           // guarded by FLock: threads of unfolded runs
    std::vector<std::unique_ptr<TRun>> FRuns;                                  // guarded by FLock, in start order
};

const char16_t* StateWord(TState state) noexcept {
    switch (state) {
        case TState::Running: return u"running";
        case TState::Sleeping: return u"sleeping";
        case TState::Entering: return u"entering";
        case TState::Holding: return u"holding";
        case TState::Waiting: return u"waiting";
        case TState::Delivering: return u"delivering";
        case TState::Ended: return u"ended";
    }
    return u"running";
}

const char16_t* CountWord(TCountKind kind) noexcept {
    switch (kind) {
        case TCountKind::Put: return u"put";
        case TCountKind::Handled: return u"handled";
        case TCountKind::Executed: return u"executed";
        case TCountKind::None: break;
    }
    return u"";
}

// --- Records ---------------------------------------------------------------------------

TThreadRecord::TThreadRecord(std::uint32_t id, const String& name) : FId(id), FName(WithoutLeadingTabs(name)) {}

TObjectRecord::TObjectRecord() : FId(gNextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

void TObjectRecord::Describe(String kind, std::int32_t capacity) {
    std::lock_guard guard(FLock);
    FKind = std::move(kind);
    FCapacity = capacity;
}

void TObjectRecord::Pushed(const String& label) {
    String shown = WithoutLeadingTabs(label);
    std::lock_guard guard(FLock);
    FRequests.push_back(std::move(shown));
}

void TObjectRecord::Popped() {
    std::lock_guard guard(FLock);
    if (!FRequests.empty()) FRequests.pop_front();
}

void TObjectRecord::Listed(std::uint32_t thread) {
    std::lock_guard guard(FLock);
    FWaiting.push_back(thread);
}

void TObjectRecord::Unlisted(std::uint32_t thread) {
    std::lock_guard guard(FLock);
    if (auto it = std::find(FWaiting.begin(), FWaiting.end(), thread); it != FWaiting.end()) FWaiting.erase(it);
}

void TObjectRecord::AllUnlisted() {
    std::lock_guard guard(FLock);
    FWaiting.clear();
}

std::shared_ptr<TObjectRecord> NewObject() {
    auto object = std::make_shared<TObjectRecord>();
    TRegistry::Instance().AttachObject(object);
    return object;
}

TThreadRecord& NewThread(const String& name, const void* thread) {
    return TRegistry::Instance().NewThread(name, thread);
}

void ThreadEnded(TThreadRecord& record) noexcept {
    if (Detail::tlsThread == &record) Detail::tlsThread = nullptr;
    TRegistry::Instance().Ended(record);
}

TRunScope::TRunScope(const String& kind) { TRegistry::Instance().BeginRun(kind); }

TRunScope::~TRunScope() { TRegistry::Instance().EndRun(); }

TThreadRecord& Detail::BindCurrent() {
    bool standIn = false;
    TThreadRecord& record =
        TRegistry::Instance().Bind(Platform::TThread::CurrentThread(), Platform::IsMainThread(), standIn);
    tlsThread = &record;
    // A record that no TThreadBase owns ends with its thread; a TThreadBase
    // ends its own in its destructor.
    if (standIn) tlsStandIn.Record = &record;
    return record;
}

std::uint32_t WaitBegins(TObjectRecord& object) {
    TThreadRecord& self = CurrentThreadRecord();
    self.Set(TState::Waiting, object.Id());
    if (object.HolderId() == self.Id()) object.ClearHolder();
    object.Listed(self.Id());
    return self.Id();
}

// Reads every run under the registry's lock, and each run's monitor under its
// record's lock. Each thread's state word is read once, and where it
// disagrees with what its monitor says (a transition in flight) the monitor's
// side is shown: the holder holds, the listed wait, and any other thread
// bound for that monitor is entering it.
TSnapshot TRegistry::Snapshot() {
    TSnapshot snapshot;
    std::lock_guard guard(FLock);

    struct TTruth {
        std::uint32_t Holder = 0;
        std::int32_t Depth = 0;
        std::vector<std::uint32_t> Waiting;
        std::vector<std::uint32_t> Entering;
        TObjectView* View = nullptr;
    };
    std::vector<TTruth> truths;
    std::unordered_map<std::uint32_t, std::size_t> truthOf;  // object id -> truths[]

    snapshot.Runs.reserve(FRuns.size());  // views are pointed to below: no reallocation
    for (const auto& run : FRuns) {
        TRunView& view = snapshot.Runs.emplace_back();
        view.Number = run->Number;
        view.Title = run->Title;
        view.Ended = run->Folded;
        if (run->Folded) {
            view.Threads = run->Summary;
            continue;
        }
        if (!run->Object) continue;
        TObjectRecord& object = *run->Object;
        TTruth truth;
        {
            // The list's lock first, then the holder (see the header).
            std::lock_guard objectGuard(object.FLock);
            truth.Waiting = object.FWaiting;
            const std::uint64_t held = object.FHeld.load(std::memory_order_acquire);
            truth.Holder = static_cast<std::uint32_t>(held >> 32);
            truth.Depth = static_cast<std::int32_t>(held & 0xffffffffu);
            view.Object.Kind = object.FKind;
            view.Object.Capacity = object.FCapacity;
            view.Object.Requests.assign(object.FRequests.begin(), object.FRequests.end());
        }
        view.HasObject = true;
        truth.View = &view.Object;
        if (truthOf.emplace(object.Id(), truths.size()).second) truths.push_back(std::move(truth));
    }

    std::unordered_map<std::uint32_t, std::uint32_t> holding;  // thread -> object
    std::unordered_map<std::uint32_t, std::uint32_t> waiting;  // thread -> object
    for (const auto& [objectId, index] : truthOf) {
        if (truths[index].Holder != 0) holding.emplace(truths[index].Holder, objectId);
        for (std::uint32_t thread : truths[index].Waiting) waiting.emplace(thread, objectId);
    }

    // Every state word once, in the records' order (FSlot).
    std::vector<TState> shown(FAll.size());
    for (std::size_t slot = 0; slot < FAll.size(); ++slot) {
        const std::uint32_t id = FAll[slot]->Id();
        const std::uint64_t word = FAll[slot]->Word();
        TState state = TThreadRecord::StateOf(word);
        if (holding.count(id) != 0) {
            state = TState::Holding;
        } else if (waiting.count(id) != 0) {
            state = TState::Waiting;
        } else if (state == TState::Entering || state == TState::Waiting) {
            if (auto it = truthOf.find(TThreadRecord::ObjectOf(word)); it != truthOf.end()) {
                state = TState::Entering;
                truths[it->second].Entering.push_back(id);
            }
        }
        shown[slot] = state;
    }

    const auto nameOf = [this](std::uint32_t id) {
        const auto it = FThreads.find(id);
        return it == FThreads.end() ? String(u"an ended thread") : it->second->Name();
    };
    for (TTruth& truth : truths) {
        TObjectView& view = *truth.View;
        if (truth.Holder != 0) {
            view.Holder = nameOf(truth.Holder);
            view.Depth = truth.Depth;
        }
        for (std::uint32_t id : truth.Waiting) view.Waiting.push_back(nameOf(id));
        std::sort(truth.Entering.begin(), truth.Entering.end());
        for (std::uint32_t id : truth.Entering) view.Entering.push_back(nameOf(id));
    }

    for (std::size_t r = 0; r < FRuns.size(); ++r) {
        const TRun& run = *FRuns[r];
        if (run.Folded) continue;
        std::vector<TThreadView>& threads = snapshot.Runs[r].Threads;
        threads.reserve(run.Threads.size());
        for (const TThreadRecord* record : run.Threads)
            threads.push_back({record->Name(), shown[record->FSlot], record->CountKind(), record->Count()});
    }
    return snapshot;
}

TSnapshot Snapshot() { return TRegistry::Instance().Snapshot(); }

// --- Text ------------------------------------------------------------------------------

namespace {

String Joined(const std::vector<String>& items) {
    if (items.empty()) return u"none";
    String text;
    for (const String& item : items) {
        if (!text.empty()) text += u", ";
        text += item;
    }
    return text;
}

// Appends `separator`, the count word and the count, when the thread counts.
// (Appended piece by piece: g++ 12 warns falsely on "literal + temporary".)
void AppendCount(String& line, const char16_t* separator, const TThreadView& thread) {
    if (thread.CountKind == TCountKind::None) return;
    line += separator;
    line += CountWord(thread.CountKind);
    line += u' ';
    line += Platform::IntToStr(thread.Count);
}

}  // namespace

String RunLine(const TRunView& run) {
    if (!run.Ended) return run.Title;
    String line = run.Title + u": ended";
    for (std::size_t i = 0; i < run.Threads.size(); ++i) {
        const TThreadView& thread = run.Threads[i];
        line += i == 0 ? u"; " : u", ";
        line += thread.Name;
        AppendCount(line, u" ", thread);
    }
    return line;
}

String ObjectLine(const TObjectView& object) {
    String line;
    if (!object.Kind.empty()) {
        const auto count = static_cast<std::int64_t>(object.Requests.size());
        line = object.Kind + u" ";
        if (object.Capacity > 0)
            line += u"ring " + Platform::IntToStr(count) + u"/" + Platform::IntToStr(object.Capacity);
        else
            line += Platform::IntToStr(count) + (count == 1 ? u" request" : u" requests");
        if (!object.Requests.empty()) line += u": " + Joined(object.Requests);
        line += u"; ";
    }
    if (object.Holder.empty())
        line += u"monitor free";
    else
        line += u"monitor held by " + object.Holder + u" at depth " + Platform::IntToStr(object.Depth);
    line += u"; waiting: " + Joined(object.Waiting);
    line += u"; entering: " + Joined(object.Entering);
    return line;
}

String ThreadLine(const TThreadView& thread) {
    String line = thread.Name + u", " + StateWord(thread.State);
    AppendCount(line, u", ", thread);
    return line;
}

String AsText(const TSnapshot& snapshot) {
    String text;
    for (const TRunView& run : snapshot.Runs) {
        text += RunLine(run) + u"\n";
        if (run.Ended) continue;
        if (run.HasObject) text += u"  " + ObjectLine(run.Object) + u"\n";
        for (const TThreadView& thread : run.Threads) text += u"  " + ThreadLine(thread) + u"\n";
    }
    return text;
}

}  // namespace uObservation
