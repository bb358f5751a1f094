// ThreadState: the words both the live records (Recording.h) and the history
// (History.h) use for what a thread is doing and for what woke it.
#pragma once

#include <cstdint>

namespace uObservation {

// What a thread is doing; its word, colour and place in the legends are in
// present/Legend.h's table of states.
enum class TState : std::uint8_t {
    Running,     // none of the below
    Sleeping,    // in one of its run's pauses
    Entering,    // blocked entering a monitor (or taking it back after Wait)
    Holding,     // holds a monitor (known from the monitor's side: see Held)
    Waiting,     // listed in a monitor's waiting list
    Delivering,  // blocked until the main thread has appended its log line
    Ended,       // its body is over
};

// What took a waiter out of its wait: a Notify (or one passed on by a waiter
// that left), a NotifyAll, or a Terminate that ended the wait.
enum class TWakeCall : std::uint8_t { None, Notify, NotifyAll, Terminate };

}  // namespace uObservation
