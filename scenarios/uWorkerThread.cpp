/*
 * Three clients feed a ring of five slots that a pool of five workers empties. A request is built
 * and logged by its client, moved into the ring by putRequest, moved out by takeRequest and
 * executed on the worker that took it. Both sides wait on the channel's one monitor, each testing
 * its own condition on the shared count. Start builds the channel with its workers first, then the
 * clients.
 */
#include "scenarios/uWorkerThread.h"

#include <utility>

#include "platform/Cast.h"
#include "observe/Registry.h"
#include "platform/Thread.h"
#include "scenarios/Patterns.h"

namespace uWorkerThread {

TRequest::TRequest(String strName, std::int32_t iNumber) : FstrName(std::move(strName)), FiNumber(iNumber) {}

// Client "\tB" with number 3 gives "[\tB No.3 ]": the tab is part of the name and stays in the
// text.
String TRequest::asString() const { return u"[" + FstrName + u" No." + Platform::IntToStr(FiNumber) + u" ]"; }

String TRequest::Label() const { return FstrName + u" No." + Platform::IntToStr(FiNumber); }

// The worker is not passed in but found as the current thread, so the log line and the pause
// belong to whichever thread makes the call.
void TRequest::Execute() const {
    auto& thread = Platform::CheckedCast<uThreadBase::TThreadBase>(Platform::TThread::CurrentThread());
    thread.OutputLog(u"\t\t\t\t\t" + thread.Name() + u" executes " + asString());
    thread.Pause(kExecutePauseMs);
}

TChannel::TChannel() { ObjectRecord().Describe(u"channel", kCapacity); }

// Plain `new` is used because make_shared cannot reach the private constructor. A negative count
// gives an empty pool and starts no worker.
std::shared_ptr<TChannel> TChannel::Create(std::int32_t iThreads) {
    // The monitor and the ring are ready before the first worker runs.
    std::shared_ptr<TChannel> channel(new TChannel());
    channel->FaThreadPool.resize(static_cast<std::size_t>(iThreads < 0 ? 0 : iThreads));
    for (std::int32_t i = 0; i < iThreads; ++i) {
        // Each worker starts as soon as it is built, before it is stored: the
        // pool is written only here and read by nobody.
        channel->FaThreadPool[static_cast<std::size_t>(i)] =
            Platform::TThread::Create<TWorkerThread>(u"Worker-" + Platform::IntToStr(i), channel);
    }
    return channel;
}

// The label is read before the move, which leaves `request` null.
void TChannel::putRequest(std::unique_ptr<TRequest> request) {
    uThreadObj::TSyncScope bracket(*this);
    while (FiCount >= kCapacity) Wait();
    ObjectRecord().Pushed(request->Label());
    FaRequestQueue[static_cast<std::size_t>(FiTail)] = std::move(request);
    // Wraps past the last slot: from 4, (4 + 1) % 5 = 0.
    FiTail = (FiTail + 1) % kCapacity;
    ++FiCount;
    // Clients and workers wait on the same monitor, so waking a single thread could reach another
    // client instead of a worker that can now go on.
    NotifyAll();
}

// With head 3 and count 4 the filled slots are 3, 4, 0 and 1. A take empties slot 3, moves the
// head to 4 and leaves the tail at 2.
std::unique_ptr<TRequest> TChannel::takeRequest() {
    uThreadObj::TSyncScope bracket(*this);
    while (FiCount <= 0) Wait();
    std::unique_ptr<TRequest> request = std::move(FaRequestQueue[static_cast<std::size_t>(FiHead)]);
    FiHead = (FiHead + 1) % kCapacity;
    --FiCount;
    ObjectRecord().Popped();
    NotifyAll();  // wakes clients waiting for room as well as other workers
    return request;
}

// The value can be out of date as soon as the monitor is released, so putRequest and takeRequest
// test FiCount themselves.
std::int32_t TChannel::Count() {
    uThreadObj::TSyncScope bracket(*this);
    return FiCount;
}

TWorkerThread::TWorkerThread(String strName, std::shared_ptr<TChannel> Channel)
    : TThreadBase(std::move(strName)), FChannel(std::move(Channel)) {
    Observation().SetCountKind(uObservation::TCountKind::Executed);
}

// Termination is tested again after the take, because takeRequest may have waited a long time
// since the loop's own test.
void TWorkerThread::Execute() {
    while (!Terminated()) {
        std::unique_ptr<TRequest> request = FChannel->takeRequest();
        if (Terminated()) break;  // the request has left the ring: it is dropped, not executed
        request->Execute();
        Observation().CountOne();
    }
}

TClientThread::TClientThread(String strName, std::shared_ptr<TChannel> Channel)
    : TThreadBase(std::move(strName)), FChannel(std::move(Channel)) {
    Observation().SetCountKind(uObservation::TCountKind::Put);
}

void TClientThread::Execute() {
    for (std::int32_t i = 0; i < kRequestsPerClient; ++i) {
        auto request = std::make_unique<TRequest>(Name(), i);
        // Logged before the put, so no worker can log the execution ahead of this line.
        OutputLog(u" requests " + request->asString());
        FChannel->putRequest(std::move(request));
        Observation().CountOne();
        Pause(kClientPauseMs);
    }
}

uObservation::TOrigin Origin() {
    uObservation::TOrigin origin;
    origin.Pattern = uPatterns::KindOf(uPatterns::TPattern::WorkerThread);
    origin.Numbers = {.Clients = kClients, .Workers = kPoolSize, .Ring = TChannel::kCapacity,
                      .Requests = kRequestsPerClient, .PauseClientMs = kClientPauseMs, .PauseWorkerMs = kExecutePauseMs};
    // 3 + 5 = 8, the number of threads Start creates and uReplay::ThreadsOf gives for this kind.
    origin.Threads = kClients + kPoolSize;
    return origin;
}

// The workers find an empty ring and wait until the clients put something in it.
std::int32_t Start(std::shared_ptr<TChannel>& FChannel, uObservation::TOrigin origin) {
    uObservation::TRunScope run(std::move(origin));
    FChannel = TChannel::Create(kPoolSize);
    Platform::TThread::Create<TClientThread>(u"A", FChannel);
    Platform::TThread::Create<TClientThread>(u"\tB", FChannel);
    Platform::TThread::Create<TClientThread>(u"\t\tC", FChannel);
    return run.Number();
}

}  // namespace uWorkerThread
