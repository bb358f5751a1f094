// The command line, read before the application is created, so that what it
// answers needs no display.
//
// Ravelin has two options of its own: -h or --help prints the usage and then
// the keys, one a line, from the key table (present/Keys.h), and --version
// prints "ravelin <version>"; either goes to standard output and
// ends the program with exit code 0 before any window exists. Every other
// argument must be one of Qt's standard options (QtOptions()), which the
// application takes out of argv as it is created; anything else is refused
// with a one-line error and the usage on standard error and exit code 2, and
// no window opens. With no argument, or only Qt's options, the program runs
// as it always does. (`ravelin explore ...` never comes here: main() hands
// it to command/Explore.h first; the usage names it.)
//
// Rules, as Qt reads its own options: each may start with one dash or two;
// one that takes a value takes the next argument, whatever it looks like
// (`-qwindowtitle --help` sets a title), and only those marked so also take
// it after '=' (`-style=fusion`). A refused argument wins over --help and
// --version wherever it stands; otherwise the first of those answers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace RavelinApp {

// One of Qt's standard options, named without its dashes.
struct TQtOption {
    enum class TValue { None, Next, NextOrEquals };
    std::string_view Name;
    TValue Value;
    bool X11Only;  // taken only on the xcb platform; let through on any, where Qt ignores it
};

// Every option Qt 6 takes out of a widget program's command line on Linux.
std::span<const TQtOption> QtOptions();

enum class TCommandAction { Run, Help, Version, Refuse };

struct TCommandLine {
    TCommandAction Action = TCommandAction::Run;
    std::string Error;  // Refuse only: why, in one line, without the program's name
    bool NamesPlatform = false;  // -platform NAME was given: Qt is told where to draw
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

// What --help prints: the usage, an empty line, and the key table's "Keys:"
// section (uKeys::HelpText()) at the end. A refusal prints the usage alone.
std::string HelpText();

// Whether the window has somewhere to go: a -platform given, QT_QPA_PLATFORM
// set, or DISPLAY or WAYLAND_DISPLAY set (non-empty). Reads the environment.
bool HasDisplay(const TCommandLine& line);

// Answers a command line that asks for no window: prints the usage, the
// version, or the error and the usage, and returns the exit code (0 or 2).
// A command line that would open the window with no display (HasDisplay())
// gets one line saying so on standard error and exit code 1, before Qt is
// asked for anything. Returns nothing when the program is to run.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);

}  // namespace RavelinApp
