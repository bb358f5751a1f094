#include "experiments/uBoundedBufferVariants.h"

#include <utility>

#include "platform/Thread.h"

namespace uBoundedBufferVariants {

using uExperiments::EFault;
using uExperiments::TCondition;
using uExperiments::TFaultKind;
using uExperiments::TRunState;

// As designed: producers wait on "not full", consumers on "not empty", and
// each side's Notify wakes one thread of the other side, which can go on.
class TBufferAsDesigned final : public TBuffer {
public:
    TBufferAsDesigned(std::shared_ptr<TRunState> state, std::int32_t capacity)
        : TBuffer(std::move(state), capacity), FNotFull(*this, u"not full"), FNotEmpty(*this, u"not empty") {}

    void put(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount >= FiCapacity) FNotFull.Wait();
        PutSlot(std::move(request));
        FNotEmpty.Notify();
    }

    std::unique_ptr<TRequest> take() override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount <= 0) FNotEmpty.Wait();
        std::unique_ptr<TRequest> request = TakeSlot();
        FNotFull.Notify();
        return request;
    }

private:
    TCondition FNotFull;
    TCondition FNotEmpty;
};

// One condition for both sides, with Notify: producers and consumers wait on
// the same list, so a consumer's Notify may wake a consumer when only a
// producer could go on (or the other way round), and that one waits again.
class TBufferOneCondition final : public TBuffer {
public:
    TBufferOneCondition(std::shared_ptr<TRunState> state, std::int32_t capacity)
        : TBuffer(std::move(state), capacity), FChanged(*this, u"not full or not empty") {}

    void put(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount >= FiCapacity) FChanged.Wait();
        PutSlot(std::move(request));
        FChanged.Notify();
    }

    std::unique_ptr<TRequest> take() override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount <= 0) FChanged.Wait();
        std::unique_ptr<TRequest> request = TakeSlot();
        FChanged.Notify();
        return request;
    }

private:
    TCondition FChanged;  // differs: one condition in place of "not full" and "not empty"
};

// `if` in place of `while`: a woken thread goes on without looking again,
// though another of its side may have taken the request (or the room) first.
class TBufferIfNotWhile final : public TBuffer {
public:
    TBufferIfNotWhile(std::shared_ptr<TRunState> state, std::int32_t capacity)
        : TBuffer(std::move(state), capacity), FNotFull(*this, u"not full"), FNotEmpty(*this, u"not empty") {}

    void put(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        if (FiCount >= FiCapacity) FNotFull.Wait();  // differs: `if` in place of `while`
        PutSlot(std::move(request));
        FNotEmpty.Notify();
    }

    std::unique_ptr<TRequest> take() override {
        uThreadObj::TSyncScope bracket(*this);
        if (FiCount <= 0) FNotEmpty.Wait();  // differs: `if` in place of `while`
        std::unique_ptr<TRequest> request = TakeSlot();
        FNotFull.Notify();
        return request;
    }

private:
    TCondition FNotFull;
    TCondition FNotEmpty;
};

// The wrong condition after a put: the producer tells "not full", where no
// consumer waits, so a consumer waiting on "not empty" is never woken.
class TBufferNotifyWrongCondition final : public TBuffer {
public:
    TBufferNotifyWrongCondition(std::shared_ptr<TRunState> state, std::int32_t capacity)
        : TBuffer(std::move(state), capacity), FNotFull(*this, u"not full"), FNotEmpty(*this, u"not empty") {}

    void put(std::unique_ptr<TRequest> request) override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount >= FiCapacity) FNotFull.Wait();
        PutSlot(std::move(request));
        FNotFull.Notify();  // differs: "not full" in place of "not empty"
    }

    std::unique_ptr<TRequest> take() override {
        uThreadObj::TSyncScope bracket(*this);
        while (FiCount <= 0) FNotEmpty.Wait();
        std::unique_ptr<TRequest> request = TakeSlot();
        FNotFull.Notify();
        return request;
    }

private:
    TCondition FNotFull;
    TCondition FNotEmpty;
};

TRequest::TRequest(String strName, std::int32_t iNumber) : FstrName(std::move(strName)), FiNumber(iNumber) {}

String TRequest::asString() const { return u"[" + FstrName + u" No." + Platform::IntToStr(FiNumber) + u" ]"; }

String TRequest::Label() const {
    return Platform::WithoutLeadingTabs(FstrName) + u" No." + Platform::IntToStr(FiNumber);
}

TBuffer::TBuffer(std::shared_ptr<TRunState> state, std::int32_t iCapacity)
    : TExperimentObject(std::move(state)), FiCapacity(iCapacity), FaRing(static_cast<std::size_t>(iCapacity)) {
    Record().Describe(u"buffer", iCapacity);
}

