/*
 * Keeps the live records of threads and monitored objects and tells the history of their changes,
 * so the state can be both read now and rebuilt for a past moment. A thread reaches its own record
 * through a thread-local pointer, bound on first need; its state, count, place and pause are
 * relaxed atomics, while an object's requests, waiting list and condition names sit under that
 * object's lock. Records made quiet keep their changes out of the history. While the gate is on,
 * puts, takes, wake-ups and log lines also go to the gate's hook.
 */
#include "observe/Recording.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "observe/GateHook.h"
#include "observe/History.h"
#include "observe/Registry.h"
#include "platform/Assert.h"
#include "platform/Synchronize.h"
#include "platform/Thread.h"

namespace uObservation {

namespace {

// Starts at 1 because an object id of 0 in a state means no object. Relaxed order is enough, as
// the ids need only be distinct.
std::atomic<std::uint32_t> gNextObjectId{1};

// A thread that no TThreadBase stands for: its record lives until the thread ends.
struct TStandInOwner {
    // Stays null in a thread whose record has another owner, so the destructor then ends nothing.
    TThreadRecord* Record = nullptr;
    ~TStandInOwner() {
        if (Record != nullptr) ThreadEnded(*Record);
    }
};

thread_local TStandInOwner tlsStandIn;

}  // namespace

TThreadRecord::TThreadRecord(std::uint32_t id, const String& name, bool quiet)
    : FId(id), FName(Platform::WithoutLeadingTabs(name)), FQuiet(quiet) {}

TObjectRecord::TObjectRecord(bool quiet) : FId(gNextObjectId.fetch_add(1, std::memory_order_relaxed)), FQuiet(quiet) {}

void TThreadRecord::Show(std::uint64_t word) noexcept {
    // Showing the same word again adds no event to the history.
    if (FShown.load(std::memory_order_relaxed) == word) return;
    FShown.store(word, std::memory_order_relaxed);
    if (!FQuiet) THistory::Process().State(FId, StateOf(word), ObjectOf(word));
}

void TThreadRecord::SetCountKind(TCountKind kind) noexcept {
    FCountKind.store(kind, std::memory_order_relaxed);
    if (!FQuiet) THistory::Process().NameCountKind(FId, static_cast<std::uint8_t>(kind));
}

void TThreadRecord::CountOne() noexcept {
    // A plain load and store, not an atomic add: two threads counting on one record at once could
    // lose a step, so calls for a record must not overlap.
    const std::int32_t count = FCount.load(std::memory_order_relaxed) + 1;
    FCount.store(count, std::memory_order_relaxed);
    if (!FQuiet) THistory::Process().Count(FId, count);
}

void TThreadRecord::SetPlace(const std::source_location& where) noexcept {
    // Compared as raw bits, since source_location has no equality of its own. The bit_cast
    // compiles only where it is exactly 64 bits wide; the history keeps the same word and its
    // reader casts it back.
    if (std::bit_cast<std::uint64_t>(FPlace.load(std::memory_order_relaxed)) == std::bit_cast<std::uint64_t>(where)) return;
    FPlace.store(where, std::memory_order_relaxed);
    if (!FQuiet) THistory::Process().Place(FId, std::bit_cast<std::uint64_t>(where));
}

// The history hears of every change of the time left shown, each with its
// hold's number; the end of a hold that showed a time is marked, so that a
// show of it by whoever paused or stepped, written there after the end, is
// known for late.
void TThreadRecord::BeginPause(std::uint32_t hold, std::int64_t leftUs) noexcept {
    const std::uint64_t shown = uPauseWord::Pack(hold, leftUs);
    // A hold that shows no time (leftUs below 0) is stored but not told. With hold 3 and 1500 us
    // left, the low 40 bits hold 1501, so that 0 can mean no time shown.
    if (uPauseWord::ShowsTime(shown) && !FQuiet) THistory::Process().Pause(FId, shown, false);  // first, as SetWord does
    FPause.store(shown, std::memory_order_relaxed);
}

void TThreadRecord::EndPause() noexcept {
    // The exchange takes the last word shown, including one ShowPauseLeft put there meanwhile; a
    // show that comes later finds 0 here and no longer matches its hold.
    const std::uint64_t was = FPause.exchange(0, std::memory_order_relaxed);
    if (uPauseWord::ShowsTime(was) && !FQuiet) THistory::Process().Pause(FId, uPauseWord::HoldAlone(was), true);
}

void TThreadRecord::ShowPauseLeft(std::uint32_t hold, std::int64_t leftUs) noexcept {
    const std::uint64_t shown = uPauseWord::Pack(hold, leftUs);
    std::uint64_t now = FPause.load(std::memory_order_relaxed);
    // A failed exchange reloads the word, so the hold is checked again on each turn and a time is
    // never written over a later hold or an ended one. Hold 0 is refused because it would match
    // the empty word.
    while (uPauseWord::SameHold(now, hold) && hold != 0) {
        if (FPause.compare_exchange_weak(now, shown, std::memory_order_relaxed)) {
            // After the exchange, now is the word that was replaced; an unchanged time is not told
            // again.
            if (now != shown && !FQuiet) THistory::Process().Pause(FId, shown, false);
            return;
        }
    }
}

void TObjectRecord::Describe(String kind, std::int32_t capacity) {
    if (FQuiet) {
        std::lock_guard guard(FLock);
        FKind = std::move(kind);
        FCapacity = capacity;
        return;
    }
    // Told before the kind is moved into the field below, which leaves the parameter unspecified.
    THistory::Process().DescribeObject(FId, kind, capacity);
    std::lock_guard guard(FLock);
    FKind = std::move(kind);
    FCapacity = capacity;
    THistory::Process().Fill(FId, static_cast<std::int32_t>(FRequests.size()), FCapacity);
}

// The fill goes to the history under the lock, so an object's fills are in
// time order there.
void TObjectRecord::Pushed(const String& label) {
    if (FQuiet) return;  // no view reads its requests, and its steps are not told
    String shown = Platform::WithoutLeadingTabs(label);
    // The hook runs before the lock is taken and before the request is listed, so nothing it does
    // happens with this object's lock held.
    if (Detail::gGateOn.load(std::memory_order_relaxed)) [[unlikely]]
        GateHook()->Put(shown);
    std::lock_guard guard(FLock);
    THistory::Process().Request(FId, shown);  // before its fill, so a reader has the label first
    FRequests.push_back(std::move(shown));
    THistory::Process().Fill(FId, static_cast<std::int32_t>(FRequests.size()), FCapacity);
}

void TObjectRecord::Popped() {
    if (FQuiet) return;
    String taken;
    {
        std::lock_guard guard(FLock);
        // With nothing listed, the label stays empty, yet the fill of 0 and the hook's call still
        // go out.
        if (!FRequests.empty()) {
            taken = std::move(FRequests.front());
            FRequests.pop_front();
        }
        THistory::Process().Fill(FId, static_cast<std::int32_t>(FRequests.size()), FCapacity);
    }
    if (Detail::gGateOn.load(std::memory_order_relaxed)) [[unlikely]]
        GateHook()->Took(taken);
}

String TObjectRecord::Kind() const {
    std::lock_guard guard(FLock);
    return FKind;
}

void TObjectRecord::Listed(std::uint32_t thread, std::uint8_t condition) {
    if (FQuiet) return;
    std::lock_guard guard(FLock);
    FWaiting.push_back(thread);
    try {
        FWaitingOn.push_back(condition);
    } catch (...) {
        FWaiting.pop_back();  // the two stay one entry each
        throw;
    }
}

void TObjectRecord::Unlisted(std::uint32_t thread) {
    if (FQuiet) return;
    std::lock_guard guard(FLock);
    // A thread that is not listed changes nothing. The condition goes first, because its index
    // comes from the iterator that the second erase invalidates.
    if (auto it = std::find(FWaiting.begin(), FWaiting.end(), thread); it != FWaiting.end()) {
        FWaitingOn.erase(FWaitingOn.begin() + (it - FWaiting.begin()));
        FWaiting.erase(it);
    }
}

// Closes the gaps in place, so those left keep their order: threads 4, 5, 6 on conditions 1, 2, 1
// become just 5 on 2 when condition 1 is cleared. A quiet object's lists are empty, as Listed adds
// nothing to them.
void TObjectRecord::AllUnlisted(std::uint8_t condition) {
    std::lock_guard guard(FLock);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < FWaiting.size(); ++i)
        if (FWaitingOn[i] != condition) {
            FWaiting[kept] = FWaiting[i];
            FWaitingOn[kept] = FWaitingOn[i];
            ++kept;
        }
    FWaiting.resize(kept);
    FWaitingOn.resize(kept);
}

