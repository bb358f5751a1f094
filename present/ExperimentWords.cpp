/*
 * Turns experiment settings, variants and search results into the words the windows show, and
 * finds a variant's class in its embedded source. Most functions map an enumerator to fixed text;
 * TitleSuffix joins several of these into a run's title, while the Search functions and BannerText
 * build sentences around numbers. VariantFile and VariantLines both go through SourceOf, so the
 * file shown and the class name looked for in it come from the same entry. Nothing is kept between
 * calls.
 */
#include "present/ExperimentWords.h"

#include <algorithm>
#include <cstdio>

#include "experiments/ExperimentSources.h"

namespace uExperimentWords {

namespace {

String N(std::int64_t n) { return Platform::IntToStr(n); }

// The class name's ending that each variant has in both patterns' files
// ("TChannelNotifyOne", "TRequestQueueNotifyOne").
std::string_view ClassEnding(TVariant variant) {
    // Without a default label, a compiler can warn when a new enumerator has no case here. A value
    // outside the enumeration gets an empty ending.
    switch (variant) {
        case TVariant::AsDesigned: return "AsDesigned";
        case TVariant::NotifyOne: return "NotifyOne";
        case TVariant::IfNotWhile: return "IfNotWhile";
        case TVariant::NoNotifyAfterTake: return "NoNotifyAfterTake";
        case TVariant::NoNotifyAfterPut: return "NoNotifyAfterPut";
        case TVariant::OneCondition: return "OneCondition";
        case TVariant::NotifyWrongCondition: return "NotifyWrongCondition";
    }
    return {};
}

// Each pattern's variants file and the name its classes begin with.
struct TVariantSource {
    // Class includes the keyword, so that VariantLines can match it against the very start of a
    // source line.
    std::string_view File, Class;
};
TVariantSource SourceOf(TPattern pattern) {
    switch (pattern) {
        case TPattern::GuardedSuspension: return {"experiments/uGuardedSuspensionVariants.cpp", "class TRequestQueue"};
        case TPattern::BoundedBuffer: return {"experiments/uBoundedBufferVariants.cpp", "class TBuffer"};
        case TPattern::WorkerThread: break;
    }
    // WorkerThread leaves the switch to reach this, so a value outside the enumeration gets the
    // same entry.
    return {"experiments/uWorkerThreadVariants.cpp", "class TChannel"};
}

}  // namespace

String PatternWords(TPattern pattern) {
    return uPatterns::KindOf(pattern);
}

String VariantWords(TVariant variant) {
    switch (variant) {
        case TVariant::AsDesigned: return u"as designed";
        case TVariant::NotifyOne: return u"Notify in place of NotifyAll";
        case TVariant::IfNotWhile: return u"if in place of while";
        case TVariant::NoNotifyAfterTake: return u"no notify after a take";
        case TVariant::NoNotifyAfterPut: return u"no notify after a put";
        case TVariant::OneCondition: return u"one condition with Notify";
        case TVariant::NotifyWrongCondition: return u"the wrong condition notified after a put";
    }
    return {};
}

std::vector<TVariant> VariantsOf(TPattern pattern) {
    // As designed first, then one Notify, the `if`, and the notify left out or misdirected.
    std::vector<TVariant> variants;
    // The list fixes the order, and HasVariant only filters it, so a new variant is not offered
    // until it is added here too.
    for (const TVariant v : {TVariant::AsDesigned, TVariant::NotifyOne, TVariant::OneCondition, TVariant::IfNotWhile,
                             TVariant::NoNotifyAfterTake, TVariant::NoNotifyAfterPut, TVariant::NotifyWrongCondition})
        if (uExperiments::HasVariant(pattern, v)) variants.push_back(v);
    return variants;
}

String TakersWord(TPattern pattern) {
    switch (pattern) {
        case TPattern::GuardedSuspension: return u"servers";
        case TPattern::BoundedBuffer: return u"consumers";
        case TPattern::WorkerThread: break;
    }
    return u"workers";
}

String PuttersWord(TPattern pattern) { return pattern == TPattern::BoundedBuffer ? u"producers" : u"clients"; }

std::string_view VariantFile(TPattern pattern) { return SourceOf(pattern).File; }

String TitleSuffix(const TConfig& config) {
    // Default settings, kept for comparison: the request count is named only when it differs from
    // theirs.
    const TConfig first;
    String text = u": " + VariantWords(config.Variant);
    if (uExperiments::HasRing(config.Pattern)) text += u", ring " + N(config.Ring);
    text += u", " + TakersWord(config.Pattern) + u" " + N(config.Workers);
    text += u", " + PuttersWord(config.Pattern) + u" " + N(config.Clients);
    if (config.Requests != first.Requests) text += u", requests " + N(config.Requests);
    // "client pauses", "consumer pauses": the role's word, one.
    const auto one = [](String word) { return word.substr(0, word.size() - 1); };
    // Zero means no pause and is left out. The helper drops a word's last letter ("producers"
    // becomes "producer"), so the role words must be plurals ending in a plain "s".
    if (config.PauseClientMs != 0)
        text += u", " + one(PuttersWord(config.Pattern)) + u" pauses " + N(config.PauseClientMs) + u" ms";
    if (config.PauseWorkerMs != 0)
        text += u", " + one(TakersWord(config.Pattern)) + u" pauses " + N(config.PauseWorkerMs) + u" ms";
    return text;
}

TVariantLines VariantLines(std::string_view text, TPattern pattern, TVariant variant) {
    // The trailing space makes the match end with the whole name: "class TChannelNotifyOne "
    // matches neither a longer class name nor a forward declaration that ends in ';'.
    const std::string name = std::string(SourceOf(pattern).Class) + std::string(ClassEnding(variant)) + " ";
    TVariantLines lines;
    std::uint32_t number = 0;
    bool inside = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a newline; the whole rest is then removed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.starts_with(name)) {
            lines.Class = number;
            inside = true;
        } else if (inside && line.starts_with("};")) {
            // Only a "};" in the first column closes the class, so the indented end of a nested
            // type does not stop the scan early.
            break;
        } else if (inside && line.find(uExperimentSources::kDiffers) != std::string_view::npos) {
            lines.Differs.push_back(number);
        }
    }
    return lines;
}

