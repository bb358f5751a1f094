// The timeline with a full history: Worker Thread runs (pauses shortened 50x,
// lines dropped) are started in batches until the history's ring has gone
// round once, so it holds as many events as it ever will; then the monitors
// window is shown with the timeline following the present.
//  - one repaint of the timeline's picture, every row in sight (target
//    <= 16 ms: a frame at 60 Hz), at the fitted default (following the
//    newest live run), fitted to everything recorded (Fit, none selected),
//    fully zoomed out (the coarsest scale, the '-' key held), and on the
//    step axis (time held, 60 steps asked for, the steps framed as End
//    frames them);
//  - reading the whole history (THistory::Read) and the runs' schedules and
//    making its trace (TraceJson), and saving it (SaveTrace to a temporary
//    file): time, with the trace's size as a counter;
//  - opening that saved trace again (uTraceLoad::Load: the file read, all of
//    it checked, every run's schedule read and checked; target <= 1 s), and
//    the same trace with its runs written nine times over (thousands of runs,
//    as a long session's save carries).
//  - rebuilding the monitors view's snapshot at a past moment from that full
//    history (TPastState::At with the history's names, read along
//    beforehand as the window reads it), at moments spread over what it
//    holds: target <= 50 ms, so a cursor dragged along follows the pointer;
//    anchor, the live snapshot (what the tree shows at the present). Reading
//    the whole history into a TPastState at once, for information.
// The anchors: for the repaint, Qt repainting the monitors tree beside it;
// for the opening, reading the same file's bytes into memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <unistd.h>
#include <vector>

#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/ufrmMonitors.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"
#include "observe/History.h"
#include "observe/PastState.h"
#include "observe/Snapshot.h"
#include "present/Trace.h"
#include "app/monitors/shared/uTimeControls.h"
#include "present/TraceLoad.h"
#include "platform/Sleep.h"
#include "scenarios/uWorkerThread.h"
#include "threads/uThreadBase.h"

namespace {

using ufrmRavelin::frmRavelin;

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fills the history once for the whole program.
void FillHistory() {
    static bool filled = false;
    if (filled) return;
    filled = true;
    Platform::SetSleepScale(0.02);
    uObservation::THistory& history = uObservation::THistory::Process();
    std::vector<std::shared_ptr<uWorkerThread::TChannel>> channels;
    while (history.Written() < history.Slots() + history.Slots() / 8) {
        for (int i = 0; i < 20; ++i) uWorkerThread::Start(channels.emplace_back());
        Spin(150);
    }
    Platform::SetSleepScale(1);
}

ufrmMonitors::TfrmMonitors& ShownView() {
    FillHistory();
    frmRavelin->ShowMonitors();
    ufrmMonitors::TfrmMonitors& view = *frmRavelin->Monitors();
    while (view.windowHandle() == nullptr || !view.windowHandle()->isExposed()) QCoreApplication::processEvents();
    view.Refresh();
    return view;
}

enum class TZoom { Fitted, All, ZoomedOut, Steps };

void TimelineRepaint(benchmark::State& state, TZoom zoom) {
    ufrmMonitors::TfrmMonitors& view = ShownView();
    uTimelineView::TTimelineView& timeline = *view.Timeline;
    timeline.Follow();
    timeline.Refresh();
    if (zoom == TZoom::All) timeline.Fit();
    if (zoom == TZoom::Steps) {
        // Held, with steps asked for a little apart: the axis is the steps.
        timeline.SetFrozen(true);
        for (int i = 0; i < 60; ++i) {
            emit uTimeControls::TTimeControls::Instance().AboutToStep();
            Spin(2);
        }
        timeline.Refresh();
        timeline.Follow();
    }
    if (zoom == TZoom::ZoomedOut)
        for (int i = 0; i < 80; ++i) {
            QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier);
            QCoreApplication::sendEvent(timeline.Canvas(), &minus);
        }
    for (auto _ : state) timeline.Canvas()->repaint();
    state.counters["lanes"] = static_cast<double>(timeline.Model().Lanes().size());
    state.counters["rows"] = static_cast<double>(timeline.Model().Rows().size());
    state.counters["folded"] = static_cast<double>(timeline.Model().FoldedCount());
    state.counters["arrows"] = static_cast<double>(timeline.Model().Arrows().size());
    state.counters["span_s"] = static_cast<double>(timeline.RightTime() - timeline.LeftTime()) / 1e9;
    if (zoom == TZoom::Steps) timeline.SetFrozen(false);
    timeline.Follow();
}

