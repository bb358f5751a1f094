// VariantStart: what every experiment run begins with, whoever starts it (a
// run watched to its end, a search's, one in the window, a replay): its kind
// as the registry titles it, its state, and its threads on a fresh object of
// its variant.
//
// StartVariant must be called inside the run's TRunScope (observe/Registry.h),
// so the object and the threads join that run. Raises EThread when a thread
// cannot be made (those made already run on), std::bad_alloc.
#pragma once

#include <memory>

#include "experiments/Config.h"
#include "experiments/RunState.h"

namespace uExperiments {

// "Worker Thread", "Guarded Suspension" or "Bounded Buffer": the run's kind.
const Platform::String& KindOf(const TConfig& config) noexcept;

// A state for a run of `config`: its object's word and size, the requests to put, its threads.
std::shared_ptr<TRunState> NewState(const TConfig& config);

// The variant's object on `state`, and the run's workers or servers, then its clients.
void StartVariant(const TConfig& config, const std::shared_ptr<TRunState>& state);

}  // namespace uExperiments
