#include "platform/Thread.h"

#include <memory>

#include "platform/Exceptions.h"

namespace Platform {

namespace {

// The object of the calling thread: set for our own threads while they run,
// lazily made (and owned by tlsStandIn) for any other thread.
thread_local TThread* tlsCurrent = nullptr;
thread_local std::unique_ptr<TThread> tlsStandIn;

}  // namespace

class TThread::TStandIn final : public TThread {
public:
    TStandIn() noexcept : TThread(TNoThread{}) {}

protected:
    void Execute() override {}
};

std::size_t TThread::StackSize() noexcept {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 4u << 20;  // sanitizers enlarge every frame
#else
    return 256u << 10;
#endif
}

TThread::TThread() {
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0) error = pthread_attr_setstacksize(&attr, StackSize());
    if (error == 0) error = pthread_create(&FHandle, &attr, &TThread::ThreadProc, this);
    pthread_attr_destroy(&attr);
    if (error != 0) throw EThread(u"Thread creation error: " + SysErrorMessage(error));
    FOwnsHandle = true;
}

TThread::TThread(TNoThread) noexcept {}

TThread::~TThread() {
    if (!FOwnsHandle) return;
    if (pthread_equal(FHandle, pthread_self())) {
        // Freeing itself after its body: nobody will join this thread.
        pthread_detach(FHandle);
        return;
    }
    if (!FReleased) FGate.SetEvent();  // construction failed: let the held thread give up
    pthread_join(FHandle, nullptr);
}

void TThread::Release() noexcept {
    FReleased = true;
    FGate.SetEvent();
}

void TThread::Terminate() noexcept {
    std::lock_guard guard(FBlockLock);
    FTerminated.store(true);
    if (FBlockedOn != nullptr) FBlockedOn->Wake();
}

TThread::TBlocking::TBlocking(TWake& wake) : FThread(*CurrentThread()) {
    std::lock_guard guard(FThread.FBlockLock);
    FThread.FBlockedOn = &wake;
}

TThread::TBlocking::~TBlocking() {
    // Waits for a Terminate that is waking us to be done with the wait.
    std::lock_guard guard(FThread.FBlockLock);
    FThread.FBlockedOn = nullptr;
}

void TThread::AwaitBody() noexcept {
    // On its own thread (FreeOnTerminate, or a body that deletes its object)
    // the body is over already.
    if (!pthread_equal(FHandle, pthread_self())) FDone.WaitFor(INFINITE);
}

bool TThread::WaitFor(std::uint32_t timeoutMs) noexcept {
    return FDone.WaitFor(timeoutMs) == TWaitResult::wrSignaled;
}

TThread* TThread::CurrentThread() {
    if (tlsCurrent == nullptr) {
        tlsStandIn = std::make_unique<TStandIn>();
        tlsCurrent = tlsStandIn.get();
    }
    return tlsCurrent;
}

void* TThread::ThreadProc(void* arg) {
    auto* self = static_cast<TThread*>(arg);
    self->FGate.WaitFor(INFINITE);
    // FReleased was written before the gate opened, so it is safe to read now.
    if (!self->FReleased) return nullptr;  // a constructor raised; the destructor joins us

    tlsCurrent = self;
    try {
        self->Execute();
    } catch (...) {
        // An exception that ends a body is dropped with the thread.
    }
    if (self->FreeOnTerminate()) {
        delete self;
    } else {
        // After this the owner may destroy the object: touch nothing of it.
        self->FDone.SetEvent();
    }
    tlsCurrent = nullptr;
    return nullptr;
}

}  // namespace Platform
