// uStepWords: a step the gate told (gate/Gate.h's TStep) in words, as the
// monitors window's "Last step" line, its list of steps and the copied text
// say it:
//   Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B
//   Worker-0 enters channel at uWorkerThread.cpp:45, took C No.7
//   A Pause 412 ms at uWorkerThread.cpp:80
//   B OutputLog at uWorkerThread.cpp:78, logged "requests [B No.3 ]"
// The thread, what it called (the monitor's own calls by their names,
// entering and leaving its bracket in words, naming the object), where (the
// file's base name and line), then what the call did where that applies:
// whom it woke ("woke nobody" for a notification that found no waiter), what
// it took or put, and the line it sent. A line's tabs are left out and its
// ends trimmed: the tabs only indent the log's columns.
// Pure functions of their arguments; raise only std::bad_alloc.
#pragma once

#include "gate/Gate.h"

namespace uStepWords {

using Platform::String;
using uObservation::TStep;

// What the call was, without who or where: "NotifyAll", "enters channel",
// "takes channel back after Wait", "Pause 412 ms", "OutputLog".
String CallWords(const TStep& step);

// "uWorkerThread.cpp:62"; empty when the step has no place.
String PlaceWords(const uObservation::TPlace& place);

// The step, as above.
String StepWords(const TStep& step);

// The line above the tree and the copied text's second: "Last step: " and the step.
String LastStepLine(const TStep& step);

// What a step into did, when the learner must be told (empty otherwise: a
// selected thread that moves is told by its step):
//   Nothing selected: Worker-0 moves, held longest of those that can.
//   No thread could move: A's pause, due soonest, ended; A moves.
//   Nothing moved: A waits (Wait at uWorkerThread.cpp:45); only another thread's notify on channel can move it.
//   Nothing moved: A cannot enter channel while Worker-0 holds it; A moves once Worker-0 leaves it.
//   Nothing moved: A has ended; it makes no more calls.
//   Nothing moved: no thread can move; each waits, is blocked or has ended.
String StepIntoWords(const uObservation::TStepInto& outcome);

// A row of the list of steps: its run's title (an experiment's without what
// differs), then the step:
// "Worker Thread 1: Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B";
// a step that leaves the run's recording says so after it:
// "...; Run 8 leaves its recording at step 12".
String ListLine(const TStep& step);

// "Run 8 leaves its recording at step 12" (empty for a step that does not).
String LeavesRecordingWords(const TStep& step);

}  // namespace uStepWords
