// A seeded mutation loop over real traces, for the fuzz target where there is
// no libFuzzer (and in the test suite, where it runs under the sanitizers):
//   trace_load_fuzz INPUTS [SEED] [--corpus DIR]
// makes a real Guarded Suspension run and a real Worker Thread run (pauses
// shortened), saves their trace as the window does, whole and as its runs
// alone, and feeds LLVMFuzzerTestOneInput the seeds and then INPUTS inputs,
// each a seed changed one to four times: bits flipped, bytes set to JSON's
// own characters, ranges deleted, duplicated or spliced in from another seed,
// the text cut short, numbers swapped for extreme ones, calls' letters
// changed, schedules that contradict themselves (calls whose numbers still
// fit together but whose kinds no code makes in that order: an entry made a
// Wait, a Log moved inside a bracket), and nesting bombs of '[' and '{'. The same SEED makes the same
// changes (the seeds themselves differ as real runs do). --corpus writes the
// seeds to DIR, for libFuzzer to start from.
// Exits 0 after the last input; a fault aborts (the sanitizers say where).
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "observe/History.h"
#include "observe/Registry.h"
#include "platform/Sleep.h"
#include "present/Trace.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern std::size_t traceLoadFuzzAccepted;

namespace {

using TRandom = std::mt19937_64;

// Real traces: a whole one and one with the runs alone (where most inputs go).
std::vector<std::string> MakeSeeds() {
    Platform::SetSleepScale(0.001);
    RavelinTest::TLogRecorder log;
    std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uGuardedSuspension::Start(queue);
    uWorkerThread::Start(channel);
    if (!RavelinTest::ServeUntil([&] { return log.Count() == 140 && channel->WaitingCount() == 5 && queue.use_count() == 1; })) {
        std::fprintf(stderr, "trace_load_fuzz: the seed runs did not settle (%zu lines)\n", log.Count());
        std::_Exit(1);
    }
    const uObservation::THistory& history = uObservation::THistory::Process();
    const auto runs = uTraceRuns::RunsOf(uObservation::TRegistry::Process());
    return {uTrace::TraceJson({}, {}, runs), uTrace::TraceJson(history.Read(), history.Names(), runs)};
}

std::size_t Below(TRandom& random, std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

// A place to change: half the time within the runs (the part that is read), else anywhere.
std::size_t Place(TRandom& random, const std::string& text) {
    const std::size_t runs = text.find("\"ravelin_runs\"");
    if (runs != std::string::npos && random() % 2 == 0) return runs + Below(random, text.size() - runs);
    return Below(random, text.size() + 1);
}

void Mutate(TRandom& random, std::string& text, const std::vector<std::string>& seeds) {
    static const char kJsonChars[] = "{}[]\":,-+.0123456789eEtfnul\\ \n\x01\x7f\xff\xc3";
    static const char* const kNumbers[] = {"-1", "0", "-0", "1.5", "1e999", "2147483648", "4294967296",
                                           "9223372036854775807", "9223372036854775808", "-9223372036854775809",
                                           "99999999999999999999999999", "1e-7", "0.0000000001"};
    static const char* const kTokens[] = {"null", "true", "{}", "[]", "\"\"", "\"\\ud800\"", "\"\\u0000\"",
                                          "\"E0:4294967295\"", "\"P60000000001\"", "\"L-1\"", ",", ":"};
    static const char kCalls[] = "EXWRNAPLQ:-";
    const std::size_t at = Place(random, text);
    switch (random() % 12) {
        case 0:  // a bit flipped
            if (at < text.size()) text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8)));
            break;
        case 1:  // a byte set to one of JSON's own characters
            if (at < text.size()) text[at] = kJsonChars[Below(random, sizeof kJsonChars - 1)];
            break;
        case 2:  // a range deleted
            text.erase(std::min(at, text.size()), 1 + Below(random, 64));
            break;
        case 3: {  // a range of another seed (or this text) spliced in
            const std::string& from = random() % 2 ? seeds[Below(random, seeds.size())] : std::string(text);
            const std::size_t start = Below(random, from.size());
            text.insert(std::min(at, text.size()), from.substr(start, 1 + Below(random, 256)));
            break;
        }
        case 4:  // cut short
            text.resize(std::min(at, text.size()));
            break;
        case 5: {  // a number (the digits about the place) made extreme
            std::size_t start = std::min(at, text.size()), end = start;
            while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            text.replace(start, end - start, kNumbers[Below(random, std::size(kNumbers))]);
            break;
        }
        case 6:  // a value made another kind
            text.insert(std::min(at, text.size()), kTokens[Below(random, std::size(kTokens))]);
            break;
        case 7: {  // a call's letter changed, within a "calls" string
            const std::size_t calls = text.find("\"calls\":\"", std::min(at, text.size()));
            const std::size_t where = calls == std::string::npos ? at : calls + 9 + Below(random, 40);
            if (where < text.size()) text[where] = kCalls[Below(random, sizeof kCalls - 1)];
            break;
        }
        case 8: {  // a nesting bomb
            static const std::size_t kDepths[] = {63, 64, 65, 1000, 100000};
            const std::size_t depth = kDepths[Below(random, std::size(kDepths))];
            std::string bomb;
            for (std::size_t i = 0; i < depth; ++i) bomb += random() % 2 ? "[" : "{\"a\":";
            text.insert(std::min(at, text.size()), bomb);
            break;
        }
        case 10:
        case 11: {  // a schedule that contradicts itself: its text still reads, its numbers still
                    // fit, but a monitor call's kind is changed (an entry made a Wait) or two
                    // neighbouring calls swap kinds (a Log inside the bracket, an Exit before its Enter)
            const std::size_t calls = text.find("\"calls\":\"", std::min(at, text.size()));
            if (calls == std::string::npos) break;
            const std::size_t begin = calls + 9, end = text.find('"', begin);
            std::vector<std::size_t> letters;
            for (std::size_t i = begin; i < end && i < text.size(); ++i)
                if (std::isupper(static_cast<unsigned char>(text[i]))) letters.push_back(i);
            if (letters.size() < 2) break;
            const std::size_t k = Below(random, letters.size() - 1);
            static const char kMonitorCalls[] = "EXWRNA";
            if (random() % 2 == 0 && std::strchr(kMonitorCalls, text[letters[k]]) != nullptr)
                text[letters[k]] = kMonitorCalls[Below(random, sizeof kMonitorCalls - 1)];
            else
                std::swap(text[letters[k]], text[letters[k + 1]]);
            break;
        }
        default: {  // a range duplicated
            const std::size_t start = std::min(at, text.size());
            text.insert(start, text.substr(start, 1 + Below(random, 128)));
            break;
        }
    }
}

