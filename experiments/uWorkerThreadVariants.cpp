/*
 * Runs clients and workers against a ring of fixed size, where clients wait for room and workers
 * for requests on the same monitor. MakeChannel picks the class that puts and takes, and
 * StartThreads hands that one channel to the workers and then to the clients. Each variant decides
 * only when to wait and whom to notify; PutSlot and TakeSlot move the request, keep FiHead, FiTail
 * and FiCount in step, and report to the run. They take no bracket themselves, so a caller must
 * already hold the one on the channel.
 */
#include "experiments/uWorkerThreadVariants.h"

#include <utility>

#include "platform/Cast.h"
#include "platform/Thread.h"

namespace uWorkerThreadVariants {

using uExperiments::EFault;
using uExperiments::TFaultKind;

// As designed: the pattern's channel.
class TChannelAsDesigned final : public TChannel {
public:
    TChannelAsDesigned(std::shared_ptr<uExperiments::TRunState> state, std::int32_t capacity) : TChannel(std::move(state), capacity) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount >= FiCapacity) Wait();
        PutSlot(std::move(request));
        // Clients and workers wait on one monitor, so this reaches both. A client woken while the
        // ring is still full sees FiCount at FiCapacity and waits again.
        NotifyAll();
    }

    std::unique_ptr<TRequest> takeRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount <= 0) Wait();
        std::unique_ptr<TRequest> request = TakeSlot();
        NotifyAll();  // wakes clients waiting for room as well as other workers
        return request;
    }
};

// Notify in place of NotifyAll: one waiter is woken, and clients and workers
// wait on the same monitor, so a worker may wake a worker when only a client
// could go on.
class TChannelNotifyOne final : public TChannel {
public:
    TChannelNotifyOne(std::shared_ptr<uExperiments::TRunState> state, std::int32_t capacity) : TChannel(std::move(state), capacity) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount >= FiCapacity) Wait();
        PutSlot(std::move(request));
        // With one slot and several clients waiting, this may wake a client right after the slot
        // was filled; it finds FiCount at 1 and waits again, and no worker was told of the
        // request.
        Notify();  // differs: Notify in place of NotifyAll
    }

    std::unique_ptr<TRequest> takeRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount <= 0) Wait();
        std::unique_ptr<TRequest> request = TakeSlot();
        Notify();  // differs: Notify in place of NotifyAll
        return request;
    }
};

// `if` in place of `while`: a woken thread goes on without looking again,
// though another may have taken the request (or the room) first.
class TChannelIfNotWhile final : public TChannel {
public:
    TChannelIfNotWhile(std::shared_ptr<uExperiments::TRunState> state, std::int32_t capacity) : TChannel(std::move(state), capacity) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        if (FiCount >= FiCapacity) Wait();  // differs: `if` in place of `while`
        // With one slot and two clients waiting, a take wakes both: the first fills the slot, and
        // the second comes here with FiCount at 1, so PutSlot raises EFault.
        PutSlot(std::move(request));
        NotifyAll();
    }

    std::unique_ptr<TRequest> takeRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        if (FiCount <= 0) Wait();  // differs: `if` in place of `while`
        std::unique_ptr<TRequest> request = TakeSlot();
        NotifyAll();
        return request;
    }
};

// No notify after a take: a client waiting for room is never told there is some.
class TChannelNoNotifyAfterTake final : public TChannel {
public:
    TChannelNoNotifyAfterTake(std::shared_ptr<uExperiments::TRunState> state, std::int32_t capacity) : TChannel(std::move(state), capacity) {}

    void putRequest(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount >= FiCapacity) Wait();
        PutSlot(std::move(request));
        // This also reaches clients waiting for room, so another client's put can still wake one;
        // it goes on only if a take has brought FiCount below FiCapacity by then.
        NotifyAll();
    }

    std::unique_ptr<TRequest> takeRequest() override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount <= 0) Wait();
        std::unique_ptr<TRequest> request = TakeSlot();  // differs: no NotifyAll after the take
        return request;
    }
};

TRequest::TRequest(String strName, std::int32_t iNumber) : FstrName(std::move(strName)), FiNumber(iNumber) {}

String TRequest::asString() const { return u"[" + FstrName + u" No." + Platform::IntToStr(FiNumber) + u" ]"; }

// Client "\tB" with number 1 gives "B No.1" here, while asString keeps the tab inside its
// brackets.
String TRequest::Label() const {
    return Platform::WithoutLeadingTabs(FstrName) + u" No." + Platform::IntToStr(FiNumber);
}

TChannel::TChannel(std::shared_ptr<uExperiments::TRunState> state, std::int32_t iCapacity)
    : TExperimentObject(std::move(state)), FiCapacity(iCapacity), FaRequestQueue(static_cast<std::size_t>(iCapacity)) {
    Record().Describe(u"channel", iCapacity);
}

