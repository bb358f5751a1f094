// Memo append: what one more line costs when the memo already holds 1 k,
// 100 k and 1 M lines.
//  - ours: TfrmRavelin::LogLine, the window's log sink;
//  - anchor: QPlainTextEdit::appendPlainText on the same memo.
// Each repetition fills the memo outside the timed part (setPlainText of a
// prepared text), puts the view at its end, where a log is followed, and lets
// it lay out and paint; then it times kAppends appends of a log-shaped line.
// Both scroll along: LogLine to keep its newest line in view, appendPlainText
// because the view was at the bottom. The window is shown (offscreen) and the
// event loop runs after every `pass`-th line: pass 10 as when a burst of lines
// from several threads is delivered in one pass of the loop, pass 1 as when
// lines arrive at a run's own pace. So each figure includes its share of the
// scrolling and repainting. Pass 0 (the loop never runs while timed) shows the
// append alone, for information.
// Targets: LogLine within 1.1x of appendPlainText at 1 k and at 1 M lines, at
// pass 10 and at pass 1; with pass 10, the 1 M figure within 1.5x of the 1 k
// figure (wall time: part of the painting runs on Qt's pooled threads).
#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <cstdio>
#include <map>
#include <string>

#include "app/shell/Application.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"

namespace {

using ufrmRavelin::frmRavelin;

constexpr int kAppends = 2000;  // per repetition: the memo grows by this much at most
constexpr int kRepetitions = 7;

const char16_t kLine[] = u"\t\t\t\t\tWorker-3 executes [\t\tC No.17 ]";

// The memo's text with `lines` log lines, each ending in a line break, as
// LogLine leaves it.
const QString& Filled(int lines) {
    static std::map<int, QString> texts;
    QString& text = texts[lines];
    if (text.isEmpty()) {
        const QString line = QString::fromUtf16(kLine) + QChar(u'\n');
        text.reserve(line.size() * lines);
        for (int i = 0; i < lines; ++i) text += line;
    }
    return text;
}

void Fill(int lines) {
    frmRavelin->memoLog->setPlainText(Filled(lines));
    frmRavelin->memoLog->moveCursor(QTextCursor::End);  // scrolls the view to the end
    QCoreApplication::processEvents();
}

template <class Append>
void Measure(benchmark::State& state, Append append) {
    const auto lines = static_cast<int>(state.range(0));
    const auto pass = static_cast<int>(state.range(1));
    Fill(lines);
    int appended = 0;
    for (auto _ : state) {
        append();
        if (pass != 0 && ++appended % pass == 0) QCoreApplication::processEvents();
    }
}

void BM_LogLine(benchmark::State& state) {
    const Platform::String line = kLine;
    Measure(state, [&] { frmRavelin->LogLine(line); });
}

void BM_AppendPlainText(benchmark::State& state) {
    const QString line = QString::fromUtf16(kLine);
    Measure(state, [&] { frmRavelin->memoLog->appendPlainText(line); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lines", "pass"});
    for (int lines : {1000, 100000, 1000000}) b->Args({lines, 10});
    for (int lines : {1000, 1000000}) b->Args({lines, 1});
}

BENCHMARK(BM_AppendPlainText)->Apply(Sizes)->Iterations(kAppends)->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogLine)->Apply(Sizes)->Args({1000, 0})->Args({1000000, 0})->Iterations(kAppends)
    ->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void PrintInfo(const std::string& figure, double a, const std::string& anchor, double b) {
    RavelinBench::PrintInfo(figure, a, anchor, b, "us");
}

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    auto find = [&](const char* name, const char* lines, const char* pass) {
        return reporter.Find(std::string(name) + "/lines:" + lines + "/pass:" + pass);
    };
    std::printf("\nMedians (wall time per appended line; processor time of the main thread in brackets):\n");
    for (const char* pass : {"10", "1"}) {
        const std::string how = std::string(pass) == "1" ? ", 1 a pass" : "";
        for (const char* lines : {"1000", "100000", "1000000"}) {
            const auto* ours = find("BM_LogLine", lines, pass);
            const auto* qt = find("BM_AppendPlainText", lines, pass);
            if (!ours || !qt) continue;
            const std::string figure = std::string("LogLine at ") + lines + how;
            const std::string anchor = std::string("appendPlainText at ") + lines + how;
            const double a = ours->RealNs / 1e3, b = qt->RealNs / 1e3;
            if (std::string(lines) == "100000")
                PrintInfo(figure, a, anchor, b);
            else
                RavelinBench::PrintRatio(figure.c_str(), a, anchor.c_str(), b, "us", a / b, "<= 1.10", a / b <= 1.1);
            std::printf("%-34s (%10.2f us cpu) vs %-34s (%10.2f us cpu) ratio %6.2f\n", "", ours->CpuNs / 1e3, "",
                        qt->CpuNs / 1e3, ours->CpuNs / qt->CpuNs);
        }
    }
    for (const char* name : {"BM_LogLine", "BM_AppendPlainText"}) {
        const auto* small = find(name, "1000", "10");
        const auto* large = find(name, "1000000", "10");
        if (!small || !large) continue;
        const std::string figure = std::string(name + 3) + " at 1000000";
        const std::string anchor = std::string(name + 3) + " at 1000";
        const double a = large->RealNs / 1e3, b = small->RealNs / 1e3;
        if (std::string(name) == "BM_LogLine")
            RavelinBench::PrintRatio(figure.c_str(), a, anchor.c_str(), b, "us", a / b, "<= 1.50", a / b <= 1.5);
        else
            PrintInfo(figure, a, anchor, b);
    }
    const auto* small = find("BM_LogLine", "1000", "0");
    const auto* large = find("BM_LogLine", "1000000", "0");
    if (small && large)
        PrintInfo("LogLine alone at 1000000", large->RealNs / 1e3, "LogLine alone at 1000", small->RealNs / 1e3);
}

}  // namespace

int main(int argc, char** argv) { RavelinBench::RunWindowedAndExit(argc, argv, &PrintRatios); }
