/*
 * Turns one recorded step, or the outcome of a step into, into a sentence for the learner.
 * CallWords and PlaceWords give the fragments, StepWords joins them with what the call did, and
 * LastStepLine and ListLine wrap that sentence, so a change of wording there shows in both.
 * StepIntoWords stands apart: it explains why nothing moved or which thread was picked. An empty
 * string means there is nothing to say, and callers here test for it before adding a separator.
 */
#include "present/StepWords.h"

#include "present/Words.h"

namespace uStepWords {

using uObservation::TCall;

namespace {

// The object's kind as the tree names it ("channel", "queue"); a monitor of
// no described kind is "the monitor".
String ObjectWords(const TStep& step) { return step.ObjectKind.empty() ? String(u"the monitor") : step.ObjectKind; }

// A sent line without its column tabs and with its ends trimmed.
String Plain(const String& line) {
    // Tabs go first, so spaces next to them are trimmed too: "\t requests [B No.3 ]" gives
    // "requests [B No.3 ]", its inner space kept. A line of nothing but tabs and spaces returns
    // early, since substr from npos would throw.
    String plain;
    for (char16_t c : line)
        if (c != u'\t') plain += c;
    const auto first = plain.find_first_not_of(u' ');
    if (first == String::npos) return {};
    return plain.substr(first, plain.find_last_not_of(u' ') - first + 1);
}

String Joined(const std::vector<String>& names) {
    String text;
    for (const String& name : names) {
        if (!text.empty()) text += u", ";
        text += name;
    }
    return text;
}

}  // namespace

String CallWords(const TStep& step) {
    switch (step.Call) {
        case TCall::Enter: return u"enters " + ObjectWords(step);
        case TCall::Exit: return u"leaves " + ObjectWords(step);
        case TCall::Wait: return u"Wait";
        case TCall::Reenter: return u"takes " + ObjectWords(step) + u" back after Wait";
        case TCall::Notify: return u"Notify";
        case TCall::NotifyAll: return u"NotifyAll";
        // A negative PauseNs means no length to tell, so the bare word stands; zero is still a
        // length.
        case TCall::Pause: return step.PauseNs >= 0 ? u"Pause " + uWords::Duration(step.PauseNs) : String(u"Pause");
        case TCall::Log: return u"OutputLog";
    }
    return {};
}

String PlaceWords(const uObservation::TPlace& place) {
    if (place.Line == 0 || place.File.empty()) return {};
    // A view into place.File, narrowed without copying; both kinds of slash count, so
    // "src\a/b.cpp" gives "b.cpp".
    std::string_view file = place.File;
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    return Platform::FromUtf8(file) + u":" + Platform::IntToStr(place.Line);
}

String StepWords(const TStep& step) {
    String text = step.Thread + u" " + CallWords(step);
    if (const String place = PlaceWords(step.Place); !place.empty()) text += u" at " + place;
    // Only the two notifications speak of waking, so an empty Woke says "woke nobody" for them and
    // nothing for the other calls.
    if (step.Call == TCall::Notify || step.Call == TCall::NotifyAll)
        text += step.Woke.empty() ? String(u", woke nobody") : u", woke " + Joined(step.Woke);
    if (!step.Took.empty()) text += u", took " + step.Took;
    if (!step.Put.empty()) text += u", put " + step.Put;
    if (!step.Logged.empty()) text += u", logged \"" + Plain(step.Logged) + u"\"";
    return text;
}

String StepIntoWords(const uObservation::TStepInto& outcome) {
    using TKind = uObservation::TStepInto::TKind;
    const String who = outcome.Thread.empty() ? String(u"the selected thread") : outcome.Thread;
    switch (outcome.Kind) {
        case TKind::Moves:
            // When the learner's own selected thread moves, Chosen is false and its step tells the
            // story, so nothing is said here.
            if (!outcome.Chosen || outcome.Thread.empty()) return {};
            if (outcome.PauseEnded) return u"No thread could move: " + who + u"'s pause, due soonest, ended; " + who + u" moves.";
            return u"Nothing selected: " + who + u" moves, held longest of those that can.";
        case TKind::Waiting: {
            const String place = PlaceWords(outcome.Place);
            const String object = outcome.Object.empty() ? String(u"the monitor") : outcome.Object;
            return u"Nothing moved: " + who + u" waits (Wait" + (place.empty() ? String() : u" at " + place) +
                   u"); only another thread's notify on " + object + u" can move it.";
        }
        case TKind::Entering: {
            const String object = outcome.Object.empty() ? String(u"the monitor") : outcome.Object;
            if (outcome.Holder.empty()) return u"Nothing moved: " + who + u" cannot enter " + object + u" while another thread holds it.";
            return u"Nothing moved: " + who + u" cannot enter " + object + u" while " + outcome.Holder + u" holds it; " + who +
                   u" moves once " + outcome.Holder + u" leaves it.";
        }
        case TKind::Ended:
            return u"Nothing moved: " + who + u" has ended; it makes no more calls.";
        case TKind::Nothing:
            return u"Nothing moved: no thread can move; each waits, is blocked or has ended.";
    }
    return {};
}

String LastStepLine(const TStep& step) { return u"Last step: " + StepWords(step); }

String LeavesRecordingWords(const TStep& step) {
    if (step.LeavesRecordingAt == 0) return {};
    return u"Run " + Platform::IntToStr(step.Run) + u" leaves its recording at step " +
           Platform::IntToStr(step.LeavesRecordingAt);
}

String ListLine(const TStep& step) {
    // With no ": " in the title, find gives npos and substr keeps it whole; "Worker Thread 7: ring
    // 1" is cut to "Worker Thread 7".
    String line = StepWords(step);
    // An experiment's title goes on after ": " with what differs; the list
    // names the run only, so the step itself stays in sight.
    if (!step.RunTitle.empty()) line = step.RunTitle.substr(0, step.RunTitle.find(u": ")) + u": " + line;
    if (const String leaves = LeavesRecordingWords(step); !leaves.empty()) line += u"; " + leaves;
    return line;
}

}  // namespace uStepWords
