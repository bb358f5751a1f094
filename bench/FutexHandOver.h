// The anchor of the benchmarks that hand work from thread to thread: one
// thread hands over to another and back on two futex words, each round trip
// two hand-overs, measured in the same run as what it anchors.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Futex.h"

namespace RavelinBench {

inline void BM_FutexHandOverPair(benchmark::State& state) {
    std::atomic<std::uint32_t> ping{0}, pong{0};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        std::uint32_t seen = 0;
        for (;;) {
            while (ping.load(std::memory_order_acquire) == seen && !stop.load()) Platform::Futex::Wait(ping, seen);
            if (stop.load()) return;
            seen = ping.load(std::memory_order_acquire);
            pong.fetch_add(1, std::memory_order_acq_rel);
            Platform::Futex::WakeAll(pong);
        }
    });
    std::uint32_t rounds = 0;
    for (auto _ : state) {
        ping.fetch_add(1, std::memory_order_acq_rel);
        Platform::Futex::WakeAll(ping);
        ++rounds;
        while (pong.load(std::memory_order_acquire) != rounds) Platform::Futex::Wait(pong, rounds - 1);
    }
    stop = true;
    ping.fetch_add(1);
    Platform::Futex::WakeAll(ping);
    other.join();
}

}  // namespace RavelinBench
