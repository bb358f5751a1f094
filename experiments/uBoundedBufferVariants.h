// Bounded Buffer, as designed and broken on purpose: producers put into a
// ring of a few slots, consumers take out of it, and the buffer has two
// conditions on its one monitor (monitor/uCondition.h), "not full" for the
// producers and "not empty" for the consumers, so that a Notify always wakes
// a thread that can go on. Written once per variant (experiments/Config.h),
// each a class of its own whose put and take the code view shows; the line
// that differs from the pattern carries a comment beginning "differs:".
// Producers put their requests and pause; consumers take (a log line) and
// pause, until the run ends them (RunState's End), so an experiment leaves
// no thread behind.
//
// A take from an empty ring or a put into a full one (what `if` allows)
// raises EFault before it touches a slot.
//
// Ownership: a request belongs to the ring while in it and to the consumer
// once taken. The buffer is shared by the run's threads.
#pragma once

#include <memory>
#include <vector>

#include "experiments/Config.h"
#include "experiments/ExperimentObject.h"

namespace uBoundedBufferVariants {

using Platform::String;

class TRequest {
public:
    TRequest(String strName, std::int32_t iNumber);
    String asString() const;  // "[" + producer name + " No." + number + " ]"
    String Label() const;     // producer name + " No." + number

private:
    const String FstrName;
    const std::int32_t FiNumber;
};

class TBuffer : public uExperiments::TExperimentObject {
public:
    virtual void put(std::unique_ptr<TRequest> request) = 0;
    virtual std::unique_ptr<TRequest> take() = 0;
    bool Abstract(std::vector<std::int64_t>& out) const override;  // the ring's count

protected:
    TBuffer(std::shared_ptr<uExperiments::TRunState> state, std::int32_t iCapacity);

    // Under the monitor. Raise EFault (put into full, taken from empty)
    // before touching a slot.
    void PutSlot(std::unique_ptr<TRequest> request, std::source_location where = std::source_location::current());
    std::unique_ptr<TRequest> TakeSlot(std::source_location where = std::source_location::current());

    const std::int32_t FiCapacity;
    std::int32_t FiCount = 0;  // guarded by the monitor

private:
    std::vector<std::unique_ptr<TRequest>> FaRing;  // guarded by the monitor
    std::int32_t FiHead = 0;
    std::int32_t FiTail = 0;
};

// The variant's buffer.
std::shared_ptr<TBuffer> MakeBuffer(uExperiments::TVariant variant, std::shared_ptr<uExperiments::TRunState> state,
                                    std::int32_t capacity);

// Starts the run's threads on `buffer`: its consumers ("Consumer-0" ...),
// then its producers ("A", "\tB", ...). Raises EThread when one cannot be created.
void StartThreads(const std::shared_ptr<TBuffer>& buffer, const uExperiments::TConfig& config);

}  // namespace uBoundedBufferVariants
