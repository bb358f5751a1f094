#include "present/TraceLoadV1.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "experiments/ConfigOrigin.h"
#include "present/ExperimentWords.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"

namespace uTraceLoadV1 {

using namespace uExperimentWords;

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

// The experiment an old file's title names, read back from its words: only a
// title version 1 could have written (in range, in its own words and order).
// Version 1 wrote "`if` in place of `while`", code marks and all; the words
// are compared without them.
std::optional<TConfig> ExperimentOfOldTitle(String title) {
    std::erase(title, u'`');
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
        if (!uExperiments::Problem(config).empty() || TitleSuffix(config) != suffix) return std::nullopt;
        return config;
    }
    return std::nullopt;
}

}  // namespace

uObservation::TOrigin OriginOfOldRun(const String& title, const String& kind) {
    if (const std::optional<TConfig> config = ExperimentOfOldTitle(title); config && PatternWords(config->Pattern) == kind)
        return uExperiments::OriginOf(*config, TitleSuffix(*config));
    for (uObservation::TOrigin own : {uWorkerThread::Origin(), uGuardedSuspension::Origin()})
        if (own.Pattern == kind) return own;
    uObservation::TOrigin none;
    none.Pattern = kind;
    return none;
}

}  // namespace uTraceLoadV1
