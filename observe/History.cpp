#include "observe/History.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "platform/Assert.h"

namespace uObservation {

// A slot is four words: its sequence number, then three of payload.
//   header      A: time (ns)   B: kind | sub << 8 | aux << 16 | thread << 32   C: see below
//   continuation A: 4 code units   B: kind | 3 code units from bit 16   C: 4 code units
// C: State, object; Wake, object | woken << 32; Fill, object | count << 32; Log and Request, the first
// 4 code units; Count, the count; Place and Pause, the word; Hold, object | depth << 32; Detail, on.
// sub is the state or the call; aux a line's length or an object's capacity. A Request's header
// carries its object where a Log's carries its thread.

namespace {

enum TSlotKind : std::uint8_t { kState = 1, kLog, kWake, kFill, kMore, kRequest, kCount, kPlace, kPause, kHold, kDetail };

constexpr std::size_t kHeaderUnits = 4;
constexpr std::size_t kMoreUnits = 11;

std::uint64_t Units(std::u16string_view text, std::size_t at, std::size_t count) noexcept {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < count && at + k < text.size(); ++k)
        word |= std::uint64_t{text[at + k]} << (16 * k);
    return word;
}

void AppendUnits(String& text, std::uint64_t word, std::size_t count, std::size_t length) {
    for (std::size_t k = 0; k < count && text.size() < length; ++k)
        text.push_back(static_cast<char16_t>((word >> (16 * k)) & 0xffff));
}

std::uint64_t Header(TSlotKind kind, std::uint8_t sub, std::uint16_t aux, std::uint32_t thread) noexcept {
    return kind | (std::uint64_t{sub} << 8) | (std::uint64_t{aux} << 16) | (std::uint64_t{thread} << 32);
}

std::size_t MoreSlots(std::size_t units) noexcept {
    return units <= kHeaderUnits ? 0 : (units - kHeaderUnits + kMoreUnits - 1) / kMoreUnits;
}

}  // namespace

THistory::THistory(std::size_t slots)
    : FMask(slots - 1),
      // Zeroed pages come from the system as the ring fills (calloc maps large
      // blocks), so an idle program does not pay for the whole ring.
      FWords(static_cast<std::uint64_t*>(std::calloc(slots * 4, sizeof(std::uint64_t)))) {
    Platform::Assert(slots >= 64 && (slots & (slots - 1)) == 0, u"a history's slots are a power of two");
    if (FWords == nullptr) throw std::bad_alloc();
}

THistory::~THistory() { std::free(FWords); }

THistory& THistory::Process() {
    static THistory* history = new THistory;  // never destroyed: see the header
    return *history;
}

