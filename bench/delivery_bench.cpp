// Log delivery: lines per second from worker threads into the window's memo,
// with 1 and 8 sending threads.
//  - ours: TThreadBase subclasses (started with TThread::Create) call
//    OutputLog; the main thread runs Qt's event loop with the program's
//    delivery bridge, and the line goes to the real sink, TfrmRavelin::LogLine;
//  - anchor: std::threads make Qt's own blocking queued call
//    (QMetaObject::invokeMethod, Qt::BlockingQueuedConnection) to the window,
//    which does the same append (frmRavelin->LogLine).
// Each iteration sends kLinesPerIteration lines in all, split among the
// senders, into a memo cleared beforehand, so both see the same memo sizes.
// The senders are created and the memo cleared outside the timed part, which
// runs from opening the senders' gate until the last line is in.
// The window is shown (offscreen), as in the program, so the figures include
// the repaints, which cost far more than a delivery: how many lines go into
// one repaint depends on how soon the next line is queued, and varies from run
// to run. With "shown:0" the window is hidden and the figures are those of
// the delivery and the append alone, for information.
// Target: ours at least as fast as the anchor, with the window shown.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Application.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"
#include "platform/Event.h"
#include "threads/uThreadBase.h"

namespace {

using Platform::String;
using ufrmRavelin::frmRavelin;

constexpr int kLinesPerIteration = 4000;
constexpr std::uint32_t kGateLimitMs = 60000;  // only turns a lost gate into a late start

// Lines shaped like the Worker Thread run's.
const std::vector<String>& Lines() {
    static const std::vector<String> lines = [] {
        std::vector<String> made;
        const String clients[] = {u"A", u"\tB", u"\t\tC"};
        for (int i = 0; i < 60; ++i) {
            const String request = u"[" + clients[i % 3] + u" No." + Platform::IntToStr(i / 3) + u" ]";
            made.push_back(i % 2 ? u" requests " + request
                                 : u"\t\t\t\t\tWorker-" + Platform::IntToStr(i % 5) + u" executes " + request);
        }
        return made;
    }();
    return lines;
}

// What one iteration's senders share; lives on the benchmark's stack until the
// last sender has posted the loop's quit.
struct TRace {
    Platform::TSimpleEvent Gate;
    std::atomic<int> Running{0};
    QEventLoop Loop;

    void SenderDone() {
        if (Running.fetch_sub(1, std::memory_order_acq_rel) == 1)
            QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
};

// Clears the memo and shows or hides the window, outside the timed part.
void Prepare(const benchmark::State& state) {
    Lines();  // made before the first sender needs them
    frmRavelin->memoLog->clear();
    frmRavelin->setVisible(state.range(1) != 0);
    QCoreApplication::processEvents();  // repaints the empty memo before the clock starts
}

void Finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kLinesPerIteration);
    frmRavelin->show();
}

// --- Ours: OutputLog through Synchronize and the delivery bridge -------------------------

class TSender : public uThreadBase::TThreadBase {
protected:
    TSender(TRace& race, int lines) : TThreadBase(u"Sender"), FRace(race), FLines(lines) {}

    void Execute() override {
        FRace.Gate.WaitFor(kGateLimitMs);
        const auto& lines = Lines();
        for (int i = 0; i < FLines; ++i) OutputLog(lines[static_cast<std::size_t>(i) % lines.size()]);
        FRace.SenderDone();  // the object frees itself after this
    }

private:
    TRace& FRace;
    const int FLines;
};

void BM_OutputLog(benchmark::State& state) {
    const auto senders = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Prepare(state);
        TRace race;
        race.Running = senders;
        for (int s = 0; s < senders; ++s) Platform::TThread::Create<TSender>(race, kLinesPerIteration / senders);
        const auto start = std::chrono::steady_clock::now();
        race.Gate.SetEvent();
        race.Loop.exec();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Finish(state);
}

// --- Anchor: Qt's blocking queued call ----------------------------------------------------

void BM_QtBlockingQueued(benchmark::State& state) {
    const auto senders = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Prepare(state);
        TRace race;
        race.Running = senders;
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&race, count = kLinesPerIteration / senders] {
                race.Gate.WaitFor(kGateLimitMs);
                const auto& lines = Lines();
                for (int i = 0; i < count; ++i) {
                    const String& line = lines[static_cast<std::size_t>(i) % lines.size()];
                    QMetaObject::invokeMethod(
                        frmRavelin, [&line] { frmRavelin->LogLine(line); }, Qt::BlockingQueuedConnection);
                }
                race.SenderDone();
            });
        }
        const auto start = std::chrono::steady_clock::now();
        race.Gate.SetEvent();
        race.Loop.exec();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (auto& t : threads) t.join();
    }
    Finish(state);
}

constexpr int kRepetitions = 5;

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"senders", "shown"});
    for (int shown : {1, 0})
        for (int senders : {1, 8}) b->Args({senders, shown});
}

BENCHMARK(BM_QtBlockingQueued)->Apply(Cases)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_OutputLog)->Apply(Cases)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians (lines per second, wall time):\n");
    for (const char* shown : {"1", "0"}) {
        for (const char* senders : {"1", "8"}) {
            const std::string args = std::string("/senders:") + senders + "/shown:" + shown;
            const auto* ours = reporter.Find("BM_OutputLog" + args);
            const auto* qt = reporter.Find("BM_QtBlockingQueued" + args);
            if (!ours || !qt) continue;
            const double a = ours->Counters.at("items_per_second");
            const double b = qt->Counters.at("items_per_second");
            const std::string where = *shown == '1' ? ", shown" : ", hidden";
            const std::string figure = std::string("OutputLog, ") + senders + " sender(s)" + where;
            const std::string anchor = std::string("BlockingQueued, ") + senders + where;
            if (*shown == '1')
                RavelinBench::PrintRatio(figure.c_str(), a, anchor.c_str(), b, "lines/s", a / b, ">= 1.00", a >= b);
            else
                RavelinBench::PrintInfo(figure, a, anchor, b, "lines/s");
        }
    }
}

}  // namespace

int main(int argc, char** argv) { RavelinBench::RunWindowedAndExit(argc, argv, &PrintRatios); }
