/*
 * Turns a run's configuration into its title, its state and then, on that same state, the shared
 * object of the chosen pattern and variant with the threads that work on it.
 */
#include "experiments/VariantStart.h"

#include "experiments/uBoundedBufferVariants.h"
#include "experiments/uGuardedSuspensionVariants.h"
#include "experiments/uWorkerThreadVariants.h"

namespace uExperiments {

namespace {
// In the enumeration's order, as uPatterns::kPatterns.
const Platform::String kKinds[] = {uPatterns::KindOf(TPattern::WorkerThread),
                                   uPatterns::KindOf(TPattern::GuardedSuspension),
                                   uPatterns::KindOf(TPattern::BoundedBuffer)};
}  // namespace

const Platform::String& KindOf(const TConfig& config) noexcept { return kKinds[static_cast<std::size_t>(config.Pattern)]; }

std::shared_ptr<TRunState> NewState(const TConfig& config) {
    const bool ring = HasRing(config.Pattern);
    // A pattern without a ring gets size 0, whatever config.Ring holds. The total is a product: 3
    // clients with 4 requests each give 12.
    return std::make_shared<TRunState>(ring ? u"ring" : u"queue", ring ? config.Ring : 0,
                                       config.Clients * config.Requests, ThreadsOf(config));
}

void StartVariant(const TConfig& config, const std::shared_ptr<TRunState>& state) {
    if (config.Pattern == TPattern::WorkerThread) {
        const auto channel = uWorkerThreadVariants::MakeChannel(config.Variant, state, config.Ring);
        uWorkerThreadVariants::StartThreads(channel, config);
    } else if (config.Pattern == TPattern::BoundedBuffer) {
        const auto buffer = uBoundedBufferVariants::MakeBuffer(config.Variant, state, config.Ring);
        uBoundedBufferVariants::StartThreads(buffer, config);
    } else {
        // Takes no ring size, because this queue has no capacity. The local pointer ends with the
        // branch; the threads' own copies keep the queue alive.
        const auto queue = uGuardedSuspensionVariants::MakeQueue(config.Variant, state);
        uGuardedSuspensionVariants::StartThreads(queue, config);
    }
}

}  // namespace uExperiments