std::int64_t THistory::Now() noexcept {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Takes slot `index` for writing: only from a sequence number of an earlier
// lap that is not being written (even, below 2 * index + 2). A writer that
// finds the slot taken (a writer a lap behind still at it, or one a lap
// ahead already) gives its event up rather than wait or interleave.
bool THistory::Begin(std::uint64_t index) noexcept {
    std::atomic_ref<std::uint64_t> seq(FWords[(index & FMask) * 4]);
    const std::uint64_t writing = 2 * index + 1;
    std::uint64_t was = seq.load(std::memory_order_relaxed);
    do {
        if ((was & 1) != 0 || was > writing) return false;
    } while (!seq.compare_exchange_weak(was, writing, std::memory_order_relaxed));
    return true;
}

// Released, so that a reader that reads a payload word of this writer (with
// acquire) also sees the odd number written before it, and drops the slot.
// (The same as a release fence before the payload, which ThreadSanitizer
// cannot follow; on x86 both are plain stores.)
void THistory::Put(std::uint64_t index, int word, std::uint64_t value) noexcept {
    std::atomic_ref<std::uint64_t>(FWords[(index & FMask) * 4 + 1 + word]).store(value, std::memory_order_release);
}

void THistory::End(std::uint64_t index) noexcept {
    std::atomic_ref<std::uint64_t>(FWords[(index & FMask) * 4]).store(2 * index + 2, std::memory_order_release);
}

bool THistory::Take(std::uint64_t index, std::uint64_t (&words)[3], bool& pending) const noexcept {
    std::uint64_t* const slot = FWords + (index & FMask) * 4;
    const std::uint64_t written = 2 * index + 2;
    const std::uint64_t before = std::atomic_ref<std::uint64_t>(slot[0]).load(std::memory_order_acquire);
    pending = before < written;  // not yet taken, or being written
    if (before != written) return false;
    // Acquired: a payload word of a later writer brings its odd number along,
    // so the second look below sees the slot changed.
    words[0] = std::atomic_ref<std::uint64_t>(slot[1]).load(std::memory_order_acquire);
    if (FReadHook) [[unlikely]] FReadHook(index);
    for (int k = 1; k < 3; ++k) words[k] = std::atomic_ref<std::uint64_t>(slot[1 + k]).load(std::memory_order_acquire);
    return std::atomic_ref<std::uint64_t>(slot[0]).load(std::memory_order_relaxed) == written;
}

void THistory::State(std::uint32_t thread, TState state, std::uint32_t object) noexcept {
    const std::int64_t now = Now();
    const std::uint64_t index = Claim(1);
    if (!Begin(index)) return;
    Put(index, 0, static_cast<std::uint64_t>(now));
    Put(index, 1, Header(kState, static_cast<std::uint8_t>(state), 0, thread));
    Put(index, 2, object);
    End(index);
}

void THistory::Log(std::uint32_t thread, std::u16string_view line) noexcept { Text(kLog, thread, line); }

void THistory::Request(std::uint32_t object, std::u16string_view label) noexcept { Text(kRequest, object, label); }

void THistory::Text(std::uint8_t kind, std::uint32_t who, std::u16string_view line) noexcept {
    const std::int64_t now = Now();
    if (line.size() > kMaxLineUnits) line = line.substr(0, kMaxLineUnits);
    const std::size_t more = MoreSlots(line.size());
    const std::uint64_t first = Claim(1 + more);
    if (Begin(first)) {
        Put(first, 0, static_cast<std::uint64_t>(now));
        Put(first, 1, Header(static_cast<TSlotKind>(kind), 0, static_cast<std::uint16_t>(line.size()), who));
        Put(first, 2, Units(line, 0, kHeaderUnits));
        End(first);
    }
    for (std::size_t k = 0; k < more; ++k) {
        // A continuation a reader cannot have whole makes it drop the line.
        const std::uint64_t index = first + 1 + k;
        if (!Begin(index)) continue;
        const std::size_t at = kHeaderUnits + k * kMoreUnits;
        Put(index, 0, Units(line, at, 4));
        Put(index, 1, kMore | (Units(line, at + 4, 3) << 16));
        Put(index, 2, Units(line, at + 7, 4));
        End(index);
    }
}

void THistory::One(std::uint64_t header, std::uint64_t word) noexcept {
    const std::int64_t now = Now();
    const std::uint64_t index = Claim(1);
    if (!Begin(index)) return;
    Put(index, 0, static_cast<std::uint64_t>(now));
    Put(index, 1, header);
    Put(index, 2, word);
    End(index);
}

void THistory::Count(std::uint32_t thread, std::int32_t count) noexcept {
    One(Header(kCount, 0, 0, thread), static_cast<std::uint32_t>(count));
}

void THistory::Place(std::uint32_t thread, std::uint64_t where) noexcept { One(Header(kPlace, 0, 0, thread), where); }

void THistory::Pause(std::uint32_t thread, std::uint64_t pause, bool ended) noexcept {
    One(Header(kPause, ended ? 1 : 0, 0, thread), pause);
}

void THistory::Hold(std::uint32_t thread, std::uint32_t object, std::int32_t depth) noexcept {
    One(Header(kHold, 0, 0, thread), object | (std::uint64_t{static_cast<std::uint32_t>(depth)} << 32));
}

void THistory::SetDetailed(bool on) noexcept {
    // The flag first: from the marker on, every holder change is written.
    gDetailed.store(on, std::memory_order_relaxed);
    Process().One(Header(kDetail, 0, 0, 0), on ? 1 : 0);
}

void THistory::Wake(std::int64_t timeNs, std::uint32_t notifier, std::uint32_t woken, std::uint32_t object,
                    TWakeCall call) noexcept {
    const std::uint64_t index = Claim(1);
    if (!Begin(index)) return;
    Put(index, 0, static_cast<std::uint64_t>(timeNs));
    Put(index, 1, Header(kWake, static_cast<std::uint8_t>(call), 0, notifier));
    Put(index, 2, object | (std::uint64_t{woken} << 32));
    End(index);
}

void THistory::Fill(std::uint32_t object, std::int32_t count, std::int32_t capacity) noexcept {
    const std::int64_t now = Now();
    const std::uint64_t index = Claim(1);
    if (!Begin(index)) return;
    Put(index, 0, static_cast<std::uint64_t>(now));
    Put(index, 1, Header(kFill, 0, static_cast<std::uint16_t>(std::clamp(capacity, 0, 0xffff)), 0));
    Put(index, 2, object | (std::uint64_t{static_cast<std::uint32_t>(count)} << 32));
    End(index);
}

namespace {

// A header slot's event, from its words: true for a state, a wake-up, a fill
// or the first slot of a log line (its first code units in Text), false for
// a continuation whose line went before it, or anything not known.
bool Decode(std::uint64_t index, const std::uint64_t (&words)[3], THistoryEvent& event) {
    const auto kind = static_cast<TSlotKind>(words[1] & 0xff);
    const auto sub = static_cast<std::uint8_t>((words[1] >> 8) & 0xff);
    const auto aux = static_cast<std::uint16_t>((words[1] >> 16) & 0xffff);
    event.Index = index;
    event.TimeNs = static_cast<std::int64_t>(words[0]);
    event.Thread = static_cast<std::uint32_t>(words[1] >> 32);
    switch (kind) {
        case kState:
            event.Kind = THistoryEvent::TKind::State;
            event.State = static_cast<TState>(sub);
            event.Object = static_cast<std::uint32_t>(words[2]);
            return true;
        case kWake:
            event.Kind = THistoryEvent::TKind::Wake;
            event.Call = static_cast<TWakeCall>(sub);
            event.Object = static_cast<std::uint32_t>(words[2]);
            event.Woken = static_cast<std::uint32_t>(words[2] >> 32);
            return true;
        case kFill:
            event.Kind = THistoryEvent::TKind::Fill;
            event.Thread = 0;
            event.Capacity = aux;
            event.Object = static_cast<std::uint32_t>(words[2]);
            event.Count = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[2] >> 32));
            return true;
        case kLog:
        case kRequest:
            event.Kind = kind == kLog ? THistoryEvent::TKind::Log : THistoryEvent::TKind::Request;
            if (kind == kRequest) {
                event.Object = event.Thread;
                event.Thread = 0;
            }
            event.Text.reserve(aux);
            AppendUnits(event.Text, words[2], kHeaderUnits, aux);
            return true;
        case kCount:
            event.Kind = THistoryEvent::TKind::Count;
            event.Count = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[2]));
            return true;
        case kPlace:
        case kPause:
            event.Kind = kind == kPlace ? THistoryEvent::TKind::Place : THistoryEvent::TKind::Pause;
            event.Word = words[2];
            event.Count = sub;
            return true;
        case kHold:
            event.Kind = THistoryEvent::TKind::Hold;
            event.Object = static_cast<std::uint32_t>(words[2]);
            event.Count = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[2] >> 32));
            return true;
        case kDetail:
            event.Kind = THistoryEvent::TKind::Detail;
            event.Count = static_cast<std::int32_t>(words[2]);
            return true;
        case kMore: break;
    }
    return false;
}