String SearchProgress(std::int32_t tried, std::int32_t budget) {
    // The plural follows the budget, not the count tried: "Tried 1 of 1000 schedules".
    return u"Tried " + N(tried) + u" of " + N(budget) + (budget == 1 ? u" schedule" : u" schedules");
}

String SearchFound(std::int32_t schedule, std::int32_t budget, const std::string& strategy, double seconds,
                   const std::string& faultLine) {
    char time[32];
    // Two decimals: 1.234 becomes "1.23". snprintf cuts off what does not fit and still ends the
    // text with a null.
    std::snprintf(time, sizeof time, "%.2f", seconds);
    return u"Found in schedule " + N(schedule) + u" of " + N(budget) + u" (" + Platform::FromUtf8(strategy) +
           u"), after " + Platform::FromUtf8(time) + u" s. " + Platform::FromUtf8(faultLine);
}

String SearchNotFound(std::int32_t tried) {
    return u"No fault in " + N(tried) + (tried == 1 ? u" schedule" : u" schedules") +
           u" tried. That proves nothing: a schedule not tried may still fail.";
}

String SearchCancelled(std::int32_t tried) {
    return u"Stopped after " + N(tried) + (tried == 1 ? u" schedule" : u" schedules") + u", no fault found so far.";
}

String BannerText(std::int32_t run, const std::string& faultLine) {
    return u"Run " + N(run) + u": " + Platform::FromUtf8(faultLine);
}

}  // namespace uExperimentWords