void TBuffer::PutSlot(std::unique_ptr<TRequest> request, std::source_location where) {
    if (FiCount >= FiCapacity) throw EFault(TFaultKind::PutIntoFull, where.line());
    Record().Pushed(request->Label());
    TellPut(request->Label(), where.line());
    FaRing[static_cast<std::size_t>(FiTail)] = std::move(request);
    FiTail = (FiTail + 1) % FiCapacity;
    ++FiCount;
}

std::unique_ptr<TRequest> TBuffer::TakeSlot(std::source_location where) {
    if (FiCount <= 0) throw EFault(TFaultKind::TakenFromEmpty, where.line());
    std::unique_ptr<TRequest> request = std::move(FaRing[static_cast<std::size_t>(FiHead)]);
    FiHead = (FiHead + 1) % FiCapacity;
    --FiCount;
    Record().Popped();
    TellTook(request->Label(), where.line());
    return request;
}

std::shared_ptr<TBuffer> MakeBuffer(uExperiments::TVariant variant, std::shared_ptr<TRunState> state, std::int32_t capacity) {
    switch (variant) {
        case uExperiments::TVariant::OneCondition:
            return std::make_shared<TBufferOneCondition>(std::move(state), capacity);
        case uExperiments::TVariant::IfNotWhile:
            return std::make_shared<TBufferIfNotWhile>(std::move(state), capacity);
        case uExperiments::TVariant::NotifyWrongCondition:
            return std::make_shared<TBufferNotifyWrongCondition>(std::move(state), capacity);
        case uExperiments::TVariant::AsDesigned:
        case uExperiments::TVariant::NotifyOne:  // the other patterns' (Config refuses them here)
        case uExperiments::TVariant::NoNotifyAfterTake:
        case uExperiments::TVariant::NoNotifyAfterPut:
            break;
    }
    return std::make_shared<TBufferAsDesigned>(std::move(state), capacity);
}

namespace {

class TConsumerThread : public uThreadBase::TThreadBase {
protected:
    TConsumerThread(String strName, std::shared_ptr<TBuffer> Buffer, std::int32_t iPauseMs)
        : TThreadBase(std::move(strName)), FBuffer(std::move(Buffer)), FiPauseMs(iPauseMs) {
        Observation().SetCountKind(uObservation::TCountKind::Handled);  // "handled 2": what it took and logged
    }

    void Execute() override {
        uExperiments::RunMember(*this, FBuffer->State(), uExperiments::TWaitsFor::Request, [this] {
            while (!Terminated()) {
                std::unique_ptr<TRequest> request = FBuffer->take();
                if (Terminated()) break;
                OutputLog(u"\t\t\t\t\t" + Name() + u" takes " + request->asString());
                Pause(FiPauseMs);
                Observation().CountOne();
            }
        });
    }

private:
    const std::shared_ptr<TBuffer> FBuffer;
    const std::int32_t FiPauseMs;
};

class TProducerThread : public uThreadBase::TThreadBase {
protected:
    TProducerThread(String strName, std::shared_ptr<TBuffer> Buffer, std::int32_t iRequests, std::int32_t iPauseMs)
        : TThreadBase(std::move(strName)), FBuffer(std::move(Buffer)), FiRequests(iRequests), FiPauseMs(iPauseMs) {
        Observation().SetCountKind(uObservation::TCountKind::Put);
    }

    void Execute() override {
        uExperiments::RunMember(*this, FBuffer->State(), uExperiments::TWaitsFor::Room, [this] {
            for (std::int32_t i = 0; i < FiRequests && !Terminated(); ++i) {
                auto request = std::make_unique<TRequest>(Name(), i);
                OutputLog(u" puts " + request->asString());
                FBuffer->put(std::move(request));
                Observation().CountOne();
                Pause(FiPauseMs);
            }
        });
    }

private:
    const std::shared_ptr<TBuffer> FBuffer;
    const std::int32_t FiRequests;
    const std::int32_t FiPauseMs;
};

}  // namespace

void StartThreads(const std::shared_ptr<TBuffer>& buffer, const uExperiments::TConfig& config) {
    for (std::int32_t i = 0; i < config.Workers; ++i)
        Platform::TThread::Create<TConsumerThread>(u"Consumer-" + Platform::IntToStr(i), buffer, config.PauseWorkerMs);
    for (std::int32_t i = 0; i < config.Clients; ++i)
        Platform::TThread::Create<TProducerThread>(String(static_cast<std::size_t>(i), u'\t') + static_cast<char16_t>(u'A' + i),
                                                   buffer, config.Requests, config.PauseClientMs);
}

}  // namespace uBoundedBufferVariants

namespace uBoundedBufferVariants {

// The ring's count decides the future; which requests fill it only the log
// tells apart (appended here, below every variant, so their lines stay put).
bool TBuffer::Abstract(std::vector<std::int64_t>& out) const {
    out.push_back(FiCount);
    return true;
}

}  // namespace uBoundedBufferVariants
