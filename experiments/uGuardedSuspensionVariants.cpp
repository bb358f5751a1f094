/*
 * Runs clients and servers against one unbounded request queue, in variants that differ in how a
 * put wakes servers and how a get checks again after waiting. MakeQueue picks the class, and
 * StartThreads gives the one queue to the servers and then to the clients. A client's putRequest
 * goes through Enqueue and a server's getRequest through Dequeue, both inside a TSyncScope bracket
 * on the queue. Those two helpers also report each put and take to the run, in the order the queue
 * sees them.
 */
#include "experiments/uGuardedSuspensionVariants.h"

#include <utility>

#include "platform/Thread.h"

namespace uGuardedSuspensionVariants {

using uExperiments::EFault;
using uExperiments::TFaultKind;

// As designed: the pattern's queue.
class TRequestQueueAsDesigned final : public TRequestQueue {
public:
    TRequestQueueAsDesigned(std::shared_ptr<uExperiments::TRunState> state) : TRequestQueue(std::move(state)) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        Enqueue(std::move(request));
        // Wakes the waiting servers together, though one request serves one of them. With two
        // waiting and one put, the first takes it, and the second finds Count() at 0 and waits
        // again.
        NotifyAll();
    }

    std::unique_ptr<TRequest> getRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        while (Count() == 0) Wait();
        // The return value is built before the bracket is destroyed, so the take still happens
        // under the monitor that the count was checked under.
        return Dequeue();
    }
};

// Notify in place of NotifyAll: one server is woken per request. Only
// servers wait here, and each put leaves a request for the one it wakes, so
// this one holds up.
class TRequestQueueNotifyOne final : public TRequestQueue {
public:
    TRequestQueueNotifyOne(std::shared_ptr<uExperiments::TRunState> state) : TRequestQueue(std::move(state)) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        Enqueue(std::move(request));
        Notify();  // differs: Notify in place of NotifyAll
    }

    std::unique_ptr<TRequest> getRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        while (Count() == 0) Wait();
        return Dequeue();
    }
};

// `if` in place of `while`: a woken server goes on without looking again,
// though another server may have taken the request first.
class TRequestQueueIfNotWhile final : public TRequestQueue {
public:
    TRequestQueueIfNotWhile(std::shared_ptr<uExperiments::TRunState> state) : TRequestQueue(std::move(state)) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        Enqueue(std::move(request));
        NotifyAll();
    }

    std::unique_ptr<TRequest> getRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        if (Count() == 0) Wait();  // differs: `if` in place of `while`
        // Count() can be 0 here: with two servers woken by one put, the second reaches Dequeue
        // after the first has emptied the queue, and gets EFault instead of a request.
        return Dequeue();
    }
};

// No notify after a put: a server waiting on the empty queue is never told a request came.
class TRequestQueueNoNotifyAfterPut final : public TRequestQueue {
public:
    TRequestQueueNoNotifyAfterPut(std::shared_ptr<uExperiments::TRunState> state) : TRequestQueue(std::move(state)) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        // Servers that arrive after this put still see a count above 0 and take without waiting;
        // only one already in Wait depends on being told.
        Enqueue(std::move(request));  // differs: no NotifyAll after the put
    }

    std::unique_ptr<TRequest> getRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        while (Count() == 0) Wait();
        return Dequeue();
    }
};

TRequestQueue::TRequestQueue(std::shared_ptr<uExperiments::TRunState> state) : TExperimentObject(std::move(state)) {
    Record().Describe(u"queue", 0);
}

// The default for where is evaluated at the call, so the line reported is that of the variant's
// own Enqueue statement. The name is read for both reports before the move, which leaves request
// null.
void TRequestQueue::Enqueue(std::unique_ptr<TRequest> request, std::source_location where) {
    Record().Pushed(request->getName());
    TellPut(Platform::WithoutLeadingTabs(request->getName()), where.line());
    FQueue.push_back(std::move(request));
}

std::unique_ptr<TRequest> TRequestQueue::Dequeue(std::source_location where) {
    if (FQueue.empty()) throw EFault(TFaultKind::TakenFromEmpty, where.line());
    // The move leaves a null pointer at the front, which pop_front then discards; popping first
    // would destroy the request.
    std::unique_ptr<TRequest> request = std::move(FQueue.front());
    FQueue.pop_front();
    Record().Popped();
    TellTook(Platform::WithoutLeadingTabs(request->getName()), where.line());
    return request;
}

