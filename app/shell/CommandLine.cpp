/*
 * Sorts the command line into run, help, version or refuse without touching Qt, and prints the
 * answer when no window is wanted. AnswerCommandLine drives it: ParseCommandLine checks argv
 * against kQtOptions, then the resulting TCommandLine is acted on, with HasDisplay consulted only
 * when the program would run. Parsing prints nothing and leaves argv unchanged, so Qt's options
 * are still there for the application to take. Help and refusals share the usage text, and
 * HelpText adds the keys to it.
 */
#include "app/shell/CommandLine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "present/Keys.h"

#ifndef RAVELIN_VERSION
#error "RAVELIN_VERSION is set by app/CMakeLists.txt from the project's version"
#endif

namespace RavelinApp {

namespace {

using TValue = TQtOption::TValue;

// QCoreApplication, QGuiApplication, QApplication and the xcb platform plugin
// each take their own (Qt 6.4); the manual page lists them. Qt's obsolete
// no-ops (-qdevel, -qdebug) are left out.
constexpr std::array kQtOptions{
    TQtOption{"platform", TValue::Next, false},
    TQtOption{"platformpluginpath", TValue::Next, false},
    TQtOption{"platformtheme", TValue::Next, false},
    TQtOption{"plugin", TValue::Next, false},
    TQtOption{"qwindowgeometry", TValue::Next, false},
    TQtOption{"qwindowicon", TValue::Next, false},
    TQtOption{"qwindowtitle", TValue::Next, false},
    TQtOption{"reverse", TValue::None, false},
    TQtOption{"session", TValue::Next, false},
    TQtOption{"style", TValue::NextOrEquals, false},
    TQtOption{"stylesheet", TValue::NextOrEquals, false},
    TQtOption{"widgetcount", TValue::None, false},
    TQtOption{"testability", TValue::None, false},
    TQtOption{"qmljsdebugger", TValue::NextOrEquals, false},
    TQtOption{"display", TValue::Next, true},
    TQtOption{"geometry", TValue::Next, true},
    TQtOption{"title", TValue::Next, true},
    TQtOption{"icon", TValue::Next, true},
    TQtOption{"name", TValue::Next, true},
    TQtOption{"visual", TValue::Next, true},
    TQtOption{"nograb", TValue::None, true},
    TQtOption{"dograb", TValue::None, true},
};

constexpr char kUsage[] =
    "Usage: ravelin [OPTION]...\n"
    "  or:  ravelin explore [OPTION]...\n"
    "Shows the Guarded Suspension and Worker Thread multithreading patterns as\n"
    "they run: each button starts a run of threads, and the log lists every\n"
    "step they take. F12 opens the monitors window.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "ravelin explore looks, with no window, for a schedule in which a pattern\n"
    "broken on purpose goes wrong, and tells it step by step; its options are\n"
    "listed by ravelin explore --help.\n"
    "\n"
    "Qt's standard options work as in any Qt program, among them -platform NAME,\n"
    "-style NAME, -reverse, -qwindowgeometry WxH+X+Y and, on X11, -display DISPLAY.\n"
    "Ravelin reads no file. See ravelin(1).\n";

// Built piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
// "literal + temporary string".
std::string Quoted(std::string_view text, std::string_view prefix = {}) {
    std::string quoted;
    quoted.reserve(text.size() + prefix.size() + 2);
    quoted += '\'';
    quoted.append(prefix);
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

}  // namespace

std::span<const TQtOption> QtOptions() { return kQtOptions; }

// Makes one pass over argv with `result` as the state: it starts as Run, and the two lambdas guard
// each change of action. `-style fusion --version -x` goes Run, Version, Refuse, so the scan
// cannot stop at the first answer.
TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine result;
    // Keeps the first refusal only, so the error names the leftmost bad argument. It replaces the
    // whole result, an earlier Help or Version included.
    auto refuse = [&](std::string why) {
        if (result.Action != TCommandAction::Refuse) result = {TCommandAction::Refuse, std::move(why)};
    };
    auto answer = [&](TCommandAction action) {
        if (result.Action == TCommandAction::Run) result.Action = action;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            answer(TCommandAction::Help);
            continue;
        }
        if (arg == "--version") {
            answer(TCommandAction::Version);
            continue;
        }
        // The size test comes first so that an empty argument is never indexed; it also refuses a
        // lone `-`. A bare `--` passes and ends up as an unknown option with an empty name.
        if (arg.size() < 2 || arg[0] != '-') {
            refuse("unexpected argument " + Quoted(arg) + ": Ravelin takes no file or other argument");
            continue;
        }
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        const auto equals = name.find('=');
        const bool hasEquals = equals != std::string_view::npos;
        // `--style=fusion` has become `style=fusion` here; the '=' at index 5 leaves `style` for
        // the lookup.
        if (hasEquals) name = name.substr(0, equals);
        const auto option = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                         [name](const TQtOption& known) { return known.Name == name; });
        if (option == kQtOptions.end()) {
            refuse("unknown option " + Quoted(arg));
        } else if (hasEquals && option->Value == TValue::None) {
            // `name` has lost its dashes, so one is put back: `--reverse=1` is reported as option
            // '-reverse', followed by the argument as typed.
            refuse("option " + Quoted(name, "-") + " takes no value: " + Quoted(arg));
        } else if (hasEquals && option->Value == TValue::Next) {
            refuse("option " + Quoted(name, "-") + " takes its value as the next argument, not after '='");
        } else if (!hasEquals && option->Value != TValue::None) {
            // Reached only when the value must be the next argument; a `-style` at the very end
            // has none. `-style=fusion` matches no branch and is accepted as it stands.
            if (i + 1 >= argc) {
                refuse("option " + Quoted(arg) + " needs a value");
            } else {
                ++i;  // its value, whatever it looks like
                // `-platform=xcb` was refused above, so this is the one place that can see a
                // platform named.
                if (option->Name == "platform") result.NamesPlatform = true;
            }
        }
    }
    return result;
}

std::string HelpText() {
    std::string text = kUsage;
    text += '\n';
    text += uKeys::HelpText();
    return text;
}

bool HasDisplay(const TCommandLine& line) {
    // A variable set to nothing counts as unset; the null test must precede the dereference.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return line.NamesPlatform || set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
    const TCommandLine line = ParseCommandLine(argc, argv);
    switch (line.Action) {
        case TCommandAction::Run:
            // Qt would abort with a plugin message that points the learner at reinstalling.
            if (!HasDisplay(line)) {
                std::fputs("ravelin: no display: Ravelin is a desktop program and needs one"
                           " (DISPLAY or WAYLAND_DISPLAY is unset); to run it without a screen,"
                           " start it under a virtual X server (xvfb-run)\n",
                           stderr);
                return 1;
            }
            return std::nullopt;
        case TCommandAction::Help:
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        case TCommandAction::Version:
            std::fputs("ravelin " RAVELIN_VERSION "\n", stdout);
            return 0;
        case TCommandAction::Refuse:
            // The error goes in as an argument, not as the format, so a `%` typed by the user
            // prints as it is.
            std::fprintf(stderr, "ravelin: %s\n%s", line.Error.c_str(), kUsage);
            return 2;
    }
    // Every enumerator returns above; this covers a value outside the enum, with the exit code of
    // a refusal.
    return 2;
}

}  // namespace RavelinApp
