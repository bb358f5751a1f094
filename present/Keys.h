// uKeys: the program's one table of key bindings: for each key, where it works
// and what it does. The windows bind their shortcuts from it and build their
// actions' tooltips from it, and `ravelin --help` prints it. A key is added,
// changed or dropped here; tools/check-keys (the test keys_documented) then
// names each of the guide and the manual page that must follow.
//
// A key is written as Qt's portable text reads it ("F8", "Space", ".",
// "Ctrl+Shift+C"), so a window turns it into its shortcut as written. Keys of
// one action in one place are listed in the order its tooltip names them.
// Pure data and functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace uKeys {

// Where a key works.
enum class TWhere : std::uint8_t {
    EitherWindow,    // the main window and the monitors window, wherever the focus is
    MainWindow,      // the main window, wherever its focus is
    MonitorsWindow,  // the monitors window, wherever its focus is
    Timeline,        // the monitors window's timeline, while it has the focus
    StepList,        // the monitors window's list of steps, while it has the focus
    GuideWindow,     // the guide, wherever its focus is
};

// What a key does.
enum class TAction : std::uint8_t {
    Guide,         // opens the guide
    ShowMonitors,  // opens the monitors window
    Pause,         // pauses every run, or resumes them
    Step,          // the pause due soonest ends
    StepCall,      // one thread makes one call: the selected one, or one ready
    StepBack,      // replays the selected run to just before its last step
    Slower,        // halves the speed
    Faster,        // doubles the speed
    SaveTrace,     // saves the history as a trace
    OpenTrace,     // opens a saved trace: its runs come back as ended runs
    Copy,          // copies the monitors view as text
    CopyCode,      // copies the code view's marked lines
    Replay,        // replays the selected run
    ReplayToHere,  // replays the chosen step's run to just after it
    Follow,        // the timeline follows the present (and the views show it)
    Start,         // the timeline's cursor goes to the start of the history
    Fit,           // the timeline spans the selected run, or everything recorded
    Earlier,       // the timeline's cursor goes to the change before it
    Later,         // the timeline's cursor goes to the change after it
    ZoomIn,
    ZoomOut,
    RowUp,
    RowDown,
    PageUp,
    PageDown,
    Present,       // the views show the present again, not the cursor's moment
    Experiment,    // opens the experiment dialog: a pattern broken on purpose
    CloseGuide,    // closes the guide
};

struct TBinding {
    const char* Key;    // Qt's portable text: "F8", "Ctrl+S", "."
    TWhere Where;
    TAction Action;
    const char* What;   // what it does, as --help says it: short, so its line fits 80 columns
};

// Every binding, in the order the key lists give them.
std::span<const TBinding> Bindings() noexcept;

// "either window", "main window", "monitors window", "timeline", "step list".
const char* WhereWords(TWhere where) noexcept;

// Whether a key of `where` works in `place`: an either-window key works in
// both windows, and a key of the monitors window works while its timeline or
// its list of steps has the focus too (the window's shortcut takes the key
// before the view sees it). Two bindings of one key clash when some place has both.
bool WorksIn(TWhere where, TWhere place) noexcept;

// The keys of `action` that work in `place`, in the table's order.
std::vector<std::string> KeysOf(TAction action, TWhere place);

// An action's tooltip: `description`, then its keys in `place` in
// parentheses: "Saves the history (Ctrl+S)". `description` alone when it has none.
std::string ToolTip(const char* description, TAction action, TWhere place);

// A key as a sentence read aloud names it: "period" for ".", "left bracket"
// for "[", "Page Up" for "PgUp"; a key of letters, digits and modifiers
// ("F8", "Space", "Ctrl+S") as written; modifiers with a sign, the sign in
// words ("Alt+left bracket").
std::string SpokenKey(std::string_view key);

// The keys of `action` in `place` as a sentence says them: "Space or F8".
std::string SpokenKeys(TAction action, TWhere place);

// Two actions' keys in one breath, a last word they share said once:
// "left and right bracket" (Slower, Faster), "F8 and F10" (Pause, Step in the
// main window).
std::string SpokenKeys(TAction first, TAction second, TWhere place);

// The keys as `ravelin --help` ends: "Keys:" and then one key a line, the key
// first, each column padded to its widest:
//   "  F8            either window    pauses every run, or resumes them"
std::string HelpText();

}  // namespace uKeys