void Run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: trace_load_fuzz INPUTS [SEED] [--corpus DIR]\n");
        return 2;
    }
    const unsigned long long inputs = std::strtoull(argv[1], nullptr, 10);
    unsigned long long seed = 1;
    const char* corpus = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus = argv[++i];
        } else {
            seed = std::strtoull(argv[i], nullptr, 10);
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> seeds = MakeSeeds();
    if (corpus != nullptr) {
        mkdir(corpus, 0755);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            std::ofstream(std::string(corpus) + "/seed-" + std::to_string(i) + ".json", std::ios::binary) << seeds[i];
    }
    for (const std::string& s : seeds) Run(s);
    TRandom random(seed);
    std::size_t bytes = 0;
    for (unsigned long long i = 0; i < inputs; ++i) {
        // Mostly the runs alone (small, all of it read); sometimes the whole trace.
        std::string input = seeds[random() % 8 == 0 && seeds.size() > 1 ? 1 : 0];
        const std::size_t changes = 1 + Below(random, 4);
        for (std::size_t c = 0; c < changes; ++c) Mutate(random, input, seeds);
        bytes += input.size();
        Run(input);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("trace_load_fuzz: %llu inputs (seed %llu, %zu MiB in all, %zu accepted) in %.1f s, no fault\n", inputs,
                seed, bytes >> 20, traceLoadFuzzAccepted, seconds);
    std::fflush(stdout);
    std::_Exit(0);  // the seed runs' pool stays parked, as in the program
}
