/*
 * Converts a configuration into the registry's record of a run and rebuilds it from such a record.
 * OriginOf copies without checking, while ConfigOf trusts nothing: it finds the pattern and
 * variant, copies the numbers, then has Problem and the thread count confirm them. KindOf links
 * the two directions, as ConfigOf finds the pattern by trying each one until its kind equals the
 * recorded one.
 */
#include "experiments/ConfigOrigin.h"

#include <utility>

#include "experiments/VariantStart.h"

namespace uExperiments {

uObservation::TOrigin OriginOf(const TConfig& config, Platform::String words) {
    uObservation::TOrigin origin;
    origin.Pattern = KindOf(config);
    origin.Variant = std::string(NameOf(config.Variant));
    // Ring is recorded as 0 for a pattern without one, whatever the configuration holds.
    origin.Numbers = {.Clients = config.Clients, .Workers = config.Workers,
                      .Ring = HasRing(config.Pattern) ? config.Ring : 0, .Requests = config.Requests,
                      .PauseClientMs = config.PauseClientMs, .PauseWorkerMs = config.PauseWorkerMs};
    origin.Threads = ThreadsOf(config);
    origin.Words = std::move(words);
    return origin;
}

std::optional<TConfig> ConfigOf(const uObservation::TOrigin& origin, std::string* problem) {
    // Every refusal goes through here, so `problem` is written on failure alone and keeps its old
    // text on success.
    const auto refuse = [problem](std::string why) -> std::optional<TConfig> {
        if (problem != nullptr) *problem = std::move(why);
        return std::nullopt;
    };
    if (origin.Variant.empty()) return refuse("it is the pattern's own run, no experiment");
    TConfig config;
    bool known = false;
    for (const uPatterns::TPatternNames& names : uPatterns::kPatterns) {
        const TPattern pattern = names.Pattern;
        // KindOf takes a whole configuration, so each pattern is tried in `config` itself, the
        // rest still at defaults. A match leaves the right pattern in place; without one the last
        // pattern tried remains, hence `known`.
        config.Pattern = pattern;
        if (KindOf(config) == origin.Pattern) {
            known = true;
            break;
        }
    }
    const std::optional<TVariant> variant = VariantNamed(origin.Variant);
    if (!known) return refuse("it is of no pattern this program has");
    if (!variant) return refuse("\"" + origin.Variant + "\" is no variant this program has");
    config.Variant = *variant;
    config.Clients = origin.Numbers.Clients;
    config.Workers = origin.Numbers.Workers;
    // Guarded Suspension has no ring: its configuration keeps the default one.
    if (HasRing(config.Pattern)) config.Ring = origin.Numbers.Ring;
    config.Requests = origin.Numbers.Requests;
    config.PauseClientMs = origin.Numbers.PauseClientMs;
    config.PauseWorkerMs = origin.Numbers.PauseWorkerMs;
    // Runs after all the numbers are copied and before ThreadsOf adds them, so the sum below is of
    // values already in range.
    if (std::string why = Problem(config); !why.empty()) return refuse(std::move(why));
    // The origin's own count must agree, or a replay would follow it with the wrong threads.
    if (origin.Threads != ThreadsOf(config)) return refuse("its count of threads is not its numbers'");
    return config;
}

}  // namespace uExperiments
