// Makes a trace to load in a real viewer's parser: a Worker Thread run and a
// Guarded Suspension run with their pauses shortened, served until the pool
// is parked and the pair has ended, then the whole history saved as a trace,
// with the runs' schedules after the events, as the window saves it.
// Beside it, what the parser must find, taken from the history itself (not
// from the trace): every thread with a slice, named as in the view under its
// run's title, and every wake-up whose waiter has a slice at or after it, as a flow
// from the notifier to the waiter.
//   trace_sample TRACE.json EXPECTED.json
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "observe/History.h"
#include "observe/Registry.h"
#include "present/Trace.h"
#include "present/Words.h"
#include "platform/Exceptions.h"
#include "platform/Sleep.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"

namespace {

using namespace uObservation;

std::string Quoted(const String& text) {
    std::string out = "\"";
    for (const char c : Platform::ToUtf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: trace_sample TRACE.json EXPECTED.json\n");
        return 2;
    }
    Platform::SetSleepScale(0.001);
    RavelinTest::TLogRecorder log;
    std::shared_ptr<uWorkerThread::TChannel> channel;
    std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
    uWorkerThread::Start(channel);
    uGuardedSuspension::Start(queue);
    const bool settled = RavelinTest::ServeUntil([&] {
        return log.Count() == 140 && channel->WaitingCount() == 5 && queue.use_count() == 1;
    });
    if (!settled) {
        std::fprintf(stderr, "trace_sample: the runs did not settle (%zu lines)\n", log.Count());
        std::_Exit(1);
    }

    const THistoryReading reading = THistory::Process().Read();
    const THistoryNames names = THistory::Process().Names();
    try {
        uTrace::SaveTrace(argv[1], uTrace::TraceJson(reading, names, uTraceRuns::RunsOf(TRegistry::Process())));
    } catch (const Platform::Exception& e) {
        std::fprintf(stderr, "trace_sample: %s\n", e.what());
        std::_Exit(1);
    }

    std::map<std::uint32_t, String> runTitle;
    for (const auto& run : names.Runs) runTitle[run.Key] = run.Title;
    std::map<std::uint32_t, std::pair<String, String>> thread;  // id -> (process, name)
    for (const auto& t : names.Threads) thread[t.Id] = {t.Run == 0 ? String(u"Ravelin") : runTitle[t.Run], t.Name};

    // A slice starts at each state but "ended" that a later state closes or
    // that lasts to the reading.
    std::map<std::uint32_t, std::multiset<std::int64_t>> starts;
    std::set<std::uint32_t> sliced;
    for (const auto& e : reading.Events)
        if (e.Kind == THistoryEvent::TKind::State && e.State != TState::Ended) {
            starts[e.Thread].insert(e.TimeNs);
            sliced.insert(e.Thread);
        }

    std::string out = "{\"threads\":[";
    bool first = true;
    for (const std::uint32_t id : sliced) {
        out += std::string(first ? "" : ",") + "{\"tid\":" + std::to_string(id) + ",\"process\":" +
               Quoted(thread[id].first) + ",\"name\":" + Quoted(thread[id].second) + "}";
        first = false;
    }
    out += "],\"flows\":[";
    first = true;
    for (const auto& e : reading.Events) {
        if (e.Kind != THistoryEvent::TKind::Wake || e.Thread == 0) continue;
        const auto& later = starts[e.Woken];
        if (later.lower_bound(e.TimeNs) == later.end()) continue;
        out += std::string(first ? "" : ",") + "{\"from\":" + std::to_string(e.Thread) + ",\"to\":" +
               std::to_string(e.Woken) + ",\"call\":" + Quoted(uWords::WakeCallWord(e.Call)) + "}";
        first = false;
    }
    out += "]}\n";
    uTrace::SaveTrace(argv[2], out);
    std::printf("trace_sample: %zu events, %zu threads\n", reading.Events.size(), sliced.size());
    std::fflush(stdout);
    std::_Exit(0);  // the pool stays parked, as in the program
}
