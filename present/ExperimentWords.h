// uExperimentWords: what the windows say of an experiment (experiments/
// Config.h) and of a search for its failure, without Qt:
//  - a pattern's and a variant's words, and the variants each pattern has, in
//    the order a list offers them;
//  - a run's title after its number, naming what differs from the pattern:
//    ": Notify in place of NotifyAll, ring 1, workers 2, clients 1" (the
//    variant, then the ring, workers or servers and clients; requests and
//    pauses only when they differ from an experiment's first numbers);
//  - where a variant's own code sits in its embedded source, and the line or
//    lines that differ (marked "// differs:", experiments/ExperimentSources.h);
//  - a search's progress and outcome. An outcome without a fault never calls
//    the experiment safe: it says how many schedules were tried, and that
//    others may fail.
// Pure functions of their arguments; raise only std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "experiments/Config.h"
#include "platform/Strings.h"

namespace uExperimentWords {

using Platform::String;
using uExperiments::TConfig;
using uExperiments::TPattern;
using uExperiments::TVariant;

String PatternWords(TPattern pattern);   // "Worker Thread", "Guarded Suspension", "Bounded Buffer"
// The program's words are shown as plain text (widgets, titles, a terminal):
// they carry no Markdown code marks; "if in place of while", not with backticks.
String VariantWords(TVariant variant);   // "Notify in place of NotifyAll", "as designed", ...
// The variants `pattern` has: as designed first, then the broken ones.
std::vector<TVariant> VariantsOf(TPattern pattern);
// What the pattern calls the threads that take requests: "workers", "servers", "consumers".
String TakersWord(TPattern pattern);
// What it calls the threads that put them: "clients", "producers".
String PuttersWord(TPattern pattern);
// The embedded source that holds the pattern's variants ("experiments/uWorkerThreadVariants.cpp").
std::string_view VariantFile(TPattern pattern);

// ": Notify in place of NotifyAll, ring 1, workers 2, clients 1";
// Bounded Buffer: ": one condition with Notify, ring 1, consumers 2, producers 1"
String TitleSuffix(const TConfig& config);

// Where `variant`'s class is in the embedded source `text`: the line of its
// class, and the lines in it marked as differing (1-based; none for as
// designed). Class 0 when the file has no class for it.
struct TVariantLines {
    std::uint32_t Class = 0;
    std::vector<std::uint32_t> Differs;
};
TVariantLines VariantLines(std::string_view text, TPattern pattern, TVariant variant);

// A search's words. `budget` is how many schedules it may try.
String SearchProgress(std::int32_t tried, std::int32_t budget);           // "Tried 37 of 1000 schedules"
String SearchFound(std::int32_t schedule, std::int32_t budget, const std::string& strategy, double seconds,
                   const std::string& faultLine);                          // "Found in schedule 37 of 1000 ..."
String SearchNotFound(std::int32_t tried);                                // never "safe"
String SearchCancelled(std::int32_t tried);

// The banner's words for a fault of run `run`: "Run 4: Stalled: ...".
String BannerText(std::int32_t run, const std::string& faultLine);

}  // namespace uExperimentWords
