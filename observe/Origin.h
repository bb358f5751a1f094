// Origin: what a run is, as plain data the registry keeps from its start
// (Registry.h): its pattern, the variant of its code and the numbers that
// decide it, what it replays and where it was read from. A trace saves it
// and reads it back (present/TraceFormat.h), and a replay starts a run again
// from it (experiments/Replay.h), so nothing reads a run's identity back out
// of its title.
//
// The layers above fill it in: scenarios/ for a pattern's own runs,
// experiments/ for an experiment's (ConfigOrigin.h maps its configuration to
// and from this). Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Strings.h"

namespace uObservation {

// The numbers that decide a run (0 where its pattern has no such number).
struct TRunNumbers {
    std::int32_t Clients = 0;
    std::int32_t Workers = 0;  // Worker Thread: workers; Guarded Suspension: servers
    std::int32_t Ring = 0;     // Worker Thread: the channel's ring
    std::int32_t Requests = 0; // per client
    std::int32_t PauseClientMs = 0;  // a client's longest pause after a put
    std::int32_t PauseWorkerMs = 0;  // a worker's after an execution, a server's after handling
    friend bool operator==(const TRunNumbers&, const TRunNumbers&) = default;
};

struct TOrigin {
    // The run's kind, as its title begins: "Worker Thread", "Guarded
    // Suspension". Empty: a run of no pattern this program has (a test's).
    Platform::String Pattern;
    // An experiment's variant by the name the command line uses
    // ("notify-one", "as-designed"); empty for the pattern's own run.
    std::string Variant;
    TRunNumbers Numbers;
    std::int32_t Threads = 0;  // the threads it makes: its clients and its workers or servers
    // What its title says after its number, but for a replay's words
    // (": Notify in place of NotifyAll, ring 1, workers 2, clients 1"; empty
    // for a pattern's own run). Shown only: never read back.
    Platform::String Words;

    // What it replays: the run it follows as its title names it ("7",
    // "schedule 5 of the search"; empty: it follows no schedule), that run's
    // number when it is one of the registry's, and the calls each thread
    // makes before it holds (empty: it does not hold).
    Platform::String ReplayOf;
    std::int32_t ReplayOfRun = 0;
    std::vector<std::uint32_t> Limit;
    // With a limit: by thread, the time its last pause before the limit had
    // left where the run holds, in µs (-1, or none: that pause is cut to nothing).
    std::vector<std::int64_t> LimitPausesLeftUs;

    // The trace file it was read from (in the local encoding); empty: it ran here.
    std::string LoadedFrom;

    friend bool operator==(const TOrigin&, const TOrigin&) = default;
};

}  // namespace uObservation
