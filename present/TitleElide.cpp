#include "present/TitleElide.h"

#include <cstddef>

namespace uTitleElide {

namespace {

using Platform::String;

bool Digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The end of the run's number: the first run of digits after a space, past the
// first word (0: none).
std::size_t NumberEnd(const String& title) {
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i - 1] != u' ' || !Digit(title[i])) continue;
        std::size_t end = i;
        while (end < title.size() && Digit(title[end])) ++end;
        if (end == title.size() || !(title[end] >= u'a' && title[end] <= u'z')) return end;
    }
    return 0;
}

// The most of `text` kept about an ellipsis (its start and end, `keepEnd`
// of each kept character going to the end) with `head` before it and `tail`
// after it, within `width`: the longest that fits, found by halving.
String Cut(const String& head, const String& text, const String& tail, bool middle, int width,
           const std::function<int(const String&)>& measure) {
    const auto make = [&](std::size_t kept) {
        const std::size_t front = middle ? (kept + 1) / 2 : kept, back = kept - front;
        return head + text.substr(0, front) + kEllipsis + text.substr(text.size() - back) + tail;
    };
    std::size_t low = 0, high = text.size();  // make(low) is the best known to fit, or nothing fits
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(make(mid)) <= width) low = mid;
        else high = mid - 1;
    }
    return make(low);
}

}  // namespace

String Elide(const String& title, int width, const std::function<int(const String&)>& measure) {
    if (measure(title) <= width) return title;
    const std::size_t end = NumberEnd(title);
    if (end == 0) return Cut({}, title, {}, true, width, measure);
    const String head = title.substr(0, end), rest = title.substr(end);
    if (rest.empty() || measure(head + kEllipsis) > width) {
        // Not even the kind and number: the kind loses its end, the number stays.
        const std::size_t space = head.rfind(u' ');
        String kept = Cut({}, head.substr(0, space), head.substr(space) + (rest.empty() ? String() : String(1, kEllipsis)),
                          false, width, measure);
        return kept;
    }
    return Cut(head, rest, {}, true, width, measure);
}

}  // namespace uTitleElide