void BM_TimelineRepaintFitted(benchmark::State& state) { TimelineRepaint(state, TZoom::Fitted); }
void BM_TimelineRepaintAll(benchmark::State& state) { TimelineRepaint(state, TZoom::All); }
void BM_TimelineRepaintSteps(benchmark::State& state) { TimelineRepaint(state, TZoom::Steps); }
void BM_TimelineRepaintZoomedOut(benchmark::State& state) { TimelineRepaint(state, TZoom::ZoomedOut); }

void BM_TreeRepaint(benchmark::State& state) {
    ufrmMonitors::TfrmMonitors& view = ShownView();
    for (auto _ : state) view.tvMonitors->viewport()->repaint();
}

// Read along once, as the shown window does on its refreshes.
const uObservation::TPastState& ReadPast() {
    FillHistory();
    static uObservation::TPastState* past = [] {
        auto* p = new uObservation::TPastState;
        p->Update();
        return p;
    }();
    return *past;
}

void BM_PastMoment(benchmark::State& state) {
    const uObservation::TPastState& past = ReadPast();
    const std::int64_t start = past.Start(), span = std::max<std::int64_t>(1, past.End() - start);
    std::uint64_t i = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        // Moments spread over the history by a fixed stride, the same in every repetition.
        const std::int64_t at = start + static_cast<std::int64_t>((++i * 0x9E3779B97F4A7C15ULL) % static_cast<std::uint64_t>(span));
        runs = past.At(at, uObservation::THistory::Process().Names()).Runs.size();
    }
    state.counters["events"] = static_cast<double>(past.Events());
    state.counters["runs"] = static_cast<double>(runs);
}

void BM_LiveSnapshot(benchmark::State& state) {
    FillHistory();
    for (auto _ : state) benchmark::DoNotOptimize(uObservation::Snapshot().Runs.size());
}

void BM_PastReadAll(benchmark::State& state) {
    FillHistory();
    for (auto _ : state) {
        uObservation::TPastState past;
        past.Update();
        benchmark::DoNotOptimize(past.Events());
    }
}

