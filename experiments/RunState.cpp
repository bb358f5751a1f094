#include "experiments/RunState.h"

#include <algorithm>

#include "experiments/ServingWait.h"
#include "gate/Gate.h"

namespace uExperiments {

namespace {

// A thread's name as the views show it: without the tabs that indent it in the log.
std::string Shown(const String& name) { return Platform::ToUtf8(Platform::WithoutLeadingTabs(name)); }

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// What a thread waiting for room or for a request waits on, one row each:
// the change that gives it (its verb), and the waiter's words when it is there.
struct TNeed {
    TWaitsFor What;
    const char* Verb;
    const char* Unserved;
};
constexpr TNeed kNeeds[] = {
    {TWaitsFor::Room, "took", " waits for room it now has."},
    {TWaitsFor::Request, "put", " waits for a request that is there."},
};
const TNeed& NeedOf(TWaitsFor what) {
    return *std::find_if(std::begin(kNeeds), std::end(kNeeds), [&](const TNeed& n) { return n.What == what; });
}

}  // namespace

TRunState::TRunState(String object, std::int32_t capacity, std::int32_t toPut, std::int32_t threads)
    : FObject(std::move(object)), FCapacity(capacity), FLive(threads), FToPut(toPut) {}

bool TRunState::Begin(Platform::TThread& thread) {
    std::lock_guard guard(FLock);
    if (FEnding) return false;
    FThreads.push_back(&thread);
    return true;
}

void TRunState::Finish(Platform::TThread& thread) {
    bool last = false;
    {
        std::lock_guard guard(FLock);
        std::erase(FThreads, &thread);
        last = --FLive == 0;
    }
    // Whoever waits looks at the live count only for its end (an experiment's
    // Finish); a stall at real pace is looked for as threads list themselves.
    if (last || !FChosen.load(std::memory_order_relaxed)) WakeWaiters();
}

void TRunState::Put(const String& name, const String& label, std::uint32_t line) {
    std::lock_guard guard(FLock);
    --FToPut;
    ++FIn;
    FLatest = &FChanges[static_cast<std::size_t>(TWaitsFor::Request)];
    *FLatest = TChange{name, label, line, false, {}};
}

void TRunState::Took(const String& name, const String& label, std::uint32_t line) {
    std::lock_guard guard(FLock);
    --FIn;
    FLatest = &FChanges[static_cast<std::size_t>(TWaitsFor::Room)];
    *FLatest = TChange{name, label, line, false, {}};
}

void TRunState::Waits(const String& name, TWaitsFor what, std::uint32_t line, const String& condition) {
    {
        std::lock_guard guard(FLock);
        FWaiting.push_back({name, what, condition, line, uObservation::CurrentThreadRecord().Id()});
    }
    // A look at real pace may find the run stalled now; a chooser's run is
    // looked at only when the gate finds it stuck (SetStuck).
    if (!FChosen.load(std::memory_order_relaxed)) WakeWaiters();
}

void TRunState::Unlisted(const String& name) {
    std::lock_guard guard(FLock);
    std::erase_if(FWaiting, [&](const TWaiter& w) { return w.Name == name; });
}

void TRunState::Notifies(const String& name, bool all, std::uint32_t line, const String& condition) {
    std::lock_guard guard(FLock);
    FNotified = true;
    FLast = TNotify{name, all, line, {}, condition};
    if (!condition.empty() && std::find(FNotifiedConditions.begin(), FNotifiedConditions.end(), condition) == FNotifiedConditions.end())
        FNotifiedConditions.push_back(condition);
    // The monitor wakes the waiter of that list listed first (or all): its lists are these.
    for (auto it = FWaiting.begin(); it != FWaiting.end();) {
        if (it->Condition != condition) {
            ++it;
            continue;
        }
        const String woken = it->Name;
        FLast.Woke.push_back(woken);
        std::erase_if(FWokenBy, [&](const TWoken& w) { return w.Name == woken; });
        FWokenBy.push_back({woken, name, all, line, it->Line});
        it = FWaiting.erase(it);
        if (!all) break;
    }
    // The variants notify, if at all, right after their change and before they
    // leave the monitor: the first notify of the changer after it is the change's.
    if (FLatest && !FLatest->Notified && FLatest->Name == name) {
        FLatest->Notified = true;
        FLatest->Notify = FLast;
    }
}

void TRunState::Faulted(TFaultKind kind, const String& name, std::uint32_t line) {
    bool first = false;
    {
        std::lock_guard guard(FLock);
        if (FFault.Kind == TFaultKind::None) {
            first = true;
            const bool take = kind == TFaultKind::TakenFromEmpty;
            std::string words = take ? "Taken from empty: " : "Put into full: ";
            words += Shown(name) + (take ? " took a request from the empty " : " put a request into the full ") +
                     Platform::ToUtf8(FObject) + " (" + FillLocked() + ") at line " + std::to_string(line);
            // Its cause is the wake it went on from: the Wait it was woken in
            // did not look again at what it waited for.
            const auto woken = std::find_if(FWokenBy.begin(), FWokenBy.end(), [&](const TWoken& w) { return w.Name == name; });
            std::uint32_t cause = line;
            if (woken != FWokenBy.end()) {
                cause = woken->WaitLine;
                words += ": " + Shown(woken->By) + "'s " + (woken->All ? "NotifyAll" : "Notify") + " at line " +
                         std::to_string(woken->NotifyLine) + " woke it from its Wait at line " + std::to_string(cause) +
                         ", and the if there did not look again.";
            } else {
                words += ".";
            }
            FFault = TFault{kind, std::move(words), cause};
            KeepScheduleLocked();
        }
    }
    if (first && FLetGo) FLetGo();  // the gate's lock, outside this one
    End();
}

std::string TRunState::FillLocked() const {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (restrict) on
    // `"/" + std::to_string(...)`.
    std::string fill = Platform::ToUtf8(FObject);
    fill += ' ';
    fill += std::to_string(FIn);
    if (FCapacity > 0) {
        fill += '/';
        fill += std::to_string(FCapacity);
    }
    return fill;
}

bool TRunState::AllWaitLocked() const { return FLive > 0 && static_cast<std::int32_t>(FWaiting.size()) == FLive; }

bool TRunState::HeldBeforeWaitLocked() const {
    // Listed, it is between its listing and the end of its Wait; held at the
    // gate there, the learner has yet to let it make the Wait.
    uObservation::TGate& gate = uObservation::TGate::Process();
    return std::any_of(FWaiting.begin(), FWaiting.end(),
                       [&](const TWaiter& w) { return gate.StandingOf(w.RecordId) == uObservation::TStanding::Held; });
}

bool TRunState::WorkLeftLocked() const { return FToPut > 0 || FIn > 0; }

TFault TRunState::Look() {
    std::lock_guard guard(FLock);
    if (FFault.Kind != TFaultKind::None) return FFault.Kind == TFaultKind::Stalled ? FFault : TFault{};
    if (!AllWaitLocked() || !WorkLeftLocked() || HeldBeforeWaitLocked()) return {};
    FFault = StallLocked();
    KeepScheduleLocked();
    return FFault;
}

bool TRunState::ThereLocked(TWaitsFor what) const {
    return what == TWaitsFor::Room ? FCapacity > 0 && FIn < FCapacity : FIn > 0;
}

TFault TRunState::StallLocked() const {
    std::string line = "Stalled: ";
    bool first = true;
    // Those waiting for `what` on `condition`: "A, B wait for room on "not full" (ring 1/1)".
    auto group = [&](TWaitsFor what, const String& condition, const char* one, const char* many) {
        std::vector<std::string> names;
        for (const TWaiter& w : FWaiting)
            if (w.What == what && w.Condition == condition) names.push_back(Shown(w.Name));
        if (names.empty()) return;
        if (!first) line += "; ";
        line += Joined(names) + (names.size() == 1 ? one : many);
        if (!condition.empty()) line += " on \"" + Platform::ToUtf8(condition) + "\"";
        if (first) line += " (" + FillLocked() + ")";
        first = false;
    };
    // The conditions waited on, in the order first waited on; the object's own wait set first.
    std::vector<String> conditions{String{}};
    for (const TWaiter& w : FWaiting)
        if (std::find(conditions.begin(), conditions.end(), w.Condition) == conditions.end()) conditions.push_back(w.Condition);
    for (const String& condition : conditions) group(TWaitsFor::Room, condition, " waits for room", " wait for room");
    for (const String& condition : conditions) group(TWaitsFor::Request, condition, " waits for a request", " wait for a request");

    // The cause. Each thread listed waited when what it waits for was not
    // there (a while looked); if it is there now, the change that made it so
    // came after, and told it nothing: the last such change notified nobody,
    // notified a condition it does not wait on, or its Notify woke another thread.
    for (const TWaiter& w : FWaiting) {
        if (!ThereLocked(w.What)) continue;
        const TNeed& need = NeedOf(w.What);
        const TChange& change = FChanges[static_cast<std::size_t>(w.What)];
        if (change.Line == 0) continue;
        const std::string so = "; " + Shown(w.Name) + need.Unserved;
        if (!change.Notified) {
            line += "; " + Shown(change.Name) + " " + need.Verb + " " + Shown(change.Label) + " at line " +
                    std::to_string(change.Line) + " and notified nobody" + so;
            return TFault{TFaultKind::Stalled, line, change.Line};
        }
        const TNotify& notify = change.Notify;
        if (notify.Condition != w.Condition) {
            line += "; " + Shown(change.Name) + " " + need.Verb + " " + Shown(change.Label) + " and notified \"" +
                    Platform::ToUtf8(notify.Condition) + "\" at line " + std::to_string(notify.Line) + ", where " +
                    Shown(w.Name) + " does not wait" + so;
            return TFault{TFaultKind::Stalled, line, notify.Line};
        }
        if (notify.All || notify.Woke.empty()) continue;  // it woke w too, or nobody was listed: not this change
        const String& other = notify.Woke.front();
        const bool again = std::any_of(FWaiting.begin(), FWaiting.end(), [&](const TWaiter& x) { return x.Name == other; });
        line += "; " + Shown(change.Name) + "'s Notify at line " + std::to_string(notify.Line) + ", after it " + need.Verb +
                " " + Shown(change.Label) + ", woke " + Shown(other) + (again ? ", which waited again," : ",") +
                " not " + Shown(w.Name) + so + ConditionCauseLocked();
        return TFault{TFaultKind::Stalled, line, notify.Line};
    }

    // No cause found: the last notify, as far as it goes.
    if (!FNotified) {
        line += "; nobody has notified.";
    } else {
        line += "; the last notify, " + Shown(FLast.Name) + "'s " + (FLast.All ? "NotifyAll" : "Notify") +
                (FLast.Condition.empty() ? std::string() : " on \"" + Platform::ToUtf8(FLast.Condition) + "\"") + " at line " +
                std::to_string(FLast.Line) + ", woke ";
        if (FLast.Woke.empty()) {
            line += "nobody.";
        } else {
            std::vector<std::string> woke;
            bool again = true;
            for (const String& name : FLast.Woke) {
                woke.push_back(Shown(name));
                again = again && std::any_of(FWaiting.begin(), FWaiting.end(), [&](const TWaiter& w) { return w.Name == name; });
            }
            line += Joined(woke);
            if (again) line += woke.size() == 1 ? ", which waited again." : ", which all waited again.";
            else line += ".";
        }
    }
    line += ConditionCauseLocked();
    return TFault{TFaultKind::Stalled, line, 0};
}

std::string TRunState::ConditionCauseLocked() const {
    // Both sides on one named condition: a Notify may wake the wrong side.
    for (const TWaiter& w : FWaiting) {
        if (w.Condition.empty()) continue;
        const bool both = std::any_of(FWaiting.begin(), FWaiting.end(), [&](const TWaiter& other) {
            return other.Condition == w.Condition && other.What != w.What;
        });
        if (both)
            return " Threads waiting for room and for a request share \"" + Platform::ToUtf8(w.Condition) +
                   "\", so a Notify can wake one that cannot go on.";
    }
    // A named condition waited on that nobody ever notified.
    for (const TWaiter& w : FWaiting)
        if (!w.Condition.empty() &&
            std::find(FNotifiedConditions.begin(), FNotifiedConditions.end(), w.Condition) == FNotifiedConditions.end())
            return " Nobody has notified \"" + Platform::ToUtf8(w.Condition) + "\", where " + Shown(w.Name) + " waits.";
    return {};
}

bool TRunState::Parked() {
    std::lock_guard guard(FLock);
    return AllWaitLocked() && !WorkLeftLocked();
}

void TRunState::End() {
    {
        std::lock_guard guard(FLock);
        FEnding = true;
        // Each is between Begin and Finish, so its object lives.
        for (Platform::TThread* thread : FThreads) thread->Terminate();
    }
    WakeWaiters();
}

TFault TRunState::Fault() {
    std::lock_guard guard(FLock);
    return FFault;
}

std::int32_t TRunState::Live() {
    std::lock_guard guard(FLock);
    return FLive;
}

void TRunState::Record(std::shared_ptr<uObservation::TRunSchedule> schedule) {
    std::lock_guard guard(FLock);
    FSchedule = std::move(schedule);
}

void TRunState::KeepScheduleLocked() {
    if (FSchedule) FAtFault = FSchedule->Read();
}

uObservation::TScheduleData TRunState::AtFault() {
    std::lock_guard guard(FLock);
    return FAtFault;
}

void TRunState::SetGone() noexcept {
    FGone.store(true, std::memory_order_release);
    WakeWaiters();
}

void TRunState::SetChosen(std::function<void()> letGo) {
    FLetGo = std::move(letGo);
    FChosen.store(true, std::memory_order_relaxed);
}

void TRunState::SetStuck() noexcept {
    FStuck.store(true, std::memory_order_release);
    WakeWaiters();
}

}  // namespace uExperiments