// Numbers run from 1 to 255, leaving 0 for no named condition. A quiet object still gets numbers
// but keeps no names, so ConditionName gives an empty string for them.
std::uint8_t TObjectRecord::AddCondition(const String& name) {
    std::lock_guard guard(FLock);
    Platform::Assert(FConditionCount < 255, u"Assertion failure: an object has at most 255 conditions");
    if (!FQuiet) FConditions.push_back(name);
    return ++FConditionCount;
}

String TObjectRecord::ConditionName(std::uint8_t condition) const {
    std::lock_guard guard(FLock);
    return condition == 0 || condition > FConditions.size() ? String() : FConditions[condition - 1];
}

TThreadRecord& Detail::BindCurrent() {
    bool standIn = false;
    TThreadRecord& record =
        TRegistry::Process().Bind(Platform::TThread::CurrentThread(), Platform::IsMainThread(), standIn);
    tlsThread = &record;
    // A record that no TThreadBase owns ends with its thread; a TThreadBase
    // ends its own in its destructor.
    if (standIn) tlsStandIn.Record = &record;
    return record;
}

// Clears only the calling thread's own pointer; a record unbound from another thread leaves the
// caller's binding alone.
void Detail::Unbind(TThreadRecord& record) noexcept {
    if (tlsThread == &record) tlsThread = nullptr;
}

