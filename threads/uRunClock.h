// TRunClock: the time behind every run's pauses, in the learner's hands. The
// scenarios' pauses are the only place the runs take time; each is a Hold on
// this clock, which runs at a speed or stands paused.
//
//  - Speed: 2^k for k in -4..4 (1/16x to 16x); 1x at start. A hold of `length`
//    lasts length / speed. A change applies at once to the holds under way:
//    what is left of each is rescaled.
//  - Pause: time stops. A thread in a hold stays there; others go on until
//    they reach a hold (or block as they would anyway) and stay there.
//  - Resume: every hold goes on with the time it had left.
//  - Step (pauses first if running): the hold due soonest ends, and only that
//    one (ties: the one begun first); time moves on by what it had left for
//    every other hold, so steps and a resume keep the order time would give.
// The process's clock also drives the gate (gate/Gate.h): while it is
// paused, scenario threads hold before each call as well as in their pauses,
// and a step that ends a pause tells the gate that thread moves again.
//
// Time is counted as run time (virtual): it advances at the speed while
// running and not at all while paused; a hold ends when run time reaches its
// deadline. Holders sleep on one word of the clock's (a futex), untimed
// while paused: no wake-up until the learner acts (a resume, a step, a speed
// change each wake every holder once, to look again). A holder decides when
// to leave without the clock's lock, so resuming thousands of held threads is
// one wake-up call and none waits for another.
//
// While paused, each held thread's observation record shows the run time it
// has left (TThreadRecord::PauseLeftUs); -1 otherwise.
//
// Threads: every member may be called from any thread. One mutex guards the
// clock's own state; a holder takes it to begin its hold, not to end it.
// Raises nothing but std::bad_alloc (from Hold) and std::system_error from
// the standard library's mutex.
//
// Tests may build a clock on manual time (TManual): its real time moves only
// by Advance, so what a speed change does to a hold under way is exact.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "observe/Recording.h"

namespace uRunClock {

class TRunClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMinSpeed = -4;  // 1/16x
    static constexpr int kMaxSpeed = 4;   // 16x

    struct TManual {};
    TRunClock();                  // on the steady clock
    explicit TRunClock(TManual);  // on manual time, starting at 0
    TRunClock(const TRunClock&) = delete;
    TRunClock& operator=(const TRunClock&) = delete;

    // The clock behind the program's runs; never destroyed.
    static TRunClock& Process();

    // Holds the calling thread for `length` of run time; `record` (the
    // caller's own) shows its time left while paused. Returns when run time
    // has reached the hold's deadline or a step has ended it.
    void Hold(std::chrono::nanoseconds length, uObservation::TThreadRecord& record);

    void Pause();
    void Resume();
    void TogglePause();
    // Returns whether a hold was under way to end; `ended` (may be null) is
    // set to its thread's record id.
    bool Step(std::uint32_t* ended = nullptr);
    // Pauses first if running; ends the hold of the thread whose record has
    // id `thread` at once. Run time stands still: every other hold keeps the
    // time it had left (the learner chose this one, not time). Returns
    // whether that thread was in a hold.
    bool EndHoldOf(std::uint32_t thread);
    void SetSpeed(int exponent);  // clamped to kMinSpeed..kMaxSpeed
    void Faster() { SetSpeed(SpeedExponent() + 1); }
    void Slower() { SetSpeed(SpeedExponent() - 1); }

    bool Paused();
    int SpeedExponent();
    // Holds under way (held or timing), for tests and observers.
    std::size_t Holds();
    // Waits until at least `count` holds are under way, for at most `limit`;
    // returns whether they were. For tests' handshakes.
    bool AwaitHolds(std::size_t count, std::chrono::milliseconds limit);

    // Manual time only: real time moves on by `by`, and every holder looks
    // again, as its timed wait would end. With `wake` false none looks until
    // the clock's next change: a holder whose timed wait the system has not
    // yet ended, its time up but unnoticed. For tests of that moment.
    void Advance(std::chrono::nanoseconds by, bool wake = true);

private:
    // One hold under way. Shared by its thread and the clock, so the clock may
    // still touch one whose thread has just left (it is swept at the next pass).
    struct THold {
        std::int64_t RunDeadline = 0;  // run time, ns; set before it is listed
        std::uint64_t Order = 0;       // begin order, for ties
        uObservation::TThreadRecord* Record = nullptr;
        // What the holder reads without the clock's lock: the real time it
        // ends at (kForever while paused), and how it ended. The clock
        // changes them under its lock, then bumps FEpoch and wakes the holders.
        std::atomic<std::int64_t> RealDeadline{0};
        std::atomic<std::uint8_t> Phase{0};  // kHeld, then kStepped (by a step) or kLeft (time is up)
        std::atomic<bool> Gone{false};       // the holder has returned
    };
    static constexpr std::int64_t kForever = INT64_MAX;
    static constexpr std::uint8_t kHeld = 0, kStepped = 1, kLeft = 2;

    std::int64_t RealNowNs() const;
    std::int64_t RunNowLocked() const;  // run time now
    std::int64_t RealDeadlineLocked(const THold& hold) const;
    void RebaseLocked();                // run time so far into FRunBase, real now into FRealBase
    void PauseLocked();
    void ResumeLocked();
    // Gives every hold its real deadline anew (kForever while paused) and
    // wakes its holder; drops the holds whose threads have returned.
    void RetimeLocked();
    void ShowLeftLocked();              // while paused: every hold's time left on its record
    void WakeHolders();  // after a change: every holder looks again
    // A step ends `hold`, run time moving on to its deadline when `moveTime`:
    // false when its time was up already.
    bool EndLocked(THold& hold, bool moveTime);

    const bool FManual;
    // The process's clock: its pauses hold the threads at the gate too
    // (gate/Gate.h), and its holds tell the gate where each thread is.
    bool FGated = false;
    std::atomic<std::int64_t> FManualNowNs{0};  // manual time, ns
    std::mutex FLock;
    std::condition_variable FHoldsChanged;  // for AwaitHolds
    bool FPaused = false;                   // guarded by FLock
    int FSpeed = 0;                         // guarded by FLock: the exponent
    std::int64_t FRunBase = 0;              // guarded by FLock: run time at FRealBase
    std::int64_t FRealBase = 0;             // guarded by FLock: real time, ns
    std::uint64_t FNextOrder = 1;           // guarded by FLock
    std::vector<std::shared_ptr<THold>> FHolds;  // guarded by FLock: under way, and some just returned
    std::atomic<std::size_t> FHeld{0};      // holds in phase kHeld
    // Every holder sleeps on this word (a futex), so one call wakes them all:
    // resuming 10,000 holds is one wake, not 10,000 that each preempt the waker.
    std::atomic<std::uint32_t> FEpoch{0};
};


}  // namespace uRunClock
