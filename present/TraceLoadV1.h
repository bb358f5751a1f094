// uTraceLoadV1: what a run of an old file (a trace saved in version 1,
// TraceFormat.h) is. Version 1 saved no origin: an experiment's run was
// known only by its title ("Worker Thread 7: Notify in place of NotifyAll,
// ring 1, workers 2, clients 1"), so for such a file alone the title is read
// back, in the words that version wrote (ExperimentWords.h TitleSuffix). A
// newer file's origin is read as data (TraceLoad.cpp); no other path reads
// a title.
//
// Pure; any thread; raises std::bad_alloc only.
#pragma once

#include "observe/Origin.h"
#include "platform/Strings.h"

namespace uTraceLoadV1 {

// The origin of an old file's run titled `title` of `kind`: the experiment
// its title names, else the pattern's own run; Threads 0 when `kind` is no
// pattern this program has.
uObservation::TOrigin OriginOfOldRun(const Platform::String& title, const Platform::String& kind);

}  // namespace uTraceLoadV1
