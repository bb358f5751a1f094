// ExperimentSources: the variants' own source files, as this program was
// compiled from them, embedded at build time exactly as the scenarios' are
// (scenarios/ScenarioSources.h has the rules and the helpers), so the code
// view can show the very code an experiment's threads run. The line that
// differs from the pattern carries a comment beginning kDiffers.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "scenarios/ScenarioSources.h"

namespace uExperimentSources {

using uScenarioSources::TEmbeddedFile;

// Defined in the generated source (ExperimentSources.cpp in the build tree).
extern const TEmbeddedFile kFiles[];
extern const std::size_t kFileCount;

inline std::span<const TEmbeddedFile> Files() noexcept { return {kFiles, kFileCount}; }

inline constexpr std::string_view kDiffers = "// differs:";

}  // namespace uExperimentSources
