// Snapshot: the live view's reading of the records, as plain values. A
// snapshot copies out names, states, counts and labels and never refers to a
// thread, request, queue or record, so it may be kept and compared at leisure.
//
// Reconciliation: a monitor's holder and its waiting list are read together
// (the list's lock first, then the holder), and each thread's state word once.
// Where a word disagrees with its monitor (a transition in flight), the
// monitor's side is shown: its holder as holding (never also as waiting), its
// listed threads as waiting, and any other thread whose word names that
// monitor as entering it. A run that has folded shows its summary alone.
// A thread that a Notify or NotifyAll has woken names its last waker ("an
// ended thread" once that one's record has gone).
//
// Threads: Snapshot may be called from any thread at any time; it takes the
// registry's lock and each object record's lock in turn, briefly. Raises only
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <utility>
#include <string_view>
#include <vector>

#include "observe/Recording.h"

namespace uObservation {

struct TThreadView {
    TThreadView() = default;
    TThreadView(String name, TState state, TCountKind countKind, std::int32_t count, String wokenBy = {},
                TWakeCall wokenCall = TWakeCall::None)
        : Name(std::move(name)), State(state), CountKind(countKind), Count(count), WokenBy(std::move(wokenBy)),
          WokenCall(wokenCall) {}

    String Name;  // leading tabs removed
    TState State = TState::Running;
    TCountKind CountKind = TCountKind::None;
    std::int32_t Count = 0;
    std::int64_t PauseLeftUs = -1;  // sleeping while time is paused: the time its pause has left
    // Who last took it out of a wait with Notify or NotifyAll (empty: nobody).
    String WokenBy;
    TWakeCall WokenCall = TWakeCall::None;
    // Waiting on a named condition of its object's (monitor/uCondition.h):
    // its name; empty otherwise (the object's own wait set, or not waiting).
    String Condition;
    TPlace Place{};                 // the last place it recorded (none: line 0)
    // Its record's id, to act on it (a step); 0 once its run has folded. Not
    // part of what is shown, so two views of the same state compare equal
    // whatever their ids.
    std::uint32_t Id = 0;
    friend bool operator==(const TThreadView& a, const TThreadView& b) {
        return a.Name == b.Name && a.State == b.State && a.CountKind == b.CountKind && a.Count == b.Count &&
               a.PauseLeftUs == b.PauseLeftUs && a.WokenBy == b.WokenBy && a.WokenCall == b.WokenCall &&
               a.Condition == b.Condition && a.Place == b.Place;
    }
};

struct TObjectView {
    String Kind;                  // "queue", "channel", or empty when undescribed
    std::int32_t Capacity = 0;    // 0: no limit
    std::vector<String> Requests; // head first
    String Holder;                // empty: free
    std::int32_t Depth = 0;       // the holder's entries
    std::vector<String> Waiting;  // oldest first: the one a Notify would wake comes first
    std::vector<String> Entering; // blocked entering, in the order their threads were made
    friend bool operator==(const TObjectView&, const TObjectView&) = default;
};

struct TRunView {
    std::int32_t Number = 0;
    String Title;                 // "Worker Thread 2"
    std::string_view SourceFile;  // the file its start operation is in, as the compiler named it
    bool Ended = false;           // all its threads have ended: folded
    bool HasObject = false;
    TObjectView Object;           // when HasObject
    std::vector<TThreadView> Threads;  // in the order they were made
    friend bool operator==(const TRunView&, const TRunView&) = default;
};

struct TSnapshot {
    std::vector<TRunView> Runs;  // in start order
};

// The process registry's snapshot (TRegistry::Snapshot for another registry).
TSnapshot Snapshot();

}  // namespace uObservation
