/*
 * Stores each thread's calls in a chain of chunks and works out which of those calls can be
 * followed in a consistent order. A TCallLog is written by its own thread and read by others
 * through two release/acquire pairs, the count and the chunk links. TRunSchedule::Read copies the
 * logs, turns record ids into indices and passes the result to CutToConsistent. CutToConsistent
 * and Linearize both drive a TScheduleCursor, asking Check first and calling Advance only on a
 * verdict of Now.
 */
#include "observe/Schedule.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace uObservation {

namespace {
// A thread's first chunk is small (most make a few hundred calls); the next ones larger.
constexpr std::uint32_t kFirstChunk = 128;
constexpr std::uint32_t kLaterChunk = 2048;

// The longest pause a schedule may hold: far more than any run pauses, small
// enough that a hostile one cannot stop a run for ever.
constexpr std::int64_t kLongestPauseNs = std::int64_t{60} * 1'000'000'000;
// More calls per thread than any run makes; a file claiming more is refused.
constexpr std::size_t kMostCalls = 1'000'000;
}  // namespace

// Header and entries share one allocation, but only the header is constructed. The entry slots
// stay raw until Append assigns them, so nothing may read past the published count.
TCallLog::TChunk* TCallLog::TChunk::Make(std::uint32_t capacity) noexcept {
    void* block = ::operator new(sizeof(TChunk) + capacity * sizeof(TCallEntry), std::nothrow);
    if (block == nullptr) return nullptr;
    auto* chunk = new (block) TChunk;
    chunk->Capacity = capacity;
    return chunk;
}

// The block came from plain operator new, so the destructor is called by hand and the memory
// returned separately; a delete expression would not match how it was made.
void TCallLog::TChunk::Free(TChunk* chunk) noexcept {
    chunk->~TChunk();
    ::operator delete(chunk);
}

TCallLog::TCallLog() : FHead(TChunk::Make(kFirstChunk)), FTail(FHead) {
    // FTail copies FHead, which works because FHead is declared first. When this throws, the
    // destructor does not run, and there is no chunk to free.
    if (FHead == nullptr) throw std::bad_alloc();
    FNext = FHead->Entries();
    FEnd = FNext + FHead->Capacity;
}

TCallLog::~TCallLog() {
    TChunk* chunk = FHead;
    while (chunk != nullptr) {
        // Next is read before the chunk is freed. Relaxed is enough only because no thread may
        // still append or read when the log is destroyed.
        TChunk* next = chunk->Next.load(std::memory_order_relaxed);
        TChunk::Free(chunk);
        chunk = next;
    }
}

bool TCallLog::Grow() noexcept {
    TChunk* chunk = TChunk::Make(kLaterChunk);
    if (chunk == nullptr) return false;
    // The release store publishes the chunk's Capacity along with its address, for readers that
    // load Next with acquire. On the failure path above nothing has changed, so FNext still equals
    // FEnd and the next Append tries again.
    FTail->Next.store(chunk, std::memory_order_release);
    FTail = chunk;
    FNext = chunk->Entries();
    FEnd = FNext + chunk->Capacity;
    return true;
}

TCallEntry TCallLog::Last() const {
    const std::uint32_t count = Count();
    std::uint32_t base = 0;
    const TChunk* chunk = FHead;
    while (chunk != nullptr) {
        // With 129 calls the newest has index 128: the first chunk covers 0 to 127, so base
        // becomes 128 and entry 0 of the second chunk is returned.
        if (count - 1 < base + chunk->Capacity) return chunk->Entries()[count - 1 - base];
        base += chunk->Capacity;
        chunk = chunk->Next.load(std::memory_order_acquire);
    }
    return {};
}

std::vector<TCallEntry> TCallLog::Read(std::uint32_t count) const {
    count = std::min(count, Count());
    std::vector<TCallEntry> calls;
    calls.reserve(count);
    const TChunk* chunk = FHead;
    while (chunk != nullptr && calls.size() < count) {
        // The tail chunk may be partly filled, so no more is taken than the count allows: for 200
        // calls, 128 from the first chunk and 72 from the second.
        const std::uint32_t take = std::min<std::uint32_t>(chunk->Capacity, count - static_cast<std::uint32_t>(calls.size()));
        calls.insert(calls.end(), chunk->Entries(), chunk->Entries() + take);
        chunk = chunk->Next.load(std::memory_order_acquire);
    }
    return calls;
}

