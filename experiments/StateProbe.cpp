#include "experiments/StateProbe.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>

#include "experiments/ExperimentObject.h"

namespace uExperiments {

namespace {

std::mutex gProbesLock;
std::map<const TRunState*, std::shared_ptr<TStateProbe>>& Probes() {
    static auto* probes = new std::map<const TRunState*, std::shared_ptr<TStateProbe>>;  // never destroyed
    return *probes;
}

// A thread's part of the state, in fixed width so tuples sort as bytes.
struct TTuple {
    std::uint8_t Role = 0;
    std::uint8_t Ended = 0;
    std::uint8_t Holds = 0;
    std::uint8_t Call = 0xff;  // its call when it can move now; 0xff: it cannot
    std::uint8_t Marked = 0;
    std::uint8_t Pad[3] = {};
    std::uint32_t Line = 0;
    std::int32_t Count = 0;
    std::uint64_t File = 0;
};

// Every byte a field's: no padding, whose bytes would be indeterminate.
static_assert(sizeof(TTuple) == 24 && std::has_unique_object_representations_v<TTuple>);

void Append(std::string& key, const TTuple& tuple) {
    key.append(reinterpret_cast<const char*>(&tuple), sizeof tuple);
}

}  // namespace

std::shared_ptr<TStateProbe> TStateProbe::Of(const TRunState* state) {
    std::lock_guard guard(gProbesLock);
    const auto it = Probes().find(state);
    return it == Probes().end() ? nullptr : it->second;
}

void TStateProbe::Attach(const TRunState* state, std::shared_ptr<TStateProbe> probe) {
    std::lock_guard guard(gProbesLock);
    Probes()[state] = std::move(probe);
}

void TStateProbe::Detach(const TRunState* state) {
    std::lock_guard guard(gProbesLock);
    Probes().erase(state);
}

void TStateProbe::Made(const TExperimentObject& object) {
    std::lock_guard guard(FLock);
    FObject = &object;
}

void TStateProbe::Joined(TWaitsFor role) {
    const uObservation::TThreadRecord& self = uObservation::CurrentThreadRecord();
    std::lock_guard guard(FLock);
    const auto at = std::lower_bound(FMembers.begin(), FMembers.end(), self.Id(),
                                     [](const TMember& m, std::uint32_t id) { return m.Record->Id() < id; });
    FMembers.insert(at, TMember{&self, role, false});
}

void TStateProbe::Left() {
    const uObservation::TThreadRecord& self = uObservation::CurrentThreadRecord();
    std::lock_guard guard(FLock);
    for (TMember& m : FMembers)
        if (m.Record == &self) m.Ended = true;
    for (auto& list : FWaiting) std::erase(list, self.Id());
}

void TStateProbe::Waits(std::uint8_t condition) {
    const std::uint32_t id = uObservation::CurrentThreadRecord().Id();
    std::lock_guard guard(FLock);
    if (FWaiting.size() <= condition) FWaiting.resize(condition + 1u);
    FWaiting[condition].push_back(id);
}

void TStateProbe::Notified(bool all, std::uint8_t condition) {
    const std::uint32_t self = uObservation::CurrentThreadRecord().Id();
    std::lock_guard guard(FLock);
    if (FWaiting.size() <= condition) return;  // nobody ever waited on it
    std::vector<std::uint32_t>& list = FWaiting[condition];
    // The notifier holds the monitor, so it is listed nowhere; every other
    // listed thread is waiting (one listed before its Wait was let go holds
    // the monitor, which the notifier holds).
    if (all) {
        std::erase_if(list, [self](std::uint32_t id) { return id != self; });
    } else if (!list.empty() && list.front() != self) {
        list.erase(list.begin());
    }
}

void TStateProbe::Returned() {
    const std::uint32_t id = uObservation::CurrentThreadRecord().Id();
    std::lock_guard guard(FLock);
    for (auto& list : FWaiting) std::erase(list, id);
}

bool TStateProbe::Key(const std::vector<uObservation::TGate::TCandidate>& candidates, std::int32_t marked,
                      std::string& key) {
    std::lock_guard guard(FLock);
    key.clear();
    if (FObject == nullptr) return false;
    for (const auto& c : candidates)
        if (c.Index >= FMembers.size()) return false;  // a thread not begun yet
    std::vector<std::int64_t> pattern;
    if (!FObject->Abstract(pattern)) return false;
    const std::uint32_t holder = FObject->HolderId();

    std::vector<TTuple> tuples(FMembers.size());
    std::vector<bool> waiting(FMembers.size(), false);
    for (std::size_t i = 0; i < FMembers.size(); ++i) {
        const TMember& m = FMembers[i];
        TTuple& t = tuples[i];
        t.Role = static_cast<std::uint8_t>(m.Role);
        t.Marked = static_cast<std::int32_t>(i) == marked ? 1 : 0;
        if (m.Ended) {
            t.Ended = 1;
            continue;
        }
        const uObservation::TPlace place = m.Record->Place();
        t.Line = place.Line;
        t.File = reinterpret_cast<std::uintptr_t>(place.File.data());
        t.Holds = holder != 0 && holder == m.Record->Id() ? 1 : 0;
        // A client's count is how far its loop has gone; a worker's or a
        // server's decides nothing (it loops for ever), so it is left out.
        if (m.Role == TWaitsFor::Room) t.Count = m.Record->Count();
    }
    for (const auto& c : candidates) tuples[c.Index].Call = static_cast<std::uint8_t>(c.Call);

    // Lengths first, so that no two states' parts can run into each other.
    key += static_cast<char>(pattern.size());
    for (std::int64_t value : pattern) key.append(reinterpret_cast<const char*>(&value), sizeof value);
    // Each wait list, in its order (a Notify wakes its oldest): those listed
    // whose records say they wait (one listed but not let go into its Wait
    // yet still holds the monitor, and shows as such below). A list nobody
    // has waited on yet is as good as an empty one, so the lists are keyed
    // as far as the last non-empty one.
    std::vector<std::string> lists;
    for (const auto& list : FWaiting) {
        std::string waitSet;
        for (const std::uint32_t id : list) {
            const auto it = std::find_if(FMembers.begin(), FMembers.end(), [id](const TMember& m) { return m.Record->Id() == id; });
            if (it == FMembers.end() || it->Ended) continue;
            if (uObservation::TThreadRecord::StateOf(it->Record->Word()) != uObservation::TState::Waiting) continue;
            const auto i = static_cast<std::size_t>(it - FMembers.begin());
            waiting[i] = true;
            Append(waitSet, tuples[i]);
        }
        lists.push_back(std::move(waitSet));
    }
    while (!lists.empty() && lists.back().empty()) lists.pop_back();
    key += static_cast<char>(lists.size());
    for (const std::string& waitSet : lists) {
        key += static_cast<char>(waitSet.size() / sizeof(TTuple));
        key += waitSet;
    }
    // The others as a multiset: identical threads merged.
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < tuples.size(); ++i) {
        if (waiting[i]) continue;
        std::string one;
        Append(one, tuples[i]);
        rest.push_back(std::move(one));
    }
    std::sort(rest.begin(), rest.end());
    for (const std::string& one : rest) key += one;
    return true;
}

}  // namespace uExperiments
