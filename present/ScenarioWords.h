// uScenarioWords: what the window says of each run, from the scenarios' own
// numbers (scenarios/uGuardedSuspension.h, scenarios/uWorkerThread.h), so a
// change of a run's size changes its description with it. Pure functions;
// raise only std::bad_alloc.
#pragma once

#include <cstdint>

#include "platform/Strings.h"

namespace uScenarioWords {

using Platform::String;

// A count in words up to twenty, and in tens to ninety ("five", "twenty",
// "thirty"); any other as digits.
String NumberWord(std::int64_t n);

// The buttons' descriptions for a screen reader: who passes what to whom, and
// how many lines a run adds to the log.
String GuardedSuspensionDescription();
String WorkerThreadDescription();

}  // namespace uScenarioWords
