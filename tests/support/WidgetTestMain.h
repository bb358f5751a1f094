// The main() of every widget test program: the application first, then the
// Qt Test object, then an exit that leaves worker pools parked, as the
// program itself leaves them.
//
// Runs started by a test never end (Worker Thread pools stay parked for the
// life of the process), so the program must not run static destructors under
// them: ExitWidgetTests leaves with _Exit after flushing the output. That
// skips LeakSanitizer's check at exit, so under it the check runs here first
// and a leak fails the program. The sanitizers' suppressions for what Qt's own
// libraries do (not built for them) come with this file's object.
#pragma once

#include <QObject>

#include "app/shell/Application.h"

namespace RavelinTest {

// Runs `test`'s slots with the command line's Qt Test arguments and ends the
// process: exit code 0 when every test and the leak check passed, 1 otherwise.
[[noreturn]] void ExitWidgetTests(QObject& test, int argc, char** argv);

}  // namespace RavelinTest

#define RAVELIN_WIDGET_TEST_MAIN(TestClass)                        \
    int main(int argc, char** argv) {                              \
        RavelinApp::TApplication application(argc, argv);          \
        TestClass test;                                            \
        RavelinTest::ExitWidgetTests(test, argc, argv);            \
    }
