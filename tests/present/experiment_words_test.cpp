// An experiment's words (present/ExperimentWords.h): where each variant's
// differing lines are in the very sources the program was built from (a
// renamed class or a moved "// differs:" comment would leave the code view
// marking nothing, or the wrong variant), and what a search says, which never
// calls an experiment safe.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "experiments/ConfigOrigin.h"
#include "experiments/ExperimentSources.h"
#include "present/ExperimentWords.h"
#include "present/TraceLoadV1.h"
#include "present/uCodeMarks.h"
#include "scenarios/uWorkerThread.h"

namespace {

using uExperiments::TPattern;
using uExperiments::TVariant;

std::string_view SourceOf(TPattern pattern) {
    const auto* file = uCodeMarks::FileOf(uExperimentWords::VariantFile(pattern));
    return file == nullptr ? std::string_view{} : file->Text;
}

TEST(experiment_words, EachVariantsDifferingLinesAreInItsOwnClass) {
    // How many lines differ, by hand: Notify and `if` in both of the channel's
    // methods, in the queue's one place each; one missing notify each; the
    // buffer's one condition where it is declared, its `if`s, its wrong notify.
    const struct {
        TPattern Pattern;
        TVariant Variant;
        std::size_t Differs;
        const char* Says;  // what each differing line's comment says
    } cases[] = {
        {TPattern::WorkerThread, TVariant::AsDesigned, 0, ""},
        {TPattern::WorkerThread, TVariant::NotifyOne, 2, "Notify in place of NotifyAll"},
        {TPattern::WorkerThread, TVariant::IfNotWhile, 2, "`if` in place of `while`"},
        {TPattern::WorkerThread, TVariant::NoNotifyAfterTake, 1, "no NotifyAll after the take"},
        {TPattern::GuardedSuspension, TVariant::AsDesigned, 0, ""},
        {TPattern::GuardedSuspension, TVariant::NotifyOne, 1, "Notify in place of NotifyAll"},
        {TPattern::GuardedSuspension, TVariant::IfNotWhile, 1, "`if` in place of `while`"},
        {TPattern::GuardedSuspension, TVariant::NoNotifyAfterPut, 1, "no NotifyAll after the put"},
        {TPattern::BoundedBuffer, TVariant::AsDesigned, 0, ""},
        {TPattern::BoundedBuffer, TVariant::OneCondition, 1, "one condition in place of \"not full\" and \"not empty\""},
        {TPattern::BoundedBuffer, TVariant::IfNotWhile, 2, "`if` in place of `while`"},
        {TPattern::BoundedBuffer, TVariant::NotifyWrongCondition, 1, "\"not full\" in place of \"not empty\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(uExperiments::NameOf(c.Pattern)) + " " + std::string(uExperiments::NameOf(c.Variant)));
        const std::string_view text = SourceOf(c.Pattern);
        ASSERT_FALSE(text.empty());
        const uExperimentWords::TVariantLines lines = uExperimentWords::VariantLines(text, c.Pattern, c.Variant);
        ASSERT_NE(lines.Class, 0u);
        ASSERT_EQ(lines.Differs.size(), c.Differs);
        const auto lineText = [&](std::uint32_t number) {
            std::string_view rest = text;
            for (std::uint32_t n = 1; n < number; ++n) rest.remove_prefix(rest.find('\n') + 1);
            return rest.substr(0, rest.find('\n'));
        };
        EXPECT_NE(lineText(lines.Class).find("class "), std::string_view::npos);
        for (const std::uint32_t line : lines.Differs) {
            EXPECT_GT(line, lines.Class);
            EXPECT_NE(lineText(line).find(std::string(uExperimentSources::kDiffers) + " " + c.Says), std::string_view::npos)
                << lineText(line);
        }
    }
    // A variant a pattern does not have has no class there.
    EXPECT_EQ(uExperimentWords::VariantLines(SourceOf(TPattern::WorkerThread), TPattern::WorkerThread,
                                             TVariant::NoNotifyAfterPut).Class,
              0u);
}

TEST(experiment_words, ASearchSaysWhatItTriedAndNeverCallsItSafe) {
    EXPECT_EQ(uExperimentWords::SearchProgress(37, 1000), u"Tried 37 of 1000 schedules");
    EXPECT_EQ(uExperimentWords::SearchFound(3, 1000, "PCT, depth 3", 0.0412, "Stalled: A waits for room (ring 1/1)."),
              u"Found in schedule 3 of 1000 (PCT, depth 3), after 0.04 s. Stalled: A waits for room (ring 1/1).");
    for (const std::int32_t tried : {1, 10000}) {
        const std::u16string none = uExperimentWords::SearchNotFound(tried);
        EXPECT_NE(none.find(Platform::IntToStr(tried)), std::u16string::npos);
        EXPECT_NE(none.find(u"proves nothing"), std::u16string::npos);
        EXPECT_EQ(none.find(u"safe"), std::u16string::npos);
    }
    EXPECT_EQ(uExperimentWords::SearchNotFound(1), u"No fault in 1 schedule tried. That proves nothing: a schedule not tried may still fail.");
    EXPECT_EQ(uExperimentWords::SearchCancelled(5), u"Stopped after 5 schedules, no fault found so far.");
    EXPECT_EQ(uExperimentWords::BannerText(4, "Stalled: x."), u"Run 4: Stalled: x.");
}

// What a run is travels as its origin, data: an experiment's configuration
// goes there and comes back whole; a pattern's own run, or anything this
// program cannot run, is no experiment.
TEST(experiment_words, AnExperimentsOriginGivesBackItsConfigurationAndNothingElseDoes) {
    using uExperiments::TConfig;
    const TConfig configs[] = {
        {TPattern::WorkerThread, TVariant::NotifyOne, 1, 3, 2, 1, 0, 0},
        {TPattern::WorkerThread, TVariant::NoNotifyAfterTake, 8, 50, 8, 8, 5000, 1},
        {TPattern::WorkerThread, TVariant::AsDesigned, 2, 1, 1, 5, 0, 250},
        {TPattern::GuardedSuspension, TVariant::IfNotWhile, 1, 2, 2, 1, 500, 50},
        {TPattern::GuardedSuspension, TVariant::NoNotifyAfterPut, 3, 3, 4, 1, 0, 0},
        {TPattern::BoundedBuffer, TVariant::OneCondition, 1, 3, 2, 1, 0, 0},
        {TPattern::BoundedBuffer, TVariant::NotifyWrongCondition, 8, 50, 8, 8, 100, 200},
    };
    for (const TConfig& config : configs) {
        const uObservation::TOrigin origin = uExperiments::OriginOf(config, uExperimentWords::TitleSuffix(config));
        SCOPED_TRACE(Platform::ToUtf8(origin.Words));
        EXPECT_EQ(origin.Pattern, uExperimentWords::PatternWords(config.Pattern));
        EXPECT_EQ(origin.Threads, config.Clients + config.Workers);
        EXPECT_EQ(uExperiments::ConfigOf(origin), config);
    }
    const uObservation::TOrigin good = uExperiments::OriginOf(configs[0]);
    const struct {
        const char* name;
        std::function<void(uObservation::TOrigin&)> change;
    } others[] = {
        {"the pattern's own run", [](uObservation::TOrigin& o) { o.Variant.clear(); }},
        {"no such pattern", [](uObservation::TOrigin& o) { o.Pattern = u"Dining Philosophers"; }},
        {"the other pattern's variant", [](uObservation::TOrigin& o) { o.Variant = "no-notify-after-put"; }},
        {"no such variant", [](uObservation::TOrigin& o) { o.Variant = "notify-none"; }},
        {"out of range", [](uObservation::TOrigin& o) { o.Numbers.Ring = 9; }},
        {"threads that its numbers do not make", [](uObservation::TOrigin& o) { o.Threads = 8; }},
    };
    for (const auto& other : others) {
        uObservation::TOrigin origin = good;
        other.change(origin);
        EXPECT_EQ(uExperiments::ConfigOf(origin), std::nullopt) << other.name;
    }
}

// The words are shown as plain text, in widgets and titles: no Markdown code
// marks in a variant's words, in the list or in a title.
TEST(experiment_words, VariantWordsCarryNoCodeMarks) {
    for (const TPattern pattern : {TPattern::WorkerThread, TPattern::GuardedSuspension, TPattern::BoundedBuffer})
        for (const TVariant variant : uExperimentWords::VariantsOf(pattern)) {
            uExperiments::TConfig config;
            config.Pattern = pattern;
            config.Variant = variant;
            EXPECT_EQ(uExperimentWords::VariantWords(variant).find(u'`'), Platform::String::npos);
            EXPECT_EQ(uExperimentWords::TitleSuffix(config).find(u'`'), Platform::String::npos);
        }
    EXPECT_EQ(uExperimentWords::VariantWords(TVariant::IfNotWhile), u"if in place of while");
}

// An old file (a trace of version 1) saved no origin: its reader alone reads
// an experiment back from the title, and only from one in the words that
// version wrote; any other title is its pattern's own run.
TEST(experiment_words, AnOldFilesTitleGivesBackItsExperimentAndNothingElseDoes) {
    using uExperiments::TConfig;
    const TConfig configs[] = {
        {TPattern::WorkerThread, TVariant::NotifyOne, 1, 3, 2, 1, 0, 0},
        {TPattern::WorkerThread, TVariant::NoNotifyAfterTake, 8, 50, 8, 8, 5000, 1},
        {TPattern::GuardedSuspension, TVariant::IfNotWhile, 1, 2, 2, 1, 500, 50},
    };
    for (const TConfig& config : configs) {
        const Platform::String kind = uExperimentWords::PatternWords(config.Pattern);
        const Platform::String title = kind + u" 12" + uExperimentWords::TitleSuffix(config);
        SCOPED_TRACE(Platform::ToUtf8(title));
        const uObservation::TOrigin expected = uExperiments::OriginOf(config, uExperimentWords::TitleSuffix(config));
        EXPECT_EQ(uTraceLoadV1::OriginOfOldRun(title, kind), expected);
        EXPECT_EQ(uTraceLoadV1::OriginOfOldRun(title + u" (replay of schedule 5 of the search)", kind), expected);
    }
    // As version 1 wrote that variant, with code marks the words no longer carry.
    const TConfig marked = configs[2];
    EXPECT_EQ(uTraceLoadV1::OriginOfOldRun(u"Guarded Suspension 3: `if` in place of `while`, servers 2, clients 1, "
                                           u"requests 2, client pauses 500 ms, server pauses 50 ms",
                                           u"Guarded Suspension"),
              uExperiments::OriginOf(marked, uExperimentWords::TitleSuffix(marked)));
    const char16_t* others[] = {
        u"Worker Thread 3",                                                        // the button's run
        u"Worker Thread 3 (replay of 1)",
        u"Worker Thread: Notify in place of NotifyAll, ring 1, workers 2, clients 1",  // no number
        u"Worker Thread 4: no notify after a put, ring 1, workers 2, clients 1",   // the other pattern's variant
        u"Worker Thread 4: Notify in place of NotifyAll, ring 9, workers 2, clients 1",  // out of range
        u"Worker Thread 4: Notify in place of NotifyAll, ring 1, workers 2, clients 99999999999",
        u"Worker Thread 4: Notify in place of NotifyAll, workers 2, ring 1, clients 1",  // not in its own order
        u"Worker Thread 4: Notify in place of NotifyAll, ring 1, workers 2, clients 1, requests 3",  // a default said
        u"Guarded Suspension 4: as designed, ring 1, servers 2, clients 1",         // no ring in this pattern
        u"Worker Thread 4: Notify in place of NotifyAll, ring 1, workers 2, clients 1, ",
        u"Guarded Suspension 4: as designed, servers 2, clients 1",                 // another pattern's title
    };
    for (const char16_t* title : others) {
        SCOPED_TRACE(Platform::ToUtf8(title));
        EXPECT_EQ(uTraceLoadV1::OriginOfOldRun(title, u"Worker Thread"), uWorkerThread::Origin());
    }
    EXPECT_EQ(uTraceLoadV1::OriginOfOldRun(u"Ring 1", u"Ring").Threads, 0);  // no pattern this program has
}

}  // namespace
