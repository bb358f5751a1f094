// Trace: the history (History.h) in the Trace Event Format, the JSON that
// trace viewers open (Perfetto's UI, Chrome's DevTools):
//  - each run a process named as its title in the view ("Worker Thread 2"),
//    threads outside any run in the process "Ravelin"; each thread a thread
//    named as in the view (process_name and thread_name metadata);
//  - each state a complete slice ("ph":"X", category "ravelin") named by its
//    state word, the object in args; a thread's last state runs to the
//    moment of reading, unless it is "ended", which ends its lane;
//  - each log line an instant on its thread (category "log") whose name is
//    the line exactly as sent;
//  - each object's fill a counter ("ph":"C", category "fill") on its run;
//  - each wake-up a zero-length slice on the notifier's thread at the moment
//    it woke the waiter ("Notify", "NotifyAll", "Terminate"; args: whom, on
//    which object) and a flow from it to the woken thread's next slice, the
//    first that starts at or after the wake-up (flow events bind where ts,
//    pid, tid and category match exactly). A wake-up whose notifier is not
//    known, or whose waiter has no slice from then on yet, has no flow;
//  - where the history starts: a global instant "history starts" and
//    otherData.history_starts_us (0 unless older events have gone);
//  - the runs given, to be opened again (TraceLoad.h): after traceEvents, as
//    the last member, "ravelin_runs" (TraceFormat.h says its form, each run
//    with its origin; TraceRuns.h how calls are written). Last, because a viewer that reads a trace as a stream takes
//    the events first and stops at a member it does not know; one that parses
//    the whole file ignores it. A run's events may have left the history while
//    its schedule is kept: it is saved all the same.
// Timestamps are microseconds since start-up with three decimals, so every
// nanosecond of the history is kept and equal times print equal.
//
// TraceJson is a pure function of its arguments. SaveTrace writes the file
// whole or not at all (Platform::WriteFileAtomically): a failed save leaves
// nothing at `path` changed, and raises EOSError with the system's text. Both
// may raise std::bad_alloc.
#pragma once

#include <string>

#include <vector>

#include "observe/History.h"
#include "present/TraceRuns.h"

namespace uTrace {

using uObservation::THistoryNames;
using uObservation::THistoryReading;

std::string TraceJson(const THistoryReading& reading, const THistoryNames& names,
                      const std::vector<uTraceRuns::TSavedRun>& runs);

// Writes `json` to `path` (a file name in the local encoding).
void SaveTrace(const std::string& path, const std::string& json);

}  // namespace uTrace
