/*
 * Answers questions about the constant key table by scanning it from top to bottom, so the table's
 * order is also the order of keys in tooltips, spoken texts and help. WorksIn decides whether a
 * binding counts in a place; KeysOf collects keys through it, and ToolTip and the one-action
 * SpokenKeys build their text from that list. The two-action SpokenKeys joins two such texts.
 * HelpText skips that filter and prints the whole table. Nothing here keeps state between calls.
 */
#include "present/Keys.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace uKeys {

namespace {

using enum TWhere;
using enum TAction;

// The order of the guide's and the manual page's lists, and of --help's. What a
// key does is said short: --help's lines fit 80 columns.
constexpr TBinding kBindings[] = {
    {"F1", EitherWindow, Guide, "opens the guide, or brings it to the front"},
    {"F12", MainWindow, ShowMonitors, "opens the monitors window, or brings it up"},
    {"Space", MonitorsWindow, Pause, "pauses every run, or resumes them (as Pause)"},
    {"F8", EitherWindow, Pause, "pauses every run, or resumes them"},
    {".", MonitorsWindow, Step, "steps: the pause due soonest ends (as Step)"},
    {"F10", EitherWindow, Step, "steps: the pause due soonest ends"},
    {"F11", EitherWindow, StepCall, "steps one call: the selected thread's, or one"},
    {"Alt+[", MonitorsWindow, StepBack, "steps back: replays the run to before its step"},
    {"[", MonitorsWindow, Slower, "halves the speed of every run (down to 1/16x)"},
    {"]", MonitorsWindow, Faster, "doubles the speed of every run (up to 16x)"},
    {"Ctrl+S", MonitorsWindow, SaveTrace, "saves the history as a trace (asks where)"},
    {"Ctrl+O", MonitorsWindow, OpenTrace, "opens a saved trace: its runs come back, ended"},
    {"Ctrl+C", MonitorsWindow, Copy, "copies the whole view as text (as Copy)"},
    {"Ctrl+Shift+C", MonitorsWindow, CopyCode, "copies the code view's marked lines as text"},
    {"Esc", MonitorsWindow, Present, "shows the present again, not a past moment"},
    {"Ctrl+R", MonitorsWindow, Replay, "replays the selected run (as Replay)"},
    {"Ctrl+E", MonitorsWindow, Experiment, "opens an experiment: a pattern made to fail"},
    {"End", Timeline, Follow, "follows the present again (as Follow)"},
    {"Home", Timeline, Start, "shows the moment the history starts"},
    {"F", Timeline, Fit, "fits the selected run, or all recorded (as Fit)"},
    {"Left", Timeline, Earlier, "shows the moment of the change before"},
    {"Right", Timeline, Later, "shows the moment of the change after"},
    {"+", Timeline, ZoomIn, "zooms in"},
    {"=", Timeline, ZoomIn, "zooms in (as +, unshifted)"},
    {"-", Timeline, ZoomOut, "zooms out"},
    {"Up", Timeline, RowUp, "scrolls the lanes up a row"},
    {"Down", Timeline, RowDown, "scrolls the lanes down a row"},
    {"PgUp", Timeline, PageUp, "scrolls the lanes up a page"},
    {"PgDown", Timeline, PageDown, "scrolls the lanes down a page"},
    {"Return", StepList, ReplayToHere, "replays to just after the chosen step"},
    {"Esc", GuideWindow, CloseGuide, "closes the guide"},
};

}  // namespace

std::span<const TBinding> Bindings() noexcept { return kBindings; }

const char* WhereWords(TWhere where) noexcept {
    switch (where) {
        case EitherWindow: return "either window";
        case MainWindow: return "main window";
        case MonitorsWindow: return "monitors window";
        case Timeline: return "timeline";
        case StepList: return "step list";
        case GuideWindow: return "guide window";
    }
    // For a value outside the enumerators: an empty text rather than null, so HelpText can still
    // take its length.
    return "";
}

// The relation runs one way: a MonitorsWindow key works in Timeline, but a Timeline key does not
// work in MonitorsWindow. Esc can stand twice in the table because no place has both
// MonitorsWindow's and GuideWindow's keys.
bool WorksIn(TWhere where, TWhere place) noexcept {
    if (where == place) return true;
    switch (where) {
        case EitherWindow: return place != GuideWindow;  // the timeline is in the monitors window
        case MonitorsWindow: return place == Timeline || place == StepList;
        case MainWindow:
        case Timeline:
        case StepList:
        case GuideWindow: return false;
    }
    return false;
}

