#include "app/shell/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace RavelinApp {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT};

// Set by the constructor before the handlers are installed and cleared by the
// destructor after they are removed, so a handler always finds a valid fd.
// Atomic (and lock-free, so safe in a handler) because the signal may land on
// any thread.
std::atomic<int> gQuitFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int) {
    const int saved = errno;  // the interrupted code may be about to read it
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(gQuitFd.load(), &one, sizeof one);  // fails only on a full count
    errno = saved;
}

// sigaction fails only for an invalid signal or action; these are valid.
void SetQuitHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // system calls the signal interrupts go on
    for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

TQuitOnSignal::TQuitOnSignal() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    gQuitFd = fd;
    FNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [fd] {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);  // resets the count
        QCoreApplication::quit();
    });
    SetQuitHandlers(OnQuitSignal);
}

TQuitOnSignal::~TQuitOnSignal() {
    SetQuitHandlers(SIG_DFL);
    FNotifier.reset();
    close(gQuitFd.exchange(-1));
}

}  // namespace RavelinApp
