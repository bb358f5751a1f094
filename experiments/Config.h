// Config: what an experiment is: a pattern, a variant of its code, and its
// numbers. Problem() refuses what cannot be run, naming the number or the
// choice at fault, so no caller need trust its input.
//
// Variants:
//  - AsDesigned: the pattern's code;
//  - NotifyOne: Notify in place of NotifyAll;
//  - IfNotWhile: `if` in place of `while` around Wait;
//  - NoNotifyAfterTake: the take wakes nobody (Worker Thread only);
//  - NoNotifyAfterPut: the put wakes nobody (Guarded Suspension only);
//  - OneCondition: one condition for both, with Notify (Bounded Buffer only);
//  - NotifyWrongCondition: a put notifies "not full" (Bounded Buffer only).
// Bounded Buffer has as designed (two conditions, Notify), OneCondition,
// IfNotWhile and NotifyWrongCondition; the other two have the first five
// but their pattern's own one of the last two.
// Numbers: clients 1-8, requests per client 1-50, workers 1-8 (Worker
// Thread) or servers 1-4 (Guarded Suspension), ring 1-8 (Worker Thread), and
// each role's longest pause, 0-5000 ms. Bounded Buffer's producers,
// consumers and ring are Clients, Workers and Ring, bounded as Worker
// Thread's clients, workers and ring.
//
// Pure values and functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scenarios/Patterns.h"

namespace uExperiments {

using uPatterns::TPattern;  // its names: scenarios/Patterns.h
enum class TVariant : std::uint8_t {
    AsDesigned,
    NotifyOne,
    IfNotWhile,
    NoNotifyAfterTake,
    NoNotifyAfterPut,
    OneCondition,
    NotifyWrongCondition,
};

struct TRange {
    std::int32_t Low, High;
};
inline constexpr TRange kClients{1, 8};
inline constexpr TRange kRequests{1, 50};
inline constexpr TRange kWorkers{1, 8};
inline constexpr TRange kServers{1, 4};
inline constexpr TRange kRing{1, 8};
inline constexpr TRange kPauseMs{0, 5000};

struct TConfig {
    TPattern Pattern = TPattern::WorkerThread;
    TVariant Variant = TVariant::AsDesigned;
    std::int32_t Clients = 1;   // Bounded Buffer: producers
    std::int32_t Requests = 3;  // per client or producer
    std::int32_t Workers = 2;   // Worker Thread: workers; Guarded Suspension: servers; Bounded Buffer: consumers
    std::int32_t Ring = 1;      // Worker Thread and Bounded Buffer
    std::int32_t PauseClientMs = 0;  // a client's longest pause after a put
    std::int32_t PauseWorkerMs = 0;  // a worker's after an execution, a server's after handling
    friend bool operator==(const TConfig&, const TConfig&) = default;
};

// Why `config` cannot be run (empty: it can), e.g. "workers must be 1 to 8, not 9".
std::string Problem(const TConfig& config);

// The names the command line uses ("worker-thread", "notify-one"), and back.
std::string_view NameOf(TPattern pattern) noexcept;
std::string_view NameOf(TVariant variant) noexcept;
std::optional<TPattern> PatternNamed(std::string_view name) noexcept;
std::optional<TVariant> VariantNamed(std::string_view name) noexcept;

// Whether `pattern` has `variant` (Problem refuses the pair otherwise).
bool HasVariant(TPattern pattern, TVariant variant) noexcept;
// Whether `pattern`'s object is a ring of Ring slots (Guarded Suspension's queue has no limit).
bool HasRing(TPattern pattern) noexcept;

// How many threads a run of `config` makes: its clients and its workers or servers.
std::int32_t ThreadsOf(const TConfig& config) noexcept;

}  // namespace uExperiments
