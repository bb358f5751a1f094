// The gate's own rules, apart from any run: the list of held threads to wake
// keeps its room, so letting threads go never allocates once it has room
// (however many went before); and a participant moves only as the table of
// moves allows, a forbidden move raising an assertion that names it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "gate/Gate.h"
#include "gate/WakeList.h"
#include "platform/Exceptions.h"
#include "platform/Futex.h"

// Allocations made by a thread that counts them (this binary only).
namespace {
thread_local bool tlsCounting = false;
std::atomic<std::size_t> gCounted{0};

void* Allocate(std::size_t size) {
    if (tlsCounting) gCounted.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using uObservation::TMover;
using uObservation::TStanding;
using uObservation::TWakeList;

// Threads held each on a word of its own, as the gate holds them: each sleeps
// until its word is bumped, then counts down `gone`.
class THeld {
public:
    explicit THeld(std::size_t count) : FWords(count), FGone(static_cast<std::ptrdiff_t>(count)) {
        for (auto& word : FWords)
            FThreads.emplace_back([this, &word] {
                while (word.load(std::memory_order_acquire) == 0) Platform::Futex::Wait(word, 0);
                FGone.count_down();
            });
    }
    ~THeld() {
        for (auto& thread : FThreads) thread.join();
    }
    // Lets them all go as the gate does: each word bumped and added under the
    // lock, woken once it is released.
    void LetGo(std::mutex& lock, TWakeList& wakes) {
        std::unique_lock guard(lock);
        for (auto& word : FWords) {
            word.fetch_add(1, std::memory_order_seq_cst);
            wakes.Add(word);
        }
        wakes.WakeAfterUnlocking(guard);
    }
    void WaitGone() { FGone.wait(); }

private:
    std::vector<std::atomic<std::uint32_t>> FWords;
    std::latch FGone;
    std::vector<std::thread> FThreads;
};

TEST(wake_list, LettingManyGoKeepsItsRoomSoTheNextOneDoesNotAllocate) {
    // Up to the room, at the room, and past it (the list then grows once and
    // keeps what it grew to).
    for (const std::size_t many : {std::size_t{16}, TWakeList::kRoom, TWakeList::kRoom + 36}) {
        std::mutex lock;
        TWakeList wakes;
        {
            THeld first(many);
            first.LetGo(lock, wakes);
            first.WaitGone();
        }
        EXPECT_EQ(wakes.Size(), 0u) << many;
        EXPECT_GE(wakes.Room(), TWakeList::kRoom) << many;

        THeld one(1);
        gCounted.store(0);
        tlsCounting = true;
        one.LetGo(lock, wakes);
        tlsCounting = false;
        one.WaitGone();
        EXPECT_EQ(gCounted.load(), 0u) << "letting one go after " << many << " allocated";
    }
}

TEST(participant_moves, AMoveTheTableDoesNotHoldRaisesNamingIt) {
    struct Case {
        TStanding From, To;
        TMover By;
        const char* Raises;  // the words the assertion holds (empty: allowed)
    };
    const Case cases[] = {
        {TStanding::Moving, TStanding::Held, TMover::Self, ""},
        {TStanding::Held, TStanding::Moving, TMover::Gate, ""},
        {TStanding::Blocked, TStanding::Moving, TMover::Waker, ""},
        {TStanding::InPause, TStanding::Moving, TMover::Clock, ""},
        {TStanding::Held, TStanding::Ended, TMover::Leave, "from Held to Ended by Leave"},
        {TStanding::Ended, TStanding::Moving, TMover::Self, "from Ended to Moving by Self"},
        {TStanding::Blocked, TStanding::Moving, TMover::Gate, "from Blocked to Moving by Gate"},
        {TStanding::Moving, TStanding::Held, TMover::Gate, "from Moving to Held by Gate"},
        {TStanding::InPause, TStanding::Moving, TMover::Waker, "from InPause to Moving by Waker"},
    };
    for (const Case& c : cases) {
        std::string raised;
        try {
            uObservation::CheckMove(c.From, c.To, c.By);
        } catch (const Platform::EAssertionFailed& e) {
            raised = e.what();
        }
        if (*c.Raises == 0)
            EXPECT_EQ(raised, "") << "allowed";
        else
            EXPECT_NE(raised.find(c.Raises), std::string::npos) << raised;
    }
}

}  // namespace
