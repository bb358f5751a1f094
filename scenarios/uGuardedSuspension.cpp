/*
 * One client hands ten requests to one server through a queue guarded by its own monitor.
 * Ownership travels with the unique_ptr, from the client through the queue to the server. Start
 * opens the run's scope, creates the queue and then both threads, which meet at that queue.
 */
#include "scenarios/uGuardedSuspension.h"

#include <utility>

#include "observe/Registry.h"
#include "scenarios/Patterns.h"

namespace uGuardedSuspension {

TRequest::TRequest(String strName) : FstrName(std::move(strName)) {}

String TRequest::AsString() const { return u"[ Request " + FstrName + u" ]"; }

// The 0 stands where the Worker Thread channel passes its capacity: this queue has no bound.
TRequestQueue::TRequestQueue() : FQueue(std::make_unique<Platform::TQueue<std::unique_ptr<TRequest>>>()) {
    ObjectRecord().Describe(u"queue", 0);
}

TRequestQueue::~TRequestQueue() { FQueue.reset(); }

// The name is recorded before the move, since `request` is null afterwards. Recording and
// enqueuing share one hold of the monitor, so the record's order is the queue's order.
void TRequestQueue::putRequest(std::unique_ptr<TRequest> request) {
    uThreadObj::TSyncScope bracket(*this);
    ObjectRecord().Pushed(request->getName());
    FQueue->Enqueue(std::move(request));
    NotifyAll();
}

// The count is tested again after each wake, because a wake alone does not prove that a request is
// there. Dequeue is reached only with at least one request queued.
std::unique_ptr<TRequest> TRequestQueue::getRequest() {
    uThreadObj::TSyncScope bracket(*this);
    while (FQueue->Count() == 0) Wait();
    std::unique_ptr<TRequest> request = FQueue->Dequeue();
    ObjectRecord().Popped();
    return request;
}

TClientThread::TClientThread(std::shared_ptr<TRequestQueue> RequestQueue, String strName)
    : TThreadBase(std::move(strName)), FRequestQueue(std::move(RequestQueue)) {
    Observation().SetCountKind(uObservation::TCountKind::Put);
}

void TClientThread::Execute() {
    for (int i = 0; i < kRequests; ++i) {
        auto request = std::make_unique<TRequest>(u"No." + Platform::IntToStr(i));
        // Logged before the put: the request line is in the log before the
        // server can take the request.
        OutputLog(Name() + u" requests " + request->AsString());
        FRequestQueue->putRequest(std::move(request));
        Observation().CountOne();
        Pause(kClientPauseMs);
    }
}

TServerThread::TServerThread(std::shared_ptr<TRequestQueue> RequestQueue, String strName)
    : TThreadBase(std::move(strName)), FRequestQueue(std::move(RequestQueue)) {
    Observation().SetCountKind(uObservation::TCountKind::Handled);
}

// Takes exactly as many requests as the client puts; with a larger count here the last getRequest
// would wait forever.
void TServerThread::Execute() {
    for (int i = 0; i < kRequests; ++i) {
        const std::unique_ptr<TRequest> request = FRequestQueue->getRequest();
        OutputLog(u"\t\t\t\t" + Name() + u" handles " + request->AsString());
        Observation().CountOne();
        // The request is still owned during this pause and is freed when the loop pass ends.
        Pause(kServerPauseMs);
    }
}

uObservation::TOrigin Origin() {
    uObservation::TOrigin origin;
    origin.Pattern = uPatterns::KindOf(uPatterns::TPattern::GuardedSuspension);
    origin.Numbers = {.Clients = 1, .Workers = 1, .Ring = 0, .Requests = kRequests, .PauseClientMs = kClientPauseMs,
                      .PauseWorkerMs = kServerPauseMs};
    origin.Threads = 2;  // client A and server B
    return origin;
}

// The scope is opened first so that it covers the making of the queue and both threads. If B
// cannot be created, A still puts all ten requests, since a put never waits.
std::int32_t Start(std::shared_ptr<TRequestQueue>& FRequestQueue, uObservation::TOrigin origin) {
    uObservation::TRunScope run(std::move(origin));
    FRequestQueue = std::make_shared<TRequestQueue>();
    Platform::TThread::Create<TClientThread>(FRequestQueue, u"A");
    Platform::TThread::Create<TServerThread>(FRequestQueue, u"B");
    return run.Number();
}

}  // namespace uGuardedSuspension
