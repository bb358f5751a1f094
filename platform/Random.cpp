#include "platform/Random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace Platform {

namespace {

struct Generator {
    std::mutex lock;
    std::mt19937 engine;  // guarded by lock
};

// Never destroyed: threads may still draw numbers while the process ends.
Generator& TheGenerator() {
    static Generator* generator = new Generator;
    return *generator;
}

}  // namespace

std::int32_t Random(std::int32_t range) {
    if (range <= 0) return 0;
    Generator& g = TheGenerator();
    std::uniform_int_distribution<std::int32_t> draw(0, range - 1);
    std::lock_guard guard(g.lock);
    return draw(g.engine);
}

void RandSeed(std::uint32_t seed) {
    Generator& g = TheGenerator();
    std::lock_guard guard(g.lock);
    g.engine.seed(seed);
}

void Randomize() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    RandSeed(static_cast<std::uint32_t>(ticks));
}

}  // namespace Platform
