// uTraceLoad: a saved trace (Trace.h) opened again: the runs it carries,
// read, checked and handed back whole, or a sentence that says what is wrong.
//
// Nothing in the file is trusted. The file must be a regular file of at most
// kMostBytes (TraceFormat.h holds the format's facts and limits); its text is
// read by our own bounded JSON reader (Json.h), which keeps only
// "ravelin_runs" and checks the rest, the events, without storing them; every
// number is read within the range its field allows; each run's origin (what
// it is: a pattern's own run or an experiment, read as data; an old file's by
// TraceLoadV1.h) must be one this program can run, and the run must name as
// many threads as that origin makes and hold a schedule that observe's
// Problem() accepts and whose calls fit together into one order a run can
// have made (Linearize takes every call). That order must also be one the
// program's code can make, judged from the calls alone (sound: every
// pattern and variant keeps these rules, so no run it makes is refused):
//  - per thread and monitor, Exit, Wait, Notify and NotifyAll only while it
//    holds the monitor (an Enter before, not yet left); after a Wait only a
//    Reenter; a Reenter only after a Wait; no line sent (Log) while it holds;
//  - per monitor, in its numbers' order, an Enter or Reenter only while no
//    other thread holds it;
//  - the threads' counts within the origin's numbers: a client puts at most
//    its origin's requests, and no more are handled or executed than all the
//    clients put.
// Anything else (whom a Notify wakes, what a thread's code does next) is
// left to the replay, which stops where its run cannot follow (gate/Gate.h).
// A file is taken whole or not at all: the first problem anywhere refuses
// it, before anything is added anywhere.
//
// Pure functions over their arguments and the file; any thread. Raise
// std::bad_alloc only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "present/TraceFormat.h"
#include "present/TraceRuns.h"

namespace uTraceLoad {

// What is wrong with `text` as a saved trace, as the rest of a sentence
// ("it is cut short: ..."); empty when nothing is, and `runs` then holds its
// runs in the file's order (otherwise it is left empty).
std::string Read(std::string_view text, std::vector<uTraceRuns::TSavedRun>& runs);

// The file at `path` (in the local encoding) read as Read reads a text, at
// most `mostBytes` of it, each run's origin saying it was loaded from `path`. Empty when all is well; otherwise a message that
// names the file and what is wrong: "Cannot open PATH: it is cut short: ...".
std::string Load(const std::string& path, std::vector<uTraceRuns::TSavedRun>& runs,
                 std::size_t mostBytes = uTraceFormat::kMostBytes);

}  // namespace uTraceLoad
