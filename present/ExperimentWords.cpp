#include "present/ExperimentWords.h"

#include <algorithm>
#include <cstdio>

#include "experiments/ExperimentSources.h"
#include "replay/Replay.h"

namespace uExperimentWords {

namespace {

String N(std::int64_t n) { return Platform::IntToStr(n); }

// The class name's ending that each variant has in both patterns' files
// ("TChannelNotifyOne", "TRequestQueueNotifyOne").
std::string_view ClassEnding(TVariant variant) {
    switch (variant) {
        case TVariant::AsDesigned: return "AsDesigned";
        case TVariant::NotifyOne: return "NotifyOne";
        case TVariant::IfNotWhile: return "IfNotWhile";
        case TVariant::NoNotifyAfterTake: return "NoNotifyAfterTake";
        case TVariant::NoNotifyAfterPut: return "NoNotifyAfterPut";
    }
    return {};
}

}  // namespace

String PatternWords(TPattern pattern) {
    return uPatterns::KindOf(pattern);
}

String VariantWords(TVariant variant) {
    switch (variant) {
        case TVariant::AsDesigned: return u"as designed";
        case TVariant::NotifyOne: return u"Notify in place of NotifyAll";
        case TVariant::IfNotWhile: return u"`if` in place of `while`";
        case TVariant::NoNotifyAfterTake: return u"no notify after a take";
        case TVariant::NoNotifyAfterPut: return u"no notify after a put";
    }
    return {};
}

std::vector<TVariant> VariantsOf(TPattern pattern) {
    return {TVariant::AsDesigned, TVariant::NotifyOne, TVariant::IfNotWhile,
            pattern == TPattern::WorkerThread ? TVariant::NoNotifyAfterTake : TVariant::NoNotifyAfterPut};
}

String TakersWord(TPattern pattern) { return pattern == TPattern::WorkerThread ? u"workers" : u"servers"; }

String TitleSuffix(const TConfig& config) {
    const TConfig first;
    String text = u": " + VariantWords(config.Variant);
    if (config.Pattern == TPattern::WorkerThread) text += u", ring " + N(config.Ring);
    text += u", " + TakersWord(config.Pattern) + u" " + N(config.Workers);
    text += u", clients " + N(config.Clients);
    if (config.Requests != first.Requests) text += u", requests " + N(config.Requests);
    if (config.PauseClientMs != 0) text += u", client pauses " + N(config.PauseClientMs) + u" ms";
    if (config.PauseWorkerMs != 0)
        text += (config.Pattern == TPattern::WorkerThread ? u", worker pauses " : u", server pauses ") +
                N(config.PauseWorkerMs) + u" ms";
    return text;
}

namespace {
// A count of a title: digits only, and few enough that no range is passed by overflow.
std::optional<std::int32_t> Count(const String& text) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::int32_t n = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// `item` is `name` and a count (then `unit`): the count.
std::optional<std::int32_t> Named(const String& item, const String& name, const String& unit = {}) {
    if (!item.starts_with(name + u" ") || !item.ends_with(unit)) return std::nullopt;
    return Count(item.substr(name.size() + 1, item.size() - name.size() - 1 - unit.size()));
}
}  // namespace

std::optional<TConfig> ConfigOfTitle(const String& title) {
    for (const TPattern pattern : {TPattern::WorkerThread, TPattern::GuardedSuspension}) {
        const String prefix = PatternWords(pattern) + u" ";
        if (!title.starts_with(prefix)) continue;
        const std::size_t colon = title.find(u": ", prefix.size());
        if (colon == String::npos || !Count(title.substr(prefix.size(), colon - prefix.size()))) return std::nullopt;
        const String suffix = title.substr(colon, title.find(u" (", colon) - colon);  // a replay's origin cut off

        std::vector<String> items;
        for (std::size_t at = 2; at <= suffix.size();) {
            const std::size_t end = std::min(suffix.find(u", ", at), suffix.size());
            items.push_back(suffix.substr(at, end - at));
            at = end + 2;
        }
        TConfig config;
        config.Pattern = pattern;
        bool known = false;
        for (const TVariant variant : VariantsOf(pattern))
            if (!items.empty() && items.front() == VariantWords(variant)) {
                config.Variant = variant;
                known = true;
            }
        if (!known) return std::nullopt;
        const String pauser = pattern == TPattern::WorkerThread ? u"worker pauses" : u"server pauses";
        for (std::size_t i = 1; i < items.size(); ++i) {
            const String& item = items[i];
            if (const auto n = Named(item, u"ring")) config.Ring = *n;
            else if (const auto w = Named(item, TakersWord(pattern))) config.Workers = *w;
            else if (const auto c = Named(item, u"clients")) config.Clients = *c;
            else if (const auto r = Named(item, u"requests")) config.Requests = *r;
            else if (const auto pc = Named(item, u"client pauses", u" ms")) config.PauseClientMs = *pc;
            else if (const auto pw = Named(item, pauser, u" ms")) config.PauseWorkerMs = *pw;
            else return std::nullopt;
        }
        // Only a title this program could have made: in range, and in its own words and order.
        if (!uExperiments::Problem(config).empty() || TitleSuffix(config) != suffix) return std::nullopt;
        return config;
    }
    return std::nullopt;
}

std::size_t ThreadsOfRun(const String& title, const String& kind) {
    if (const std::optional<TConfig> config = ConfigOfTitle(title); config && PatternWords(config->Pattern) == kind)
        return static_cast<std::size_t>(uExperiments::ThreadsOf(*config));
    return uReplay::ThreadsOf(kind);
}

TVariantLines VariantLines(std::string_view text, TPattern pattern, TVariant variant) {
    const std::string name =
        std::string(pattern == TPattern::WorkerThread ? "class TChannel" : "class TRequestQueue") +
        std::string(ClassEnding(variant)) + " ";
    TVariantLines lines;
    std::uint32_t number = 0;
    bool inside = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.starts_with(name)) {
            lines.Class = number;
            inside = true;
        } else if (inside && line.starts_with("};")) {
            break;
        } else if (inside && line.find(uExperimentSources::kDiffers) != std::string_view::npos) {
            lines.Differs.push_back(number);
        }
    }
    return lines;
}

String SearchProgress(std::int32_t tried, std::int32_t budget) {
    return u"Tried " + N(tried) + u" of " + N(budget) + (budget == 1 ? u" schedule" : u" schedules");
}

String SearchFound(std::int32_t schedule, std::int32_t budget, const std::string& strategy, double seconds,
                   const std::string& faultLine) {
    char time[32];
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
