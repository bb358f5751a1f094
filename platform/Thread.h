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
//    the destructor waits for the body to end before it destroys anything.
// An exception that leaves Execute is caught and discarded with the object.
// Create raises EThread (with the system's error text) when the system cannot
// make the thread; the partly built object is destroyed then, as it is when a
// subclass constructor raises.
//
// CurrentThread() is the object of the calling thread. A thread not started by
// this class (the main thread, a std::thread) gets a stand-in object of its
// own, which is never terminated and lives as long as that thread.
//
// Termination: Terminate sets the flag the body looks at (Terminated) and, if
// the thread is blocked in a wait that it registered with TBlocking, wakes
// that wait at once, so that a blocked thread notices without polling. It may
// be called from any thread, any number of times, for as long as the object
// exists (on a FreeOnTerminate thread: only while its body cannot have ended,
// e.g. while it is known to be blocked). Terminate touches the registered wait
// only under a lock that the woken thread takes before it goes on, so that
// thread may free itself as soon as it has left its wait.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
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

    // Asks the body to stop, and wakes the wait it is blocked in (if registered).
    void Terminate() noexcept;
    bool Terminated() const noexcept { return FTerminated.load(); }

    // How Terminate wakes one kind of wait. Wake must not block, may be called
    // from any thread, and must end the sleep of the registered thread, or make
    // the sleep it is about to begin return at once.
    class TWake {
    public:
        virtual void Wake() noexcept = 0;

    protected:
        ~TWake() = default;
    };

    // A wait of the calling thread that Terminate cuts short. While it lives,
    // Terminate of the calling thread's object calls `wake.Wake()`, under a
    // lock that the destructor also takes: `wake` need only outlive this
    // object. The blocked code must look at Terminated after constructing it
    // and again after every sleep (and, where the sleep's word is read first,
    // after reading it): then a Terminate either is seen there or wakes the
    // sleep. A thread registers one wait at a time.
    class TBlocking {
    public:
        explicit TBlocking(TWake& wake);
        ~TBlocking();
        TBlocking(const TBlocking&) = delete;
        TBlocking& operator=(const TBlocking&) = delete;

    private:
        TThread& FThread;
    };

    // The flag Terminated reads, for waits that take a flag to give up on
    // (TMutex::WaitFor). Set once, never cleared.
    const std::atomic<bool>& TerminatedFlag() const noexcept { return FTerminated; }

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
        // The body runs on the whole object: a creator that destroys the thread
        // waits for the body here, before any subclass part is gone.
        ~TStarted() override { static_cast<TThread*>(this)->AwaitBody(); }
    };

    class TStandIn;  // the object of a thread this class did not start
    struct TNoThread {};
    explicit TThread(TNoThread) noexcept;

    void Release() noexcept;
    void AwaitBody() noexcept;
    static void* ThreadProc(void* self);

    pthread_t FHandle{};
    bool FOwnsHandle = false;          // false for a stand-in
    bool FReleased = false;            // written by the creator before FGate is set
    TSimpleEvent FGate;                // opens when the thread may run (or must give up)
    TSimpleEvent FDone;                // set when the body of a creator-owned thread has ended
    std::atomic<bool> FTerminated{false};  // written under FBlockLock; read anywhere
    std::atomic<bool> FFreeOnTerminate{false};
    std::mutex FBlockLock;
    TWake* FBlockedOn = nullptr;  // guarded by FBlockLock: the wait registered now, if any
};

}  // namespace Platform