std::shared_ptr<TRequestQueue> MakeQueue(uExperiments::TVariant variant, std::shared_ptr<uExperiments::TRunState> state) {
    switch (variant) {
        case uExperiments::TVariant::NotifyOne:
            return std::make_shared<TRequestQueueNotifyOne>(std::move(state));
        case uExperiments::TVariant::IfNotWhile:
            return std::make_shared<TRequestQueueIfNotWhile>(std::move(state));
        case uExperiments::TVariant::NoNotifyAfterPut:
            return std::make_shared<TRequestQueueNoNotifyAfterPut>(std::move(state));
        // These values have no class of their own here and leave the switch for the as-designed
        // queue below.
        case uExperiments::TVariant::AsDesigned:
        case uExperiments::TVariant::NoNotifyAfterTake:
        case uExperiments::TVariant::OneCondition:  // Bounded Buffer's (Config refuses them here)
        case uExperiments::TVariant::NotifyWrongCondition:
            break;
    }
    return std::make_shared<TRequestQueueAsDesigned>(std::move(state));
}

namespace {

class TServerThread : public uThreadBase::TThreadBase {
protected:
    TServerThread(String strName, std::shared_ptr<TRequestQueue> RequestQueue, std::int32_t iPauseMs)
        : TThreadBase(std::move(strName)), FRequestQueue(std::move(RequestQueue)), FiPauseMs(iPauseMs) {
        Observation().SetCountKind(uObservation::TCountKind::Handled);
    }

    void Execute() override {
        uExperiments::RunMember(*this, FRequestQueue->State(), uExperiments::TWaitsFor::Request, [this] {
            while (!Terminated()) {
                const std::unique_ptr<TRequest> request = FRequestQueue->getRequest();
                // The run may have ended while this thread was inside getRequest. A request taken
                // by then is dropped without a log line or count, and its unique_ptr frees it.
                if (Terminated()) break;
                OutputLog(u"\t\t\t\t" + Name() + u" handles " + request->AsString());
                Observation().CountOne();
                Pause(FiPauseMs);
            }
        });
    }

private:
    const std::shared_ptr<TRequestQueue> FRequestQueue;
    const std::int32_t FiPauseMs;
};

class TClientThread : public uThreadBase::TThreadBase {
protected:
    TClientThread(String strName, std::shared_ptr<TRequestQueue> RequestQueue, std::int32_t iRequests, std::int32_t iPauseMs)
        : TThreadBase(std::move(strName)), FRequestQueue(std::move(RequestQueue)), FiRequests(iRequests), FiPauseMs(iPauseMs) {
        Observation().SetCountKind(uObservation::TCountKind::Put);
    }

    void Execute() override {
        uExperiments::RunMember(*this, FRequestQueue->State(), uExperiments::TWaitsFor::Room, [this] {
            // For the thread "\tB" the first request becomes "B No.0": the tabs indent the log
            // line and stay out of the request's name.
            const String client = Platform::WithoutLeadingTabs(Name());
            for (std::int32_t i = 0; i < FiRequests && !Terminated(); ++i) {
                auto request = std::make_unique<TRequest>(client + u" No." + Platform::IntToStr(i));
                // Logged before the put: the request line is in the log before a server can take it.
                OutputLog(Name() + u" requests " + request->AsString());
                FRequestQueue->putRequest(std::move(request));
                Observation().CountOne();
                Pause(FiPauseMs);
            }
        });
    }

private:
    const std::shared_ptr<TRequestQueue> FRequestQueue;
    const std::int32_t FiRequests;
    const std::int32_t FiPauseMs;
};

}  // namespace

// The third client, i = 2, is named "\t\tC": one tab per index sets its log lines further right,
// and the letter counts on from A.
void StartThreads(const std::shared_ptr<TRequestQueue>& queue, const uExperiments::TConfig& config) {
    for (std::int32_t i = 0; i < config.Workers; ++i)
        Platform::TThread::Create<TServerThread>(u"Server-" + Platform::IntToStr(i), queue, config.PauseWorkerMs);
    for (std::int32_t i = 0; i < config.Clients; ++i)
        Platform::TThread::Create<TClientThread>(String(static_cast<std::size_t>(i), u'\t') + static_cast<char16_t>(u'A' + i),
                                                 queue, config.Requests, config.PauseClientMs);
}

// Two waiting requests add the one number 2, whichever clients sent them; what out already holds
// stays in front.
bool TRequestQueue::Abstract(std::vector<std::int64_t>& out) const {
    out.push_back(static_cast<std::int64_t>(Count()));
    return true;
}

}  // namespace uGuardedSuspensionVariants