void CutToConsistent(TScheduleData& data) {
    // Gives each named thread exactly one list: surplus lists are dropped and absent ones become
    // empty, so the indices below fit both vectors.
    data.Calls.resize(data.Threads.size());
    // A pause no run could make ends what can be followed of its thread.
    for (auto& calls : data.Calls)
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].Call == TCall::Pause && (calls[i].Value < 0 || calls[i].Value > kLongestPauseNs)) {
                calls.resize(i);
                break;
            }
    // What can be made, made greedily: a call made never stops another from
    // becoming possible, so what is reached when nothing more can go is the
    // largest part that can be followed, whichever order it was reached in.
    // Gaps in the numbers (a schedule read while its run went on), numbers
    // used twice and cycles (a hostile file) all stop here.
    TScheduleCursor cursor(data);
    // Passes repeat because a later thread can free an earlier one. If thread 0 waits with number
    // 1 and thread 1 holds number 0, the first pass moves thread 1 and the second moves thread 0.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::uint32_t t = 0; t < data.Calls.size(); ++t)
            while (cursor.Made(t) < data.Calls[t].size() &&
                   cursor.Check(t, data.Calls[t][cursor.Made(t)].Call, data.Calls[t][cursor.Made(t)].Condition) ==
                       TScheduleCursor::TVerdict::Now) {
                cursor.Advance(t);
                moved = true;
            }
    }
    // The cursor works on its own copy, so its positions still index these lists; each keeps just
    // the prefix that was made.
    for (std::uint32_t t = 0; t < data.Calls.size(); ++t) data.Calls[t].resize(cursor.Made(t));
}

// Returns the first complaint found. It tests shape and ranges only; whether the numbers fit
// together is left to CutToConsistent.
std::string Problem(const TScheduleData& data, std::size_t threads) {
    if (data.Threads.size() != threads)
        return "the run has " + std::to_string(threads) + " threads, the schedule names " +
               std::to_string(data.Threads.size());
    if (data.Calls.size() != data.Threads.size()) return "the schedule's calls do not match its threads";
    for (std::size_t t = 0; t < data.Calls.size(); ++t) {
        if (data.Calls[t].size() > kMostCalls) return "thread " + std::to_string(t) + " has too many calls";
        for (const TCallEntry& call : data.Calls[t]) {
            if (static_cast<int>(call.Call) >= kCallKinds) return "a call of thread " + std::to_string(t) + " is of no known kind";
            if (call.Value < 0) return "a call of thread " + std::to_string(t) + " has a negative number";
            if (call.Call == TCall::Pause && call.Value > kLongestPauseNs)
                return "a pause of thread " + std::to_string(t) + " is longer than a minute";
            if (IsMonitorCall(call.Call) && call.Object != 0) return "a call of thread " + std::to_string(t) + " names an object the run does not have";
            if (call.Condition != 0 && !IsConditionCall(call.Call))
                return "a call of thread " + std::to_string(t) + " names a condition it does not take";
        }
    }
    return {};
}

// If thread 0 holds numbers 0 and 1 and thread 1 holds number 2, the order is 0, 0, 1. On
// inconsistent data it stops at the first deadlock and returns a shorter order.
std::vector<std::uint32_t> Linearize(const TScheduleData& data) {
    TScheduleCursor cursor(data);
    std::vector<std::uint32_t> order;
    for (;;) {
        bool moved = false;
        for (std::uint32_t t = 0; t < data.Calls.size(); ++t) {
            const auto& calls = data.Calls[t];
            const std::uint32_t made = cursor.Made(t);
            if (made >= calls.size()) continue;
            if (cursor.Check(t, calls[made].Call, calls[made].Condition) != TScheduleCursor::TVerdict::Now) continue;
            cursor.Advance(t);
            order.push_back(t);
            moved = true;
            break;  // the lowest thread that can go, each time
        }
        if (!moved) return order;
    }
}