// A log line's length in code units, from its header's words.
std::size_t LineLength(const std::uint64_t (&words)[3]) noexcept { return (words[1] >> 16) & 0xffff; }

}  // namespace

THistory::TLineRest THistory::ReadLineRest(std::uint64_t first, std::uint64_t head, std::uint64_t patience,
                                           std::size_t length, String& text) const {
    for (std::size_t k = 0; k < MoreSlots(length); ++k) {
        std::uint64_t part[3];
        bool pending = false;
        const std::uint64_t at = first + 1 + k;
        if (at >= head || !Take(at, part, pending)) {
            // Still being written: the next reading takes the whole line.
            if ((at >= head || pending) && head - first < patience) return TLineRest::Pending;
            return TLineRest::Broken;
        }
        if ((part[1] & 0xff) != kMore) return TLineRest::Broken;  // a later lap's slot
        AppendUnits(text, part[0], 4, length);
        AppendUnits(text, part[1] >> 16, 3, length);
        AppendUnits(text, part[2], 4, length);
    }
    return TLineRest::Whole;
}

std::int64_t THistory::OldestTime(std::uint64_t firstKept, std::uint64_t head) const {
    // The bottom slots may continue a line that has gone, or be half written.
    for (std::uint64_t at = firstKept; at < head && at < firstKept + 64; ++at) {
        std::uint64_t words[3];
        bool pending = false;
        if (Take(at, words, pending) && (words[1] & 0xff) != kMore) return static_cast<std::int64_t>(words[0]);
    }
    return 0;
}

