// Shared by the windowed benchmarks: a console reporter that also keeps the
// median of each benchmark's repetitions, the ratio lines printed after the
// table, and the way out of a benchmark program.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/shell/Application.h"
#include "app/mainwindow/ufrmRavelin.h"

namespace RavelinBench {

// The median of one benchmark's repetitions: times per iteration in
// nanoseconds, and its counters as reported.
struct TMedian {
    double RealNs = 0;
    double CpuNs = 0;
    std::map<std::string, double> Counters;
};

// Prints the table as usual (in colour on a terminal only); keeps each
// benchmark's medians under its name and arguments ("BM_LogLine/lines:1000/pass:10").
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    TMedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
            const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            TMedian& m = Medians[key];
            m.RealNs = run.GetAdjustedRealTime() * toNs;
            m.CpuNs = run.GetAdjustedCPUTime() * toNs;
            for (const auto& [name, counter] : run.counters) m.Counters[name] = counter.value;
        }
    }

    const TMedian* Find(const std::string& key) const {
        const auto it = Medians.find(key);
        return it == Medians.end() ? nullptr : &it->second;
    }

    std::map<std::string, TMedian> Medians;
};

// One line after the table: a figure, its anchor, the ratio, and the target.
inline void PrintRatio(const char* figure, double value, const char* anchor, double anchorValue,
                       const char* unit, double ratio, const char* target, bool met) {
    std::printf("%-34s %12.2f %-9s vs %-34s %12.2f %-9s ratio %6.2f  target %s: %s\n", figure, value, unit,
                anchor, anchorValue, unit, ratio, target, met ? "met" : "NOT MET");
}

// The same for a figure given for information only, without a target.
inline void PrintInfo(const std::string& figure, double value, const std::string& anchor, double anchorValue,
                      const char* unit) {
    std::printf("%-34s %12.2f %-9s vs %-34s %12.2f %-9s ratio %6.2f  (for information)\n", figure.c_str(), value,
                unit, anchor.c_str(), anchorValue, unit, value / anchorValue);
}

// Runs the benchmarks selected by the command line, then `printRatios`, and
// ends the program with exit code 0. The repetitions of all benchmarks are
// run in random order, so that a change in the machine's load during the run
// falls on figure and anchor alike (--benchmark_enable_random_interleaving=false
// turns that off). Threads that a benchmark left parked (pools never end;
// clients may wait for the main thread) are neither joined nor outlived by
// static destructors: the process ends with std::_Exit.
[[noreturn]] inline void RunAndExit(int argc, char** argv, void (*printRatios)(const TMedianReporter&)) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);  // later arguments override it
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    int status = 1;
    if (!benchmark::ReportUnrecognizedArguments(count, args.data())) {
        TMedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printRatios(reporter);
        status = 0;
    }
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(status);
}

// The windowed programs' entry: the application and the shown main window
// (frmRavelin), as in the program, then RunAndExit.
[[noreturn]] inline void RunWindowedAndExit(int argc, char** argv, void (*printRatios)(const TMedianReporter&)) {
    RavelinApp::TApplication application(argc, argv);
    ufrmRavelin::frmRavelin = new ufrmRavelin::TfrmRavelin;
    ufrmRavelin::frmRavelin->show();
    QCoreApplication::processEvents();
    RunAndExit(argc, argv, printRatios);
}

}  // namespace RavelinBench
