#include "experiments/VariantStart.h"

#include "experiments/uGuardedSuspensionVariants.h"
#include "experiments/uWorkerThreadVariants.h"

namespace uExperiments {

namespace {
const Platform::String kWorkerThread = uPatterns::KindOf(TPattern::WorkerThread);
const Platform::String kGuardedSuspension = uPatterns::KindOf(TPattern::GuardedSuspension);
}  // namespace

const Platform::String& KindOf(const TConfig& config) noexcept {
    return config.Pattern == TPattern::WorkerThread ? kWorkerThread : kGuardedSuspension;
}

std::shared_ptr<TRunState> NewState(const TConfig& config) {
    const bool worker = config.Pattern == TPattern::WorkerThread;
    return std::make_shared<TRunState>(worker ? u"ring" : u"queue", worker ? config.Ring : 0,
                                       config.Clients * config.Requests, ThreadsOf(config));
}

void StartVariant(const TConfig& config, const std::shared_ptr<TRunState>& state) {
    if (config.Pattern == TPattern::WorkerThread) {
        const auto channel = uWorkerThreadVariants::MakeChannel(config.Variant, state, config.Ring);
        uWorkerThreadVariants::StartThreads(channel, config);
    } else {
        const auto queue = uGuardedSuspensionVariants::MakeQueue(config.Variant, state);
        uGuardedSuspensionVariants::StartThreads(queue, config);
    }
}

}  // namespace uExperiments
