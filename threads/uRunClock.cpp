#include "threads/uRunClock.h"

#include <algorithm>

#include "gate/Gate.h"
#include "platform/Futex.h"

namespace uRunClock {

namespace {

// Real time to run time and back, at speed 2^exponent: exact for every speed.
std::int64_t ToRun(std::int64_t realNs, int exponent) {
    return exponent >= 0 ? realNs << exponent : realNs >> -exponent;
}
std::int64_t ToReal(std::int64_t runNs, int exponent) {
    return exponent >= 0 ? runNs >> exponent : runNs << -exponent;
}

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TRunClock::TRunClock() : FManual(false), FRealBase(SteadyNs()) {}

TRunClock::TRunClock(TManual) : FManual(true) {}

TRunClock& TRunClock::Process() {
    static TRunClock* clock = [] {
        auto* made = new TRunClock;  // never destroyed: threads may hold at exit
        made->FGated = true;
        return made;
    }();
    return *clock;
}

std::int64_t TRunClock::RealNowNs() const {
    return FManual ? FManualNowNs.load(std::memory_order_acquire) : SteadyNs();
}

std::int64_t TRunClock::RunNowLocked() const {
    if (FPaused) return FRunBase;
    return FRunBase + ToRun(RealNowNs() - FRealBase, FSpeed);
}

std::int64_t TRunClock::RealDeadlineLocked(const THold& hold) const {
    if (FPaused) return kForever;
    return FRealBase + ToReal(hold.RunDeadline - FRunBase, FSpeed);
}

void TRunClock::RebaseLocked() {
    FRunBase = RunNowLocked();
    FRealBase = RealNowNs();
}

void TRunClock::WakeHolders() {
    // Deadlines and phases were written first: a holder that read the old
    // ones read the old epoch too, so its futex wait returns at once.
    FEpoch.fetch_add(1, std::memory_order_acq_rel);
    Platform::Futex::WakeAll(FEpoch);
}

void TRunClock::RetimeLocked() {
    std::erase_if(FHolds, [](const std::shared_ptr<THold>& hold) { return hold->Gone.load(std::memory_order_acquire); });
    for (const auto& hold : FHolds) hold->RealDeadline.store(RealDeadlineLocked(*hold), std::memory_order_release);
    WakeHolders();
}

void TRunClock::ShowLeftLocked() {
    for (const auto& hold : FHolds)
        if (hold->Phase.load(std::memory_order_acquire) == kHeld)
            hold->Record->ShowPauseLeft(static_cast<std::uint32_t>(hold->Order),
                                        std::max<std::int64_t>(0, hold->RunDeadline - FRunBase) / 1000);
}

void TRunClock::Hold(std::chrono::nanoseconds length, uObservation::TThreadRecord& record) {
    auto hold = std::make_shared<THold>();
    {
        std::lock_guard guard(FLock);
        const std::int64_t ns = std::max<std::int64_t>(0, length.count());
        hold->RunDeadline = RunNowLocked() + ns;
        hold->Order = FNextOrder++;
        hold->Record = &record;
        hold->RealDeadline.store(RealDeadlineLocked(*hold), std::memory_order_relaxed);
        record.BeginPause(static_cast<std::uint32_t>(hold->Order), FPaused ? ns / 1000 : -1);
        // Returned holds go at the latest when they are as many as those under way.
        if (FHolds.size() >= 64 && FHolds.size() > 2 * FHeld.load(std::memory_order_relaxed))
            std::erase_if(FHolds, [](const auto& h) { return h->Gone.load(std::memory_order_acquire); });
        FHolds.push_back(hold);
        FHeld.fetch_add(1, std::memory_order_relaxed);
        FHoldsChanged.notify_all();
    }
    // Settled in its pause, once a step can find the hold (a step that ended
    // it meanwhile has told the gate, which then keeps it moving).
    if (FGated) uObservation::SettleCalling(uObservation::TStanding::InPause);

    // Without the lock: the clock only changes what is read here under its
    // lock and bumps the epoch after, so no change goes unseen.
    for (;;) {
        const std::uint32_t epoch = FEpoch.load(std::memory_order_acquire);
        if (hold->Phase.load(std::memory_order_acquire) == kStepped) break;
        const std::int64_t deadline = hold->RealDeadline.load(std::memory_order_acquire);
        const std::int64_t now = RealNowNs();
        if (deadline != kForever && now >= deadline) {
            std::uint8_t held = kHeld;
            // A step may have chosen this hold meanwhile: either way it ends.
            if (hold->Phase.compare_exchange_strong(held, kLeft, std::memory_order_acq_rel))
                FHeld.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
        if (deadline == kForever || FManual)
            Platform::Futex::Wait(FEpoch, epoch);  // untimed: a held thread costs nothing
        else
            Platform::Futex::Wait(FEpoch, epoch, std::chrono::nanoseconds(deadline - now));
    }
    record.EndPause();
    hold->Gone.store(true, std::memory_order_release);
    if (FGated) uObservation::SettleCalling(uObservation::TStanding::Moving);
}

void TRunClock::PauseLocked() {
    if (FPaused) return;
    RebaseLocked();
    FPaused = true;
    if (FGated) uObservation::TGate::Process().SetPaused(true);
    RetimeLocked();  // from their timed waits into untimed ones, now rather than at their deadlines
    ShowLeftLocked();
}

void TRunClock::ResumeLocked() {
    if (!FPaused) return;
    FRealBase = RealNowNs();
    FPaused = false;
    if (FGated) uObservation::TGate::Process().SetPaused(false);
    for (const auto& hold : FHolds)
        if (hold->Phase.load(std::memory_order_acquire) == kHeld)
            hold->Record->ShowPauseLeft(static_cast<std::uint32_t>(hold->Order), -1);
    RetimeLocked();
}

void TRunClock::Pause() {
    std::lock_guard guard(FLock);
    PauseLocked();
}

void TRunClock::Resume() {
    std::lock_guard guard(FLock);
    ResumeLocked();
}

void TRunClock::TogglePause() {
    std::lock_guard guard(FLock);
    if (FPaused)
        ResumeLocked();
    else
        PauseLocked();
}

bool TRunClock::EndLocked(THold& hold, bool moveTime) {
    // Told before the hold ends: the holder cannot leave (and end) until then.
    if (FGated) uObservation::TGate::Process().LeftPause(*hold.Record);
    std::uint8_t held = kHeld;
    // Lost only to a holder whose time was up as the pause came.
    if (!hold.Phase.compare_exchange_strong(held, kStepped, std::memory_order_acq_rel)) return false;
    FHeld.fetch_sub(1, std::memory_order_relaxed);
    if (moveTime) FRunBase = std::max(FRunBase, hold.RunDeadline);  // time moves on by what it had left
    hold.Record->ShowPauseLeft(static_cast<std::uint32_t>(hold.Order), -1);
    WakeHolders();  // it leaves; the others look and sleep on
    ShowLeftLocked();
    return true;
}

bool TRunClock::Step(std::uint32_t* ended) {
    std::lock_guard guard(FLock);
    PauseLocked();
    for (;;) {
        THold* soonest = nullptr;
        for (const auto& hold : FHolds) {
            if (hold->Phase.load(std::memory_order_acquire) != kHeld) continue;
            if (soonest == nullptr || hold->RunDeadline < soonest->RunDeadline ||
                (hold->RunDeadline == soonest->RunDeadline && hold->Order < soonest->Order))
                soonest = hold.get();
        }
        if (soonest == nullptr) return false;
        if (EndLocked(*soonest, true)) {
            if (ended != nullptr) *ended = soonest->Record->Id();
            return true;
        }  // else the next
    }
}

bool TRunClock::EndHoldOf(std::uint32_t thread) {
    std::lock_guard guard(FLock);
    PauseLocked();
    for (const auto& hold : FHolds)
        if (hold->Record->Id() == thread && hold->Phase.load(std::memory_order_acquire) == kHeld)
            return EndLocked(*hold, false);
    return false;
}

void TRunClock::SetSpeed(int exponent) {
    std::lock_guard guard(FLock);
    exponent = std::clamp(exponent, kMinSpeed, kMaxSpeed);
    if (exponent == FSpeed) return;
    RebaseLocked();
    FSpeed = exponent;
    if (!FPaused) RetimeLocked();  // each hold under way times its rest anew
}

bool TRunClock::Paused() {
    std::lock_guard guard(FLock);
    return FPaused;
}

int TRunClock::SpeedExponent() {
    std::lock_guard guard(FLock);
    return FSpeed;
}

std::size_t TRunClock::Holds() { return FHeld.load(std::memory_order_acquire); }

bool TRunClock::AwaitHolds(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FLock);
    return FHoldsChanged.wait_for(lock, limit, [&] { return FHeld.load(std::memory_order_acquire) >= count; });
}

void TRunClock::Advance(std::chrono::nanoseconds by, bool wake) {
    std::lock_guard guard(FLock);
    if (!FManual) return;
    FManualNowNs.fetch_add(by.count(), std::memory_order_acq_rel);
    if (wake) WakeHolders();
}


}  // namespace uRunClock
