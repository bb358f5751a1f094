#include "threads/uRunClock.h"

#include <algorithm>

namespace uRunClock {

namespace {

// Real time to run time and back, at speed 2^exponent: exact for every speed.
std::int64_t ToRun(std::int64_t realNs, int exponent) {
    return exponent >= 0 ? realNs << exponent : realNs >> -exponent;
}
std::int64_t ToReal(std::int64_t runNs, int exponent) {
    return exponent >= 0 ? runNs >> exponent : runNs << -exponent;
}

}  // namespace

TRunClock::TRunClock() : FManual(false), FRealBase(Clock::now()) {}

TRunClock::TRunClock(TManual) : FManual(true), FRealBase(Clock::time_point(FManualNow)) {}

TRunClock& TRunClock::Process() {
    static TRunClock* clock = new TRunClock;  // never destroyed: threads may hold at exit
    return *clock;
}

TRunClock::Clock::time_point TRunClock::RealNow() const {
    return FManual ? Clock::time_point(FManualNow) : Clock::now();
}

std::int64_t TRunClock::RunNowLocked() const {
    if (FPaused) return FRunBase;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(RealNow() - FRealBase).count();
    return FRunBase + ToRun(elapsed, FSpeed);
}

TRunClock::Clock::time_point TRunClock::RealDeadlineLocked(const THold& hold) const {
    return FRealBase + std::chrono::nanoseconds(ToReal(hold.Deadline - FRunBase, FSpeed));
}

void TRunClock::RebaseLocked() {
    FRunBase = RunNowLocked();
    FRealBase = RealNow();
}

void TRunClock::WakeAllLocked() {
    for (THold* hold : FHolds) hold->Changed.notify_one();
}

void TRunClock::ShowLeftLocked() {
    for (THold* hold : FHolds)
        if (!hold->Ended) hold->Record->SetPauseLeftUs(std::max<std::int64_t>(0, hold->Deadline - FRunBase) / 1000);
}

void TRunClock::RemoveLocked(THold& hold) {
    // The last hold takes its place: removal costs the same with 10,000 held.
    THold* last = FHolds.back();
    FHolds[hold.Index] = last;
    last->Index = hold.Index;
    FHolds.pop_back();
    if (hold.Ended) --FEnded;
    hold.Record->SetPauseLeftUs(-1);
    FHoldsChanged.notify_all();
}

void TRunClock::Hold(std::chrono::nanoseconds length, uObservation::TThreadRecord& record) {
    std::unique_lock lock(FLock);
    THold hold;
    hold.Deadline = RunNowLocked() + std::max<std::int64_t>(0, length.count());
    hold.Order = FNextOrder++;
    hold.Record = &record;
    hold.Index = FHolds.size();
    FHolds.push_back(&hold);
    FHoldsChanged.notify_all();
    if (FPaused) record.SetPauseLeftUs(length.count() / 1000);

    // Paused, even a hold whose time is up stays until a step or a resume
    // ends it: the log stops at once, and a step ends holds one by one.
    for (;;) {
        if (hold.Ended) break;
        if (FPaused) {
            hold.Changed.wait(lock);  // untimed: a held thread costs nothing
            continue;
        }
        if (RunNowLocked() >= hold.Deadline) break;
        if (FManual)
            hold.Changed.wait(lock);
        else
            hold.Changed.wait_until(lock, RealDeadlineLocked(hold));
    }
    RemoveLocked(hold);
}

void TRunClock::PauseLocked() {
    if (FPaused) return;
    RebaseLocked();
    FPaused = true;
    ShowLeftLocked();
    WakeAllLocked();  // from their timed waits into untimed ones, now rather than at their deadlines
}

void TRunClock::Pause() {
    std::lock_guard guard(FLock);
    PauseLocked();
}

void TRunClock::Resume() {
    std::lock_guard guard(FLock);
    if (!FPaused) return;
    FRealBase = RealNow();
    FPaused = false;
    for (THold* hold : FHolds) hold->Record->SetPauseLeftUs(-1);
    WakeAllLocked();
}

void TRunClock::TogglePause() {
    std::lock_guard guard(FLock);
    if (FPaused) {
        FRealBase = RealNow();
        FPaused = false;
        for (THold* hold : FHolds) hold->Record->SetPauseLeftUs(-1);
        WakeAllLocked();
    } else {
        PauseLocked();
    }
}

void TRunClock::Step() {
    std::lock_guard guard(FLock);
    PauseLocked();
    THold* soonest = nullptr;
    for (THold* hold : FHolds) {
        if (hold->Ended) continue;
        if (soonest == nullptr || hold->Deadline < soonest->Deadline ||
            (hold->Deadline == soonest->Deadline && hold->Order < soonest->Order))
            soonest = hold;
    }
    if (soonest == nullptr) return;
    FRunBase = std::max(FRunBase, soonest->Deadline);  // time moves on by what it had left
    soonest->Ended = true;
    ++FEnded;
    soonest->Record->SetPauseLeftUs(-1);
    ShowLeftLocked();
    soonest->Changed.notify_one();
}

void TRunClock::SetSpeed(int exponent) {
    std::lock_guard guard(FLock);
    exponent = std::clamp(exponent, kMinSpeed, kMaxSpeed);
    if (exponent == FSpeed) return;
    RebaseLocked();
    FSpeed = exponent;
    if (!FPaused) WakeAllLocked();  // each hold under way times its rest anew
}

bool TRunClock::Paused() {
    std::lock_guard guard(FLock);
    return FPaused;
}

int TRunClock::SpeedExponent() {
    std::lock_guard guard(FLock);
    return FSpeed;
}

std::size_t TRunClock::Holds() {
    std::lock_guard guard(FLock);
    return FHolds.size() - FEnded;
}

bool TRunClock::AwaitHolds(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FLock);
    return FHoldsChanged.wait_for(lock, limit, [&] { return FHolds.size() - FEnded >= count; });
}

void TRunClock::Advance(std::chrono::nanoseconds by) {
    std::lock_guard guard(FLock);
    if (!FManual) return;
    FManualNow += std::chrono::duration_cast<Clock::duration>(by);
    WakeAllLocked();
}

String SpeedText(int exponent) {
    exponent = std::clamp(exponent, TRunClock::kMinSpeed, TRunClock::kMaxSpeed);
    if (exponent >= 0) return Platform::IntToStr(std::int64_t{1} << exponent) + u"x";
    return u"1/" + Platform::IntToStr(std::int64_t{1} << -exponent) + u"x";
}

String StateLine(TRunClock& clock) {
    const bool paused = clock.Paused();
    return String(u"Time: ") + (paused ? u"paused" : u"running") + u", speed " + SpeedText(clock.SpeedExponent());
}

}  // namespace uRunClock