TThreadRecord& WaitBegins(TObjectRecord& object) {
    TThreadRecord& self = CurrentThreadRecord();
    self.Set(TState::Waiting, object.Id());
    // Only the holder's own wait gives the monitor up in the record; another thread's hold is left
    // as it is.
    if (object.HolderId() == self.Id()) object.ClearHolder();
    return self;
}

// Runs on the notifier's thread, which is why the current record gives the notifier and the waiter
// is passed in.
void Woke(TThreadRecord& waiter, const TObjectRecord& object, TWakeCall call, std::int64_t timeNs) {
    const std::uint32_t notifier = CurrentThreadRecord().Id();
    waiter.SetWokenBy(notifier, call);
    if (!object.Quiet()) THistory::Process().Wake(timeNs, notifier, waiter.Id(), object.Id(), call);
    if (Detail::gGateOn.load(std::memory_order_seq_cst)) [[unlikely]]
        GateHook()->Woke(waiter);
}

// The reverse of Woke: the thread whose wait ended calls this itself and names the terminator. The
// time is the caller's, so the event may be written later than the moment it bears.
void TerminatedWait(const TObjectRecord& object, std::uint32_t terminator, std::int64_t timeNs) {
    if (object.Quiet()) return;
    THistory::Process().Wake(timeNs, terminator, CurrentThreadRecord().Id(), object.Id(), TWakeCall::Terminate);
}

void Logged(const String& line) {
    // The line is in the history before the hook hears of it.
    THistory::Process().Log(CurrentThreadRecord().Id(), line);
    if (Detail::gGateOn.load(std::memory_order_relaxed)) [[unlikely]]
        GateHook()->Logged(line);
}

}  // namespace uObservation
