/*
 * Decides whether an experiment's configuration can be run, and turns patterns and variants into
 * their command-line names and back. Problem checks the numbers first and the variant last,
 * returning at the first fault, so its text names one fault even when there are several.
 * HasVariant and HasRing say what belongs to which pattern, and both the checks and the wording of
 * refusals rest on them. Variant names come from a table here, pattern names from
 * uPatterns::kPatterns. Everything is computed from the arguments and constant tables, with no
 * state kept between calls.
 */
#include "experiments/Config.h"

#include <array>
#include <utility>

namespace uExperiments {

namespace {
// Read in both directions by NameOf and VariantNamed, and in this order by NotItsVariant when it
// lists the valid choices. A variant left out would have an empty name and could not be chosen by
// name.
constexpr std::array<std::pair<TVariant, std::string_view>, 7> kVariants{{
    {TVariant::AsDesigned, "as-designed"},
    {TVariant::NotifyOne, "notify-one"},
    {TVariant::IfNotWhile, "if-not-while"},
    {TVariant::NoNotifyAfterTake, "no-notify-after-take"},
    {TVariant::NoNotifyAfterPut, "no-notify-after-put"},
    {TVariant::OneCondition, "one-condition"},
    {TVariant::NotifyWrongCondition, "notify-wrong-condition"},
}};

// Each role's word in Problem's lines: {clients, workers, client's pause, worker's pause}.
struct TRoleWords {
    std::string_view Clients, Takers, ClientPause, TakerPause;
};
// The views point at string literals, so they outlive the call. Worker Thread's words stand after
// the switch, which gives every path a return value.
TRoleWords RoleWords(TPattern pattern) {
    switch (pattern) {
        case TPattern::GuardedSuspension:
            return {"clients", "servers", "the client's pause (ms)", "the server's pause (ms)"};
        case TPattern::BoundedBuffer:
            return {"producers", "consumers", "the producer's pause (ms)", "the consumer's pause (ms)"};
        case TPattern::WorkerThread: break;
    }
    return {"clients", "workers", "the client's pause (ms)", "the worker's pause (ms)"};
}

// "one-condition is no Worker Thread variant; Worker Thread has as-designed, notify-one, ..."
std::string NotItsVariant(TPattern pattern, TVariant variant) {
    std::string text(NameOf(variant));
    text += " is no ";
    text += uPatterns::NamesOf(pattern).Title;
    text += " variant; ";
    text += uPatterns::NamesOf(pattern).Title;
    text += " has ";
    bool first = true;
    for (const auto& [v, name] : kVariants) {
        // Skipped before the comma is written, so `first` turns false at the first name listed,
        // not at the first one tried.
        if (!HasVariant(pattern, v)) continue;
        if (!first) text += ", ";
        text += name;
        first = false;
    }
    return text;
}

// Both bounds are part of the range: kServers with value 5 gives "servers must be 1 to 4, not 5".
std::string OutOf(std::string_view what, TRange range, std::int32_t value) {
    std::string text(what);
    text += " must be " + std::to_string(range.Low) + " to " + std::to_string(range.High) + ", not " + std::to_string(value);
    return text;
}
}  // namespace

// An empty result means the configuration can run. With 9 clients and 60 requests the answer
// speaks of the clients alone, since that check comes first.
std::string Problem(const TConfig& config) {
    const bool worker = config.Pattern == TPattern::WorkerThread;
    const TRoleWords words = RoleWords(config.Pattern);
    if (config.Clients < kClients.Low || config.Clients > kClients.High) return OutOf(words.Clients, kClients, config.Clients);
    if (config.Requests < kRequests.Low || config.Requests > kRequests.High)
        return OutOf("requests", kRequests, config.Requests);
    // Workers holds servers under Guarded Suspension, whose limit is lower: 6 passes as workers or
    // consumers but is refused as servers.
    const TRange pool = config.Pattern == TPattern::GuardedSuspension ? kServers : kWorkers;
    if (config.Workers < pool.Low || config.Workers > pool.High) return OutOf(words.Takers, pool, config.Workers);
    // Ring is not looked at for a pattern without one, so any value there passes.
    if (HasRing(config.Pattern) && (config.Ring < kRing.Low || config.Ring > kRing.High))
        return OutOf("ring", kRing, config.Ring);
    if (config.PauseClientMs < kPauseMs.Low || config.PauseClientMs > kPauseMs.High)
        return OutOf(words.ClientPause, kPauseMs, config.PauseClientMs);
    if (config.PauseWorkerMs < kPauseMs.Low || config.PauseWorkerMs > kPauseMs.High)
        return OutOf(words.TakerPause, kPauseMs, config.PauseWorkerMs);
    // "no-notify-after-put is a Guarded Suspension variant; Worker Thread has no-notify-after-take"
    auto otherPatterns = [](TVariant given, TPattern itsPattern, TVariant instead) {
        // The pattern being configured, which is the one of the two that does not own the given
        // variant.
        const TPattern other = itsPattern == TPattern::WorkerThread ? TPattern::GuardedSuspension : TPattern::WorkerThread;
        std::string text(NameOf(given));
        text += " is a ";
        text += uPatterns::NamesOf(itsPattern).Title;
        text += " variant; ";
        text += uPatterns::NamesOf(other).Title;
        text += " has ";
        text += NameOf(instead);
        return text;
    };
    // The two no-notify variants mirror each other between Worker Thread and Guarded Suspension,
    // so a mix-up gets a line naming the counterpart. This must come before the HasVariant check,
    // which would refuse the same pair with the general list. Bounded Buffer has neither variant
    // and goes straight to that list.
    if (config.Pattern != TPattern::BoundedBuffer && config.Variant != TVariant::OneCondition &&
        config.Variant != TVariant::NotifyWrongCondition) {
        if (worker && config.Variant == TVariant::NoNotifyAfterPut)
            return otherPatterns(TVariant::NoNotifyAfterPut, TPattern::GuardedSuspension, TVariant::NoNotifyAfterTake);
        if (!worker && config.Variant == TVariant::NoNotifyAfterTake)
            return otherPatterns(TVariant::NoNotifyAfterTake, TPattern::WorkerThread, TVariant::NoNotifyAfterPut);
    }
    if (!HasVariant(config.Pattern, config.Variant)) return NotItsVariant(config.Pattern, config.Variant);
    return {};
}

// A new variant needs a case here as well as a row in kVariants: without the case it falls through
// to false and Problem refuses it for every pattern.
bool HasVariant(TPattern pattern, TVariant variant) noexcept {
    switch (variant) {
        case TVariant::AsDesigned:
        case TVariant::IfNotWhile: return true;
        case TVariant::NotifyOne: return pattern != TPattern::BoundedBuffer;
        case TVariant::NoNotifyAfterTake: return pattern == TPattern::WorkerThread;
        case TVariant::NoNotifyAfterPut: return pattern == TPattern::GuardedSuspension;
        case TVariant::OneCondition:
        case TVariant::NotifyWrongCondition: return pattern == TPattern::BoundedBuffer;
    }
    return false;
}

bool HasRing(TPattern pattern) noexcept { return pattern != TPattern::GuardedSuspension; }

std::string_view NameOf(TPattern pattern) noexcept {
    for (const uPatterns::TPatternNames& names : uPatterns::kPatterns)
        if (names.Pattern == pattern) return names.Name;
    return {};
}

// An unlisted value gives an empty view; otherwise the view is of a literal and stays valid.
std::string_view NameOf(TVariant variant) noexcept {
    for (const auto& [v, name] : kVariants)
        if (v == variant) return name;
    return {};
}

std::optional<TPattern> PatternNamed(std::string_view name) noexcept {
    for (const uPatterns::TPatternNames& names : uPatterns::kPatterns)
        if (names.Name == name) return names.Pattern;
    return std::nullopt;
}

// The match is exact, case included: "Notify-One" gives nothing.
std::optional<TVariant> VariantNamed(std::string_view name) noexcept {
    for (const auto& [v, n] : kVariants)
        if (n == name) return v;
    return std::nullopt;
}

// Adds without checking ranges; for a configuration that passed Problem the sum is 2 to 16.
std::int32_t ThreadsOf(const TConfig& config) noexcept { return config.Clients + config.Workers; }

}  // namespace uExperiments
