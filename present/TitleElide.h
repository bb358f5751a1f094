// uTitleElide: a run's title cut to a width so that two runs never read the
// same. A title is its kind and number ("Worker Thread 7"), then what tells
// it apart (": Notify in place of NotifyAll, ring 1 (replay of schedule 5 of
// the search)"). Cut, the kind and number stay whole and the rest loses its
// middle, keeping how it begins and how it ends; only when the kind and
// number alone do not fit does the kind lose its end, and the number stays
// still ("Work… 7"). A title with no number after its first word loses its
// middle. Pure; `measure` gives a text's width in the caller's units, and
// must grow with the text. Raises only std::bad_alloc.
#pragma once

#include <functional>

#include "platform/Strings.h"

namespace uTitleElide {

inline constexpr char16_t kEllipsis = u'\u2026';

// `title` as it is when it fits in `width`, else cut as above (at the least
// the ellipsis and the number, which may then be wider than `width`).
Platform::String Elide(const Platform::String& title, int width,
                       const std::function<int(const Platform::String&)>& measure);

}  // namespace uTitleElide