// A key counts when its own place covers the asked one: Pause gives "Space" and "F8" for
// MonitorsWindow, but "F8" alone for MainWindow.
std::vector<std::string> KeysOf(TAction action, TWhere place) {
    std::vector<std::string> keys;
    for (const TBinding& b : kBindings)
        if (b.Action == action && WorksIn(b.Where, place)) keys.emplace_back(b.Key);
    return keys;
}

std::string ToolTip(const char* description, TAction action, TWhere place) {
    std::string text = description;
    const std::vector<std::string> keys = KeysOf(action, place);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The first key opens the parenthesis and later ones follow a comma: Pause in
        // MonitorsWindow ends as "(Space, F8)".
        text += i == 0 ? " (" : ", ";
        text += keys[i];
    }
    if (!keys.empty()) text += ')';
    return text;
}

std::string SpokenKey(std::string_view key) {
    // Every key of the table that is not letters, digits and modifiers; a
    // test holds each of the table's keys to reading as a word.
    constexpr std::pair<std::string_view, const char*> kSaid[] = {
        {".", "period"}, {"[", "left bracket"}, {"]", "right bracket"}, {"+", "plus"},
        {"=", "equals"}, {"-", "minus"},        {"PgUp", "Page Up"},    {"PgDown", "Page Down"},
    };
    // Whole keys are compared first, so a lone "+" is found here and never reaches the split at a
    // modifier.
    for (const auto& [written, said] : kSaid)
        if (key == written) return said;
    // Modifiers and a sign: "Alt+[" is "Alt+left bracket" ("+" alone, or
    // after a modifier, is the sign itself).
    if (const auto plus = key.rfind('+', key.size() - 2); key.size() > 1 && plus != std::string_view::npos) {
        // The search starts at the last character but one, so a final "+" is not taken for the
        // separator: "Ctrl++" splits after "Ctrl+" and is said as "Ctrl+plus".
        const std::string_view last = key.substr(plus + 1);
        for (const auto& [written, said] : kSaid)
            if (last == written) return std::string(key.substr(0, plus + 1)) + said;
    }
    return std::string(key);
}

std::string SpokenKeys(TAction action, TWhere place) {
    std::string said;
    for (const std::string& key : KeysOf(action, place)) {
        if (!said.empty()) said += " or ";
        said += SpokenKey(key);
    }
    return said;
}

std::string SpokenKeys(TAction first, TAction second, TWhere place) {
    const std::string a = SpokenKeys(first, place), b = SpokenKeys(second, place);
    const auto lastWord = [](const std::string& said) {
        const auto space = said.rfind(' ');
        // The view keeps the space before the word, so cutting it from `a` leaves no trailing
        // blank: "left bracket" becomes "left". A text of one word gives an empty view, and then
        // nothing is cut.
        return space == std::string::npos ? std::string_view{} : std::string_view(said).substr(space);
    };
    // "left bracket" and "right bracket": the shared " bracket" once, at the end.
    if (const std::string_view shared = lastWord(a); !shared.empty() && shared == lastWord(b))
        return a.substr(0, a.size() - shared.size()) + " and " + b;
    return a + " and " + b;
}

std::string HelpText() {
    std::size_t keyWidth = 0, whereWidth = 0;
    // The widths are the maxima of the same table that is printed below, so the subtractions there
    // cannot fall below zero.
    for (const TBinding& b : kBindings) {
        keyWidth = std::max(keyWidth, std::strlen(b.Key));
        whereWidth = std::max(whereWidth, std::strlen(WhereWords(b.Where)));
    }
    std::string text = "Keys:\n";
    for (const TBinding& b : kBindings) {
        std::string line = "  ";
        line += b.Key;
        // With "Ctrl+Shift+C" 12 wide and "monitors window" 15, the last column starts after 2 +
        // 12 + 2 + 15 + 2 = 33 columns, which leaves a What 47 of the 80.
        line.append(keyWidth - std::strlen(b.Key) + 2, ' ');
        line += WhereWords(b.Where);
        line.append(whereWidth - std::strlen(WhereWords(b.Where)) + 2, ' ');
        line += b.What;
        text += line + '\n';
    }
    return text;
}

}  // namespace uKeys
