// ConfigOrigin: an experiment's configuration (Config.h) as the registry's
// plain record of a run (observe/Origin.h), and back. Pure functions; any
// thread; raise std::bad_alloc only.
#pragma once

#include <optional>
#include <string>

#include "experiments/Config.h"
#include "observe/Origin.h"
#include "platform/Strings.h"

namespace uExperiments {

// What a run of `config` is; `words` is what its title says after its number.
uObservation::TOrigin OriginOf(const TConfig& config, Platform::String words = {});

// The experiment `origin` is: nothing for a pattern's own run, for a pattern
// or variant this program does not have, or for numbers Problem() refuses
// (then `problem`, if given, says which).
std::optional<TConfig> ConfigOf(const uObservation::TOrigin& origin, std::string* problem = nullptr);

}  // namespace uExperiments
