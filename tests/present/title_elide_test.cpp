// A run's title cut to a width (present/TitleElide.h), measured here in
// characters: the kind and number stay whole while they fit, what tells runs
// apart loses its middle, and titles that differ keep differing.
#include <gtest/gtest.h>

#include <set>

#include "present/TitleElide.h"

namespace {

using Platform::String;

int Chars(const String& text) { return static_cast<int>(text.size()); }

TEST(title_elide, TheKindAndNumberStayWholeAndTheRestLosesItsMiddle) {
    const String search = u"Worker Thread 12 (replay of schedule 5 of the search)";
    const String five = u"Worker Thread 7: Notify in place of NotifyAll, ring 1";
    struct TCase {
        String Title;
        int Width;
        String Shown;
    } cases[] = {
        {search, 100, search},                                      // fits
        {search, 30, u"Worker Thread 12 (repla\u2026earch)"},       // the middle of what follows the number
        {five, 25, u"Worker Thread 7: Not\u2026ng 1"},
        {search, 17, u"Worker Thread 12\u2026"},                     // nothing after the number fits
        {search, 10, u"Worke\u2026 12\u2026"},                      // the kind loses its end, never the number
        {u"Worker Thread 12", 9, u"Worke\u2026 12"},
        {u"Pipeline 3rd", 6, u"Pip\u2026rd"},                         // "3rd" is no run number
        {u"Pipeline", 5, u"Pi\u2026ne"},                             // no number: the middle goes
    };
    for (const TCase& c : cases) EXPECT_EQ(uTitleElide::Elide(c.Title, c.Width, Chars), c.Shown) << c.Width;
}

TEST(title_elide, TitlesThatDifferStillDifferWhenCut) {
    const String titles[] = {u"Worker Thread 3 (replay of schedule 5 of the search)",
                             u"Worker Thread 4 (replay of schedule 9 of the search)",
                             u"Worker Thread 5: Notify in place of NotifyAll (replay of schedule 9 of the search)"};
    for (const int width : {12, 20, 26, 40}) {
        std::set<String> shown;
        for (const String& title : titles) shown.insert(uTitleElide::Elide(title, width, Chars));
        EXPECT_EQ(shown.size(), 3u) << width;
    }
}

}  // namespace
