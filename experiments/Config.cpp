#include "experiments/Config.h"

#include <array>
#include <utility>

namespace uExperiments {

namespace {
constexpr std::array<std::pair<TVariant, std::string_view>, 5> kVariants{{
    {TVariant::AsDesigned, "as-designed"},
    {TVariant::NotifyOne, "notify-one"},
    {TVariant::IfNotWhile, "if-not-while"},
    {TVariant::NoNotifyAfterTake, "no-notify-after-take"},
    {TVariant::NoNotifyAfterPut, "no-notify-after-put"},
}};

std::string OutOf(std::string_view what, TRange range, std::int32_t value) {
    std::string text(what);
    text += " must be " + std::to_string(range.Low) + " to " + std::to_string(range.High) + ", not " + std::to_string(value);
    return text;
}
}  // namespace

std::string Problem(const TConfig& config) {
    const bool worker = config.Pattern == TPattern::WorkerThread;
    if (config.Clients < kClients.Low || config.Clients > kClients.High) return OutOf("clients", kClients, config.Clients);
    if (config.Requests < kRequests.Low || config.Requests > kRequests.High)
        return OutOf("requests", kRequests, config.Requests);
    const TRange pool = worker ? kWorkers : kServers;
    if (config.Workers < pool.Low || config.Workers > pool.High)
        return OutOf(worker ? "workers" : "servers", pool, config.Workers);
    if (worker && (config.Ring < kRing.Low || config.Ring > kRing.High)) return OutOf("ring", kRing, config.Ring);
    if (config.PauseClientMs < kPauseMs.Low || config.PauseClientMs > kPauseMs.High)
        return OutOf("the client's pause (ms)", kPauseMs, config.PauseClientMs);
    if (config.PauseWorkerMs < kPauseMs.Low || config.PauseWorkerMs > kPauseMs.High)
        return OutOf(worker ? "the worker's pause (ms)" : "the server's pause (ms)", kPauseMs, config.PauseWorkerMs);
    // "no-notify-after-put is a Guarded Suspension variant; Worker Thread has no-notify-after-take"
    auto otherPatterns = [](TVariant given, TPattern itsPattern, TVariant instead) {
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
    if (worker && config.Variant == TVariant::NoNotifyAfterPut)
        return otherPatterns(TVariant::NoNotifyAfterPut, TPattern::GuardedSuspension, TVariant::NoNotifyAfterTake);
    if (!worker && config.Variant == TVariant::NoNotifyAfterTake)
        return otherPatterns(TVariant::NoNotifyAfterTake, TPattern::WorkerThread, TVariant::NoNotifyAfterPut);
    return {};
}

std::string_view NameOf(TPattern pattern) noexcept {
    for (const uPatterns::TPatternNames& names : uPatterns::kPatterns)
        if (names.Pattern == pattern) return names.Name;
    return {};
}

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

std::optional<TVariant> VariantNamed(std::string_view name) noexcept {
    for (const auto& [v, n] : kVariants)
        if (n == name) return v;
    return std::nullopt;
}

std::int32_t ThreadsOf(const TConfig& config) noexcept { return config.Clients + config.Workers; }

}  // namespace uExperiments
