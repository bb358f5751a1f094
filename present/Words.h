// uWords: how the views word a state, a count, a wake-up call, a time, a
// length of time, a fill, a pause's time left, the speed and the clock's
// line. Every view and the copied text take their words from here, so the
// tree, the timeline's hover, the trace and the code view say the same thing
// the same way. Pure functions of their arguments; raise only std::bad_alloc.
#pragma once

#include <cstdint>

#include "observe/Snapshot.h"
#include "observe/ThreadState.h"
#include "platform/Strings.h"

namespace uWords {

using Platform::String;

const char16_t* StateWord(uObservation::TState state) noexcept;     // "running", "sleeping", ...
const char16_t* CountWord(uObservation::TCountKind kind) noexcept;  // "put", "handled", "executed", ""
const char16_t* WakeCallWord(uObservation::TWakeCall call) noexcept;  // "Notify", "NotifyAll", "Terminate", ""

// A moment since start-up, to the millisecond: "3.214 s".
String Seconds(std::int64_t ns);
// A length of time, in the unit that reads best: "1.204 s", "12 ms", "1.5 ms", "350 µs".
String Duration(std::int64_t ns);
// A time axis' label at a tick `stepNs` apart from the next, with as many
// decimals as the step needs (none for whole seconds, at most six): "1.5 s".
String AxisSeconds(double ns, double stepNs);
// What a held pause has left, to the nearest hundredth of a second: "0.42 s left".
String TimeLeft(std::int64_t us);

// How full an object is: "ring 2/5" for a bounded ring (capacity > 0),
// "1 request", "3 requests" for a queue.
String Fill(std::int64_t count, std::int64_t capacity);

// The speed as the controls show it: "1x", "2x", "16x", "1/2x", "1/16x"
// (clamped to the clock's range).
String SpeedText(int exponent);
// The clock's line at the head of the monitors view's copied text:
// "Time: running, speed 1x" or "Time: paused, speed 1/2x".
String ClockLine(bool paused, int speedExponent);

// The bar across the monitors window while it shows a past moment:
// "Showing 3.214 s — Esc for now" (the key from the key table); and what the
// copied text's first line ends with then: ", showing 3.214 s".
String ShowingBar(std::int64_t ns);
String ShowingSuffix(std::int64_t ns);

// A thread or a run the history has no name for (its name gone with older
// events): "thread 12", "run 3".
String UnnamedThread(std::uint32_t id);
String UnnamedRun(std::uint32_t key);

// "N thing" or "N things".
String Counted(std::int64_t count, const char16_t* one, const char16_t* many);

}  // namespace uWords
