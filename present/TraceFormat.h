// uTraceFormat: the facts of a saved trace's runs (Trace.h writes them,
// TraceLoad.h reads them back, TraceRuns.h holds them between), stated once:
// the version, the limits a file is held to, and the members' names.
//
//   "ravelin_runs":{"version":2,"runs":[{"title":...,"kind":...,
//     "origin":{"variant":"notify-one","clients":1,"workers":2,"ring":1,
//               "requests":3,"client_pause_ms":0,"worker_pause_ms":0,
//               "replay_of":"7","limit":[4,0,2]},
//     "threads":[{"name":...,"counts":"executed","count":12,"calls":"E0A1X1..."}, ...]}, ...]}
//
// "origin" is what the run is (observe/Origin.h): its variant ("" for the
// pattern's own run) and numbers; "replay_of" and "limit" (what it
// replayed, if anything) may be absent. Version 1 had no "origin": such a
// file is read by the old file's reader (TraceLoadV1.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace uTraceFormat {

// The version written, and the oldest still read.
inline constexpr std::int64_t kVersion = 2;
inline constexpr std::int64_t kOldestVersion = 1;

// A trace of a full history with thousands of runs stays far below this.
inline constexpr std::size_t kMostBytes = std::size_t{256} << 20;
// More runs than a session makes; a file claiming more is refused.
inline constexpr std::size_t kMostRuns = 100'000;
// More calls per thread than any run makes (observe's Problem() holds the same).
inline constexpr std::size_t kMostCalls = 1'000'000;
// Texts, in bytes of UTF-8.
inline constexpr std::size_t kLongestTitle = 256;  // a title, and what a replay names in "replay_of"
inline constexpr std::size_t kLongestName = 64;    // a thread's name, its leading tabs too
inline constexpr std::size_t kLongestKind = 64;    // a pattern's name, and a variant's
// An origin's numbers: from 0 (a number its pattern has not) to this.
inline constexpr std::int64_t kLargestNumber = 1'000'000;

// Members' names.
inline constexpr const char* kRunsKey = "ravelin_runs";
inline constexpr const char* kVersionKey = "version";
inline constexpr const char* kRunListKey = "runs";
inline constexpr const char* kTitleKey = "title";
inline constexpr const char* kKindKey = "kind";
inline constexpr const char* kThreadsKey = "threads";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kCountsKey = "counts";
inline constexpr const char* kCountKey = "count";
inline constexpr const char* kCallsKey = "calls";
inline constexpr const char* kOriginKey = "origin";
inline constexpr const char* kVariantKey = "variant";
inline constexpr const char* kClientsKey = "clients";
inline constexpr const char* kWorkersKey = "workers";
inline constexpr const char* kRingKey = "ring";
inline constexpr const char* kRequestsKey = "requests";
inline constexpr const char* kClientPauseKey = "client_pause_ms";
inline constexpr const char* kWorkerPauseKey = "worker_pause_ms";
inline constexpr const char* kReplayOfKey = "replay_of";
inline constexpr const char* kLimitKey = "limit";

}  // namespace uTraceFormat
