#include "platform/Futex.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace Platform::Futex {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

namespace {

// prctl(PR_FUTEX_HASH, PR_FUTEX_HASH_SET_SLOTS, slots): Linux 6.16 and later;
// the C library's headers may predate it.
constexpr int kPrFutexHash = 78;
constexpr unsigned long kPrFutexHashSetSlots = 1;
constexpr unsigned long kHashSlots = 8192;  // a power of two, as the kernel requires

// Runs while the program loads, before any thread is started: resizing later
// makes the kernel move every sleeper to the new table, which blocks the
// caller for tens of milliseconds. A refusal (an older kernel) is ignored.
struct TSizeHashTable {
    TSizeHashTable() noexcept { prctl(kPrFutexHash, kPrFutexHashSetSlots, kHashSlots, 0UL, 0UL); }
} const gSizeHashTable;

}  // namespace

void Wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::chrono::nanoseconds limit) noexcept {
    if (limit <= std::chrono::nanoseconds::zero()) return;
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(limit.count() / 1000000000);
    relative.tv_nsec = static_cast<long>(limit.count() % 1000000000);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

void Wait(std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WakeAll(std::atomic<std::uint32_t>& word) noexcept {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace Platform::Futex
