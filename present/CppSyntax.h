// uCppSyntax: the code view's C++ colouring, as a line's spans of one kind
// each (keyword, comment, string, number, preprocessor, plain). Simple on
// purpose, for the scenarios' own sources: C++'s common keywords, // and /* */
// comments, string and character literals (with their u8/u/U/L prefix and
// backslash escapes), numbers (a digit, then letters, digits, '_' and '.'),
// and preprocessor lines (the first thing on the line is '#').
//
// A line is UTF-16, as the views hold text, so a span's Start and Length are
// positions a QString takes as they are. Spans come in order and never
// overlap; a line's leading blanks before '#' belong to no span. A block
// comment left open at a line's end goes on into the next line: the caller
// threads `inComment` from one line to the next, starting each file at false.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace uCppSyntax {

// What a stretch of a line is, for its colour.
enum class TSyntax : std::uint8_t { Plain, Keyword, Comment, String, Number, Preprocessor };

struct TSpan {
    int Start = 0;  // in UTF-16 code units from the line's start
    int Length = 0;
    TSyntax Kind = TSyntax::Plain;
    friend bool operator==(const TSpan&, const TSpan&) = default;
};

// `line`'s spans, given whether a block comment is open at its start; sets
// `inComment` to whether one is open at its end.
std::vector<TSpan> Spans(std::u16string_view line, bool& inComment);

}  // namespace uCppSyntax
