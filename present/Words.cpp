/*
 * Builds the short UTF-16 phrases the views show from plain numbers, enums and flags, and keeps no
 * state. The small functions feed the larger ones: Fixed rounds for the times, Seconds serves
 * Duration and the "showing" texts, SpeedText completes ClockLine, and Counted words a queue's
 * Fill. Times come in nanoseconds except for TimeLeft, which takes microseconds.
 */
#include "present/Words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "present/Keys.h"
#include "present/Legend.h"
#include "threads/uRunClock.h"

namespace uWords {

using uObservation::TCountKind;
using uObservation::TState;
using uObservation::TWakeCall;

const char16_t* StateWord(TState state) noexcept { return uLegend::EntryOf(state).Word; }

// None, and a value outside the enum, reach the empty word after the switch, so the result is
// never null.
const char16_t* CountWord(TCountKind kind) noexcept {
    switch (kind) {
        case TCountKind::Put: return u"put";
        case TCountKind::Handled: return u"handled";
        case TCountKind::Executed: return u"executed";
        case TCountKind::None: break;
    }
    return u"";
}

const char16_t* WakeCallWord(TWakeCall call) noexcept {
    switch (call) {
        case TWakeCall::Notify: return u"Notify";
        case TWakeCall::NotifyAll: return u"NotifyAll";
        case TWakeCall::Terminate: return u"Terminate";
        case TWakeCall::None: break;
    }
    return u"";
}

namespace {

// `value` with `decimals` digits after the point, as printf's %f rounds it
// (correctly, whatever the locale: the views always write a point).
String Fixed(double value, int decimals) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    String result;
    for (int i = 0; i < n && i < static_cast<int>(sizeof text); ++i) result += static_cast<char16_t>(text[i]);
    return result;
}

}  // namespace

String Seconds(std::int64_t ns) { return Fixed(static_cast<double>(ns) / 1e9, 3) + u" s"; }

// The unit is chosen before rounding: 12,000,000 ns gives "12 ms", 1,500,000 gives "1.5 ms".
// Microseconds are cut, not rounded, so 999,999 ns is "999 µs"; negative lengths show as 0.
String Duration(std::int64_t ns) {
    if (ns >= 1'000'000'000) return Seconds(ns);
    if (ns >= 1'000'000) return Fixed(static_cast<double>(ns) / 1e6, ns >= 10'000'000 ? 0 : 1) + u" ms";
    return Platform::IntToStr(std::max<std::int64_t>(ns / 1000, 0)) + u" \u00b5s";
}

// The decimals come from the step's power of ten: 0.5 s gives 0.301, rounded up to 1, while 10 s
// gives -1, clamped to 0. Subtracting 1e-9 keeps a step of exactly 0.1 s from becoming 2 decimals
// through rounding noise. `stepNs` must be above 0, or the logarithm has no finite value to cast.
String AxisSeconds(double ns, double stepNs) {
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(stepNs / 1e9) - 1e-9)), 0, 6);
    return Fixed(ns / 1e9, decimals) + u" s";
}

String TimeLeft(std::int64_t us) {
    // 423,000 µs becomes 42 hundredths, "0.42 s left"; 1,046,000 becomes 105, whose 5 needs the
    // padding zero below to read "1.05".
    const std::int64_t hundredths = (std::max<std::int64_t>(us, 0) + 5000) / 10000;  // to the nearest 0.01 s
    const std::int64_t cents = hundredths % 100;
    String text = Platform::IntToStr(hundredths / 100);
    text += cents < 10 ? u".0" : u".";
    text += Platform::IntToStr(cents);
    text += u" s left";
    return text;
}

String Fill(std::int64_t count, std::int64_t capacity) {
    if (capacity > 0) {
        String text = u"ring ";
        text += Platform::IntToStr(count);
        text += u'/';
        text += Platform::IntToStr(capacity);
        return text;
    }
    return Counted(count, u"request", u"requests");
}

String SpeedText(int exponent) {
    // Clamped before the shifts, whose count must stay within the 64 bits: 4 gives "16x", -1 gives
    // "1/2x".
    exponent = std::clamp(exponent, uRunClock::TRunClock::kMinSpeed, uRunClock::TRunClock::kMaxSpeed);
    if (exponent >= 0) return Platform::IntToStr(std::int64_t{1} << exponent) + u"x";
    return u"1/" + Platform::IntToStr(std::int64_t{1} << -exponent) + u"x";
}

String ClockLine(bool paused, int speedExponent) {
    String line = u"Time: ";
    line += paused ? u"paused" : u"running";
    line += u", speed ";
    line += SpeedText(speedExponent);
    return line;
}

String ShowingBar(std::int64_t ns) {
    String line = u"Showing " + Seconds(ns) + u" \u2014 ";
    // Only the first key of the action is named; with none bound, the line ends after the dash.
    const std::vector<std::string> keys = uKeys::KeysOf(uKeys::TAction::Present, uKeys::TWhere::MonitorsWindow);
    if (!keys.empty()) {
        for (const char c : keys.front()) line += static_cast<char16_t>(c);
        line += u" for now";
    }
    return line;
}

String ShowingSuffix(std::int64_t ns) { return u", showing " + Seconds(ns); }

String UnnamedThread(std::uint32_t id) { return u"thread " + Platform::IntToStr(id); }

String UnnamedRun(std::uint32_t key) { return u"run " + Platform::IntToStr(key); }

// Only exactly 1 takes the singular: 0 gives "0 requests".
String Counted(std::int64_t count, const char16_t* one, const char16_t* many) {
    String text = Platform::IntToStr(count);
    text += u' ';
    text += count == 1 ? one : many;
    return text;
}

}  // namespace uWords
