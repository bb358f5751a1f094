// uTraceRuns: the runs a saved trace carries so that it can be opened again
// and replayed: each run's title, origin (observe/Origin.h: what it is),
// schedule (observe/Schedule.h) and its threads' counts as they stood.
// Trace.cpp writes them, TraceLoad.cpp reads them back; both take the calls'
// text from here and the format's facts from TraceFormat.h, so the two
// cannot drift apart.
//
// A thread's calls are one string, a call a letter and a number:
//   E Enter, X Exit, W Wait, R Reenter, N Notify, A NotifyAll (the number: how
//   far the object's number moved on since this thread's last monitor call),
//   L Log (the same for the run's log number), P Pause (its length, ns);
// a monitor call on an object other than 0 adds ":<object>", and a Wait,
// Notify or NotifyAll on a named condition "/<condition>" (1, 2, ...). So a run's
// thousand calls take a few kilobytes: "E0A1X1P734051200L0E9...".
//
// Pure functions but RunsOf (which reads a registry: any thread) and
// AddLoaded (which adds to one). Raise std::bad_alloc only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "observe/Registry.h"
#include "observe/Schedule.h"
#include "observe/Snapshot.h"
#include "present/TraceFormat.h"

namespace uTraceRuns {

using uObservation::String;

struct TSavedRun {
    String Title;                                  // as the view showed it: "Worker Thread 2" (shown only)
    uObservation::TOrigin Origin;                  // what it is, as the registry kept it
    uObservation::TScheduleData Schedule;          // its Threads keep their names as made (tabs kept)
    std::vector<uObservation::TThreadView> Threads;  // one per Schedule.Threads, in its order: name, count
    friend bool operator==(const TSavedRun&, const TSavedRun&) = default;
};

// Every run of `registry` that a saved trace can bring back: one whose
// origin says it makes threads (a pattern's or an experiment's), whose
// schedule so far can be followed with them (a run still making its threads
// is left out). In start order.
std::vector<TSavedRun> RunsOf(uObservation::TRegistry& registry);

// Adds `runs` to `registry` as ended runs (TRegistry::AddLoaded), each with
// its origin: their numbers. Each is titled apart from the runs made here:
// numbered as this window numbers it (the number its replays name, not the
// one it had in its file), its experiment's words, and the file it came from
// ("Worker Thread 9 (from run.json)"; LoadedFrom's last part).
std::vector<std::int32_t> AddLoaded(uObservation::TRegistry& registry, std::vector<TSavedRun> runs);

// What a loaded run's title says after its number: its origin's words and
// the file it was read from.
String LoadedTitleAfterNumber(const uObservation::TOrigin& origin);

// One thread's calls as text (see above), appended to `out`.
void AppendCalls(std::string& out, const std::vector<uObservation::TCallEntry>& calls);

// `text` as calls, at most `most` of them. False, with `problem` saying what
// is wrong and where, when it is not such a text or holds more.
bool ParseCalls(std::string_view text, std::vector<uObservation::TCallEntry>& calls, std::string& problem,
                std::size_t most = uTraceFormat::kMostCalls);

// A thread's name as the view shows it: its leading tabs removed.
String ShownName(const String& name);

}  // namespace uTraceRuns
