// TThread: an object that stands for one operating-system thread.
//
// Create<T>(args...) is the only way to start one: it constructs a T (a
// subclass that overrides Execute), and only once every constructor of the
// chain has finished does the body begin. The operating-system thread itself
// is made by TThread's constructor and held until then, so a body can never
// see a half-built object. Subclass constructors should be protected (Create
// can still reach them).
//
// Lifetime:
//  - FreeOnTerminate set: the object destroys itself on its own thread right
//    after the body; the creator must not touch it once the body may have ended.
//  - otherwise: the creator owns it; WaitFor bounds a wait for the body, and
//    the destructor waits for the body to end.
// An exception that leaves Execute is caught and discarded with the object.
// Create raises EThread (with the system's error text) when the system cannot
// make the thread; the partly built object is destroyed then, as it is when a
// subclass constructor raises.
//
// CurrentThread() is the object of the calling thread. A thread not started by
// this class (the main thread, a std::thread) gets a stand-in object of its
// own, which is never terminated and lives as long as that thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/Event.h"
#include "platform/Object.h"

namespace Platform {

class TThread : public TObject {
public:
    template <class T, class... Args>
    static T* Create(Args&&... args) {
        return new TStarted<T>(std::forward<Args>(args)...);
    }

    ~TThread() override;

    static TThread* CurrentThread();

    // Asks the body to stop; the body decides when to look (Terminated).
    void Terminate() noexcept { FTerminated.store(true, std::memory_order_release); }
    bool Terminated() const noexcept { return FTerminated.load(std::memory_order_acquire); }

    bool FreeOnTerminate() const noexcept { return FFreeOnTerminate.load(std::memory_order_acquire); }
    void SetFreeOnTerminate(bool value) noexcept { FFreeOnTerminate.store(value, std::memory_order_release); }

    // For threads the creator owns: true once the body has ended, within `timeoutMs`.
    bool WaitFor(std::uint32_t timeoutMs) noexcept;

    // The stack each thread gets: small, since a run's threads only call a few frames deep
    // and parked pools can grow to thousands of threads.
    static std::size_t StackSize() noexcept;

protected:
    TThread();
    virtual void Execute() = 0;

private:
    template <class T>
    class TStarted final : public T {
    public:
        template <class... Args>
        explicit TStarted(Args&&... args) : T(std::forward<Args>(args)...) {
            static_cast<TThread*>(this)->Release();
        }
    };

    class TStandIn;  // the object of a thread this class did not start
    struct TNoThread {};
    explicit TThread(TNoThread) noexcept;

    void Release() noexcept;
    static void* ThreadProc(void* self);

    pthread_t FHandle{};
    bool FOwnsHandle = false;          // false for a stand-in
    bool FReleased = false;            // written by the creator before FGate is set
    TSimpleEvent FGate;                // opens when the thread may run (or must give up)
    TSimpleEvent FDone;                // set when the body of a creator-owned thread has ended
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFreeOnTerminate{false};
};

}  // namespace Platform
