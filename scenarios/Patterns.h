// uPatterns: the patterns this program shows, and their names, in one table:
// the title a run of one carries as its kind and the words use ("Worker
// Thread"), and the name the command line takes ("worker-thread"). The main
// window starts the first two; Bounded Buffer lives only in experiments.
// A pattern's name is spelled nowhere else; each layer above reads it here.
// Pure data and functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Strings.h"

namespace uPatterns {

enum class TPattern : std::uint8_t { WorkerThread, GuardedSuspension, BoundedBuffer };

struct TPatternNames {
    TPattern Pattern;
    std::string_view Title;  // "Worker Thread": a run's kind, as the views and the log say it
    std::string_view Name;   // "worker-thread": as `ravelin explore` takes it
};

// In the enumeration's order.
inline constexpr TPatternNames kPatterns[] = {
    {TPattern::WorkerThread, "Worker Thread", "worker-thread"},
    {TPattern::GuardedSuspension, "Guarded Suspension", "guarded-suspension"},
    {TPattern::BoundedBuffer, "Bounded Buffer", "bounded-buffer"},
};

constexpr const TPatternNames& NamesOf(TPattern pattern) noexcept { return kPatterns[static_cast<std::size_t>(pattern)]; }

// A run's kind: its pattern's title.
inline Platform::String KindOf(TPattern pattern) { return Platform::FromUtf8(NamesOf(pattern).Title); }

// The pattern whose run's kind is `kind`; none for any other text.
inline std::optional<TPattern> PatternOfKind(const Platform::String& kind) {
    for (const TPatternNames& names : kPatterns)
        if (kind == Platform::FromUtf8(names.Title)) return names.Pattern;
    return std::nullopt;
}

}  // namespace uPatterns