THistoryReading THistory::Read(std::uint64_t from) const {
    THistoryReading reading;
    reading.EndNs = Now();
    const std::uint64_t head = Written();
    const std::uint64_t slots = FMask + 1;
    reading.FirstKept = head > slots ? head - slots : 0;
    // A slot left half written this long is given up on (its writer has
    // lost its slot to a later lap, or is stalled far behind the others).
    const std::uint64_t patience = slots / 4;

    std::uint64_t index = std::max(from, reading.FirstKept);
    while (index < head) {
        std::uint64_t words[3];
        bool pending = false;
        if (!Take(index, words, pending)) {
            if (pending && head - index < patience) break;  // being written: the next reading starts here
            ++index;                                        // overwritten, or given up on
            continue;
        }
        THistoryEvent event;
        if (!Decode(index, words, event)) {
            ++index;
            continue;
        }
        std::uint64_t next = index + 1;
        if (event.Kind == THistoryEvent::TKind::Log || event.Kind == THistoryEvent::TKind::Request) {
            const std::size_t length = LineLength(words);
            const TLineRest rest = ReadLineRest(index, head, patience, length, event.Text);
            if (rest == TLineRest::Pending) break;
            next += MoreSlots(length);
            if (rest == TLineRest::Broken) {  // a line is whole or not shown
                index = next;
                continue;
            }
        }
        reading.Events.push_back(std::move(event));
        index = next;
    }
    reading.Next = index;
    // The history now starts at its oldest event held.
    if (reading.FirstKept > 0) reading.StartNs = OldestTime(reading.FirstKept, head);
    return reading;
}

std::uint32_t THistory::NewRun(const String& title, std::string_view sourceFile) {
    const std::int64_t now = Now();
    std::lock_guard guard(FNamesLock);
    const std::uint32_t key = FNextRun++;
    FRuns[key] = {key, title, sourceFile, now};
    while (FRuns.size() > kMaxNames) FRuns.erase(FRuns.begin());
    return key;
}

void THistory::NameThread(std::uint32_t thread, const String& name, std::uint32_t run) {
    std::lock_guard guard(FNamesLock);
    FThreads[thread] = {thread, name, run, 0};
}

void THistory::NameCountKind(std::uint32_t thread, std::uint8_t kind) noexcept {
    std::lock_guard guard(FNamesLock);
    if (const auto it = FThreads.find(thread); it != FThreads.end()) it->second.CountKind = kind;
}

void THistory::ThreadEnded(std::uint32_t thread) {
    std::lock_guard guard(FNamesLock);
    FEnded.push_back(thread);
    while (FEnded.size() > kMaxNames) {
        FThreads.erase(FEnded.front());
        FEnded.pop_front();
    }
}

void THistory::NameObject(std::uint32_t object, std::uint32_t run) {
    std::lock_guard guard(FNamesLock);
    FObjects[object].Id = object;
    FObjects[object].Run = run;
    while (FObjects.size() > kMaxNames) FObjects.erase(FObjects.begin());
}

void THistory::DescribeObject(std::uint32_t object, const String& kind, std::int32_t capacity) {
    std::lock_guard guard(FNamesLock);
    THistoryNames::TObject& entry = FObjects[object];
    entry.Id = object;
    entry.Kind = kind;
    entry.Capacity = capacity;
    while (FObjects.size() > kMaxNames) FObjects.erase(FObjects.begin());
}

THistoryNames THistory::Names() const {
    THistoryNames names;
    std::lock_guard guard(FNamesLock);
    names.Runs.reserve(FRuns.size());
    for (const auto& [key, run] : FRuns) names.Runs.push_back(run);
    names.Threads.reserve(FThreads.size());
    for (const auto& [id, thread] : FThreads) names.Threads.push_back(thread);
    names.Objects.reserve(FObjects.size());
    for (const auto& [id, object] : FObjects) names.Objects.push_back(object);
    return names;
}

}  // namespace uObservation
