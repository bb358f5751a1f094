#include "support/WidgetTestMain.h"

#include <QtTest>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace RavelinTest {

void ExitWidgetTests(QObject& test, int argc, char** argv) {
    int failures = QTest::qExec(&test, argc, argv);
#ifdef __SANITIZE_ADDRESS__
    if (__lsan_do_recoverable_leak_check() != 0 && failures == 0) failures = 1;
#endif
    std::fflush(nullptr);
    std::_Exit(failures == 0 ? 0 : 1);
}

}  // namespace RavelinTest

// The sanitizers look these up by name in the program; they are linked in with
// ExitWidgetTests, which every widget test's main() calls.

#ifdef __SANITIZE_ADDRESS__
// fontconfig keeps a little of its configuration unreferenced for the life of
// the process; that is its business, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

#ifdef __SANITIZE_THREAD__
// Qt is not built for the thread sanitizer: its own locks are invisible to it,
// so what Qt's libraries copy, allocate or free under them looks like a race.
// Our code's accesses stay checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6Test.so.6\n";
}
#endif
