// The program entry: `ravelin explore ...` searches from the command line and
// ends, before anything of Qt exists; otherwise seed the generator, create
// the application and the window, run the loop until the window is closed
// (or a quit signal comes), then end the process.
#include "app/shell/Application.h"
#include "app/shell/CommandLine.h"
#include "app/shell/QuitOnSignal.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "command/Explore.h"
#include "platform/Random.h"
#include "platform/Sleep.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// Set by SIGINT during `ravelin explore`: the search stops between schedules
// and says what it tried. Lock-free, so a signal handler may set it.
std::atomic<bool> gExploreStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void StopExplore(int) { gExploreStop.store(true); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "explore") {
        const std::vector<std::string_view> args(argv + 2, argv + argc);
        std::signal(SIGINT, StopExplore);
        // Progress only where someone watches it: standard error a terminal.
        const uExplore::TWatch watch{&gExploreStop, ::isatty(STDERR_FILENO) ? &std::cerr : nullptr};
        // Without joining anything: each run's threads have ended, and the process goes with what is left.
        RavelinApp::EndProcess(uExplore::Main(args, std::cout, std::cerr, watch));
    }
    // --help, --version and a refused argument are answered here, without a window or a display.
    if (const auto answered = RavelinApp::AnswerCommandLine(argc, argv)) return *answered;
    Platform::Randomize();  // once; nothing seeds again
#ifdef RAVELIN_SLEEP_SCALE
    Platform::SetSleepScale(RAVELIN_SLEEP_SCALE);  // the end-to-end test build only: shorter pauses
#endif
    RavelinApp::TApplication application(argc, argv);
    RavelinApp::TQuitOnSignal quitOnSignal;  // SIGTERM, SIGINT: quit as a close does
    ufrmRavelin::frmRavelin = new ufrmRavelin::TfrmRavelin;
    ufrmRavelin::frmRavelin->show();
    const int exitCode = application.exec();
    delete ufrmRavelin::frmRavelin;
    RavelinApp::EndProcess(exitCode);  // without waiting for any scenario thread
}