void TChannel::PutSlot(std::unique_ptr<TRequest> request, std::source_location where) {
    // Raised before the record or the ring changes, so a refused put leaves both as they were.
    if (FiCount >= FiCapacity) throw EFault(TFaultKind::PutIntoFull, where.line());
    // Both reports read the label first, because the move into the ring leaves request null.
    Record().Pushed(request->Label());
    TellPut(request->Label(), where.line());
    FaRequestQueue[static_cast<std::size_t>(FiTail)] = std::move(request);
    // Wraps at the end of the ring: with 3 slots, 2 becomes (2 + 1) % 3 = 0. FiHead advances the
    // same way, so requests leave in the order they came.
    FiTail = (FiTail + 1) % FiCapacity;
    // The count tells a full ring from an empty one, since FiHead equals FiTail in both cases.
    ++FiCount;
}

std::unique_ptr<TRequest> TChannel::TakeSlot(std::source_location where) {
    if (FiCount <= 0) throw EFault(TFaultKind::TakenFromEmpty, where.line());
    std::unique_ptr<TRequest> request = std::move(FaRequestQueue[static_cast<std::size_t>(FiHead)]);
    FiHead = (FiHead + 1) % FiCapacity;
    --FiCount;
    Record().Popped();
    TellTook(request->Label(), where.line());
    return request;
}

std::shared_ptr<TChannel> MakeChannel(uExperiments::TVariant variant, std::shared_ptr<uExperiments::TRunState> state,
                                      std::int32_t capacity) {
    switch (variant) {
        case uExperiments::TVariant::NotifyOne:
            return std::make_shared<TChannelNotifyOne>(std::move(state), capacity);
        case uExperiments::TVariant::IfNotWhile:
            return std::make_shared<TChannelIfNotWhile>(std::move(state), capacity);
        case uExperiments::TVariant::NoNotifyAfterTake:
            return std::make_shared<TChannelNoNotifyAfterTake>(std::move(state), capacity);
        // A variant with no class here gets the as-designed channel.
        case uExperiments::TVariant::AsDesigned:
        case uExperiments::TVariant::NoNotifyAfterPut:
        case uExperiments::TVariant::OneCondition:  // Bounded Buffer's (Config refuses them here)
        case uExperiments::TVariant::NotifyWrongCondition:
            break;
    }
    return std::make_shared<TChannelAsDesigned>(std::move(state), capacity);
}

namespace {

class TWorkerThread : public uThreadBase::TThreadBase {
protected:
    TWorkerThread(String strName, std::shared_ptr<TChannel> Channel, std::int32_t iPauseMs)
        : TThreadBase(std::move(strName)), FChannel(std::move(Channel)), FiPauseMs(iPauseMs) {
        Observation().SetCountKind(uObservation::TCountKind::Executed);
    }

    void Execute() override {
        uExperiments::RunMember(*this, FChannel->State(), uExperiments::TWaitsFor::Request, [this] {
            while (!Terminated()) {
                std::unique_ptr<TRequest> request = FChannel->takeRequest();
                // takeRequest may return after the run has ended; that request is then neither
                // logged nor counted.
                if (Terminated()) break;
                OutputLog(u"\t\t\t\t\t" + Name() + u" executes " + request->asString());
                Pause(FiPauseMs);
                // Counted after the pause, so a request still being worked on is not yet in the
                // number.
                Observation().CountOne();
            }
        });
    }

private:
    const std::shared_ptr<TChannel> FChannel;
    const std::int32_t FiPauseMs;
};

class TClientThread : public uThreadBase::TThreadBase {
protected:
    TClientThread(String strName, std::shared_ptr<TChannel> Channel, std::int32_t iRequests, std::int32_t iPauseMs)
        : TThreadBase(std::move(strName)), FChannel(std::move(Channel)), FiRequests(iRequests), FiPauseMs(iPauseMs) {
        Observation().SetCountKind(uObservation::TCountKind::Put);
    }

    void Execute() override {
        uExperiments::RunMember(*this, FChannel->State(), uExperiments::TWaitsFor::Room, [this] {
            for (std::int32_t i = 0; i < FiRequests && !Terminated(); ++i) {
                auto request = std::make_unique<TRequest>(Name(), i);
                // Logged before the put, which may wait for room and takes the request away. The
                // line names the client only inside the request, as in " requests [A No.0 ]".
                OutputLog(u" requests " + request->asString());
                FChannel->putRequest(std::move(request));
                Observation().CountOne();
                Pause(FiPauseMs);
            }
        });
    }

private:
    const std::shared_ptr<TChannel> FChannel;
    const std::int32_t FiRequests;
    const std::int32_t FiPauseMs;
};

}  // namespace

// Each thread holds its own shared pointer to the channel, so the channel outlives this call and
// lasts until the last holder is gone.
void StartThreads(const std::shared_ptr<TChannel>& channel, const uExperiments::TConfig& config) {
    for (std::int32_t i = 0; i < config.Workers; ++i)
        Platform::TThread::Create<TWorkerThread>(u"Worker-" + Platform::IntToStr(i), channel, config.PauseWorkerMs);
    for (std::int32_t i = 0; i < config.Clients; ++i)
        Platform::TThread::Create<TClientThread>(String(static_cast<std::size_t>(i), u'\t') + static_cast<char16_t>(u'A' + i),
                                                 channel, config.Requests, config.PauseClientMs);
}

// FiCount alone is given: FiHead and FiTail only say where the requests lie, which changes nothing
// about who can go on.
bool TChannel::Abstract(std::vector<std::int64_t>& out) const {
    out.push_back(FiCount);
    return true;
}

}  // namespace uWorkerThreadVariants