std::vector<std::uint32_t> CountsAfter(const TScheduleData& data, std::size_t step) {
    std::vector<std::uint32_t> counts(data.Calls.size(), 0);
    const std::vector<std::uint32_t> order = Linearize(data);
    // The step itself is included: for the order 0, 0, 1, step 1 gives counts 2 and 0. A step past
    // the end gives the totals.
    for (std::size_t i = 0; i <= step && i < order.size(); ++i) ++counts[order[i]];
    return counts;
}

// FPos is sized from FData, not from the moved-from parameter, which relies on FData being
// declared first.
TScheduleCursor::TScheduleCursor(TScheduleData data) : FData(std::move(data)), FPos(FData.Calls.size(), 0) {}

TScheduleCursor::TVerdict TScheduleCursor::Check(std::uint32_t thread, TCall call, std::uint8_t condition) const {
    const TCallEntry* next = Next(thread);
    if (next == nullptr) return TVerdict::PastEnd;
    if (next->Call != call || next->Condition != condition) return TVerdict::Diverged;
    if (IsMonitorCall(call)) {
        const auto it = FNextOnObject.find(next->Object);
        // An object not met yet starts at number 0. A number already passed, such as a duplicate,
        // also yields NotYet and stays so, which is how a cut stops there.
        const std::int64_t expected = it == FNextOnObject.end() ? 0 : it->second;
        return next->Value == expected ? TVerdict::Now : TVerdict::NotYet;
    }
    if (call == TCall::Log) return next->Value == FNextLog ? TVerdict::Now : TVerdict::NotYet;
    return TVerdict::Now;
}

const TCallEntry* TScheduleCursor::Next(std::uint32_t thread) const {
    if (thread >= FData.Calls.size() || FPos[thread] >= FData.Calls[thread].size()) return nullptr;
    return &FData.Calls[thread][FPos[thread]];
}

// Does not test the verdict itself: the next number is set from the call's own value, so advancing
// a call that was NotYet would skip the numbers in between.
void TScheduleCursor::Advance(std::uint32_t thread) {
    const TCallEntry* made = Next(thread);
    if (made == nullptr) return;
    ++FPos[thread];
    if (IsMonitorCall(made->Call)) FNextOnObject[made->Object] = made->Value + 1;
    if (made->Call == TCall::Log) FNextLog = made->Value + 1;
}

bool TScheduleCursor::Done() const {
    for (std::uint32_t t = 0; t < FData.Calls.size(); ++t)
        if (FPos[t] < FData.Calls[t].size()) return false;
    return true;
}

TCallLog& TRunSchedule::AddThread(const String& name, std::uint32_t& index) {
    std::lock_guard guard(FLock);
    index = static_cast<std::uint32_t>(FThreads.size());
    FNames.push_back(name);
    // Logs are held by pointer so the returned reference stays valid when the vector grows. The
    // owning thread appends through it without taking FLock.
    FThreads.push_back(std::make_unique<TCallLog>());
    return *FThreads.back();
}

std::size_t TRunSchedule::Threads() {
    std::lock_guard guard(FLock);
    return FThreads.size();
}

std::vector<std::uint32_t> TRunSchedule::Counts() {
    std::lock_guard guard(FLock);
    std::vector<std::uint32_t> counts;
    for (const auto& log : FThreads) counts.push_back(log->Count());
    return counts;
}

TScheduleData TRunSchedule::Read() {
    TScheduleData data;
    data.Kind = FKind;
    {
        std::lock_guard guard(FLock);
        data.Threads = FNames;
        // FLock keeps the list still, not the logs: threads may go on appending, so a later log
        // can hold calls numbered after ones missing from an earlier copy.
        for (const auto& log : FThreads) data.Calls.push_back(log->Read());
    }
    // Record ids to indices, in order of first appearance.
    std::unordered_map<std::uint32_t, std::uint32_t> index;
    for (auto& calls : data.Calls)
        for (TCallEntry& call : calls)
            if (IsMonitorCall(call.Call)) {
                // An id already present keeps its index, as emplace then inserts nothing. Ids 17,
                // 17, 42 become 0, 0, 1.
                const auto [it, added] = index.emplace(call.Object, static_cast<std::uint32_t>(index.size()));
                call.Object = it->second;
            }
    CutToConsistent(data);
    return data;
}

}  // namespace uObservation