void BM_ReadAndMakeTrace(benchmark::State& state) {
    FillHistory();
    const uObservation::THistory& history = uObservation::THistory::Process();
    std::size_t bytes = 0, events = 0;
    for (auto _ : state) {
        const uObservation::THistoryReading reading = history.Read();
        events = reading.Events.size();
        bytes = uTrace::TraceJson(reading, history.Names(), uTraceRuns::RunsOf(uObservation::TRegistry::Process())).size();
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["trace_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_SaveTrace(benchmark::State& state) {
    FillHistory();
    const uObservation::THistory& history = uObservation::THistory::Process();
    const std::string path = "/tmp/ravelin-bench-trace-" + std::to_string(getpid()) + ".json";
    for (auto _ : state)
        uTrace::SaveTrace(path, uTrace::TraceJson(history.Read(), history.Names(),
                                                  uTraceRuns::RunsOf(uObservation::TRegistry::Process())));
    std::remove(path.c_str());
}

// The full history saved once, as Ctrl+S saves it, for the benchmarks that
// open it; removed after the table.
std::string savedTrace;

const std::string& SavedTrace() {
    if (savedTrace.empty()) {
        FillHistory();
        const uObservation::THistory& history = uObservation::THistory::Process();
        const std::string path = "/tmp/ravelin-bench-open-" + std::to_string(getpid()) + ".json";
        uTrace::SaveTrace(path, uTrace::TraceJson(history.Read(), history.Names(),
                                                  uTraceRuns::RunsOf(uObservation::TRegistry::Process())));
        savedTrace = path;
    }
    return savedTrace;
}

// The same trace with its runs written `times` over: a session that made
// thousands of runs, whose events the history no longer holds but whose
// schedules the registry keeps, and a save carries.
const std::string& ManyRunsTrace(int times) {
    static std::string path;
    if (path.empty()) {
        std::ifstream file(SavedTrace(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::size_t from = text.find("\"runs\":[\n") + 9, to = text.rfind("\n]}}");
        const std::string runs = text.substr(from, to - from);
        std::string more;
        for (int i = 1; i < times; ++i) more += ",\n" + runs;
        text.insert(to, more);
        path = SavedTrace() + ".many";
        uTrace::SaveTrace(path, text);
    }
    return path;
}

// Reading a file's bytes whole, as the loader does: its size, then one read.
void BM_ReadTraceBytes(benchmark::State& state) {
    const std::string& path = state.range(0) == 1 ? SavedTrace() : ManyRunsTrace(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        std::string text(static_cast<std::size_t>(file.tellg()), '\0');
        file.seekg(0);
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["trace_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_OpenTrace(benchmark::State& state) {
    const std::string& path = state.range(0) == 1 ? SavedTrace() : ManyRunsTrace(static_cast<int>(state.range(0)));
    std::size_t runs = 0, calls = 0;
    for (auto _ : state) {
        std::vector<uTraceRuns::TSavedRun> read;
        const std::string problem = uTraceLoad::Load(path, read);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        runs = read.size();
        calls = 0;
        for (const auto& run : read)
            for (const auto& thread : run.Schedule.Calls) calls += thread.size();
    }
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["calls"] = static_cast<double>(calls);
}

BENCHMARK(BM_TimelineRepaintFitted)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineRepaintAll)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineRepaintZoomedOut)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineRepaintSteps)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeRepaint)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PastMoment)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSnapshot)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PastReadAll)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndMakeTrace)->Iterations(2)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTrace)->Iterations(2)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTraceBytes)->ArgName("runs_times")->Arg(1)->Arg(9)->Iterations(2)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTrace)->ArgName("runs_times")->Arg(1)->Arg(9)->Iterations(2)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians (history full: %llu slots written, %zu held):\n",
                static_cast<unsigned long long>(uObservation::THistory::Process().Written()),
                uObservation::THistory::Process().Slots());
    const auto* tree = reporter.Find("BM_TreeRepaint");
    for (const auto& [name, what] : {std::pair{"BM_TimelineRepaintFitted", "timeline repaint, fitted default"},
                                     std::pair{"BM_TimelineRepaintAll", "timeline repaint, all recorded"},
                                     std::pair{"BM_TimelineRepaintZoomedOut", "timeline repaint, zoomed out"},
                                     std::pair{"BM_TimelineRepaintSteps", "timeline repaint, step axis"}}) {
        const auto* timeline = reporter.Find(name);
        if (timeline && tree)
            RavelinBench::PrintRatio(what, timeline->RealNs / 1e6, "the tree's repaint", tree->RealNs / 1e6, "ms",
                                     timeline->RealNs / tree->RealNs, "<= 16 ms", timeline->RealNs <= 16e6);
    }
    const auto* past = reporter.Find("BM_PastMoment");
    const auto* live = reporter.Find("BM_LiveSnapshot");
    if (past && live)
        RavelinBench::PrintRatio("a past moment rebuilt", past->RealNs / 1e6, "the live snapshot", live->RealNs / 1e6, "ms",
                                 past->RealNs / live->RealNs, "<= 50 ms", past->RealNs <= 50e6);
    if (const auto* all = reporter.Find("BM_PastReadAll"))
        std::printf("%-34s %12.2f ms  (the whole history read into a past state at once)\n", "read it all for past moments",
                    all->RealNs / 1e6);
    if (const auto* trace = reporter.Find("BM_ReadAndMakeTrace"))
        std::printf("%-34s %12.2f ms  (%.0f events, %.1f MiB of trace)\n", "read the history and make its trace",
                    trace->RealNs / 1e6, trace->Counters.at("events"), trace->Counters.at("trace_MiB"));
    if (const auto* save = reporter.Find("BM_SaveTrace"))
        std::printf("%-34s %12.2f ms  (read, make and write to /tmp, renamed into place)\n", "save a full history",
                    save->RealNs / 1e6);
    for (const auto& [times, what] : {std::pair{"1", "open a saved full history"}, std::pair{"9", "the same, its runs x9"}}) {
        const auto* open = reporter.Find(std::string("BM_OpenTrace/runs_times:") + times);
        const auto* bytes = reporter.Find(std::string("BM_ReadTraceBytes/runs_times:") + times);
        if (!open || !bytes) continue;
        std::printf("(the trace opened: %.1f MiB, %.0f runs, %.0f calls)\n", bytes->Counters.at("trace_MiB"),
                    open->Counters.at("runs"), open->Counters.at("calls"));
        RavelinBench::PrintRatio(what, open->RealNs / 1e6, "reading its bytes", bytes->RealNs / 1e6, "ms",
                                 open->RealNs / bytes->RealNs, "<= 1 s", open->RealNs <= 1e9);
    }
    if (!savedTrace.empty()) {
        std::remove(savedTrace.c_str());
        std::remove((savedTrace + ".many").c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    RavelinApp::TApplication application(argc, argv);
    frmRavelin = new ufrmRavelin::TfrmRavelin;
    frmRavelin->show();
    uThreadBase::SetLogSink([](const Platform::String&) {});  // lines dropped: the memo is not measured here
    QCoreApplication::processEvents();
    RavelinBench::RunAndExit(argc, argv, &PrintRatios);
}
