#include "present/CppSyntax.h"

#include <algorithm>

namespace uCppSyntax {

namespace {

// Sorted, for the binary search.
constexpr std::u16string_view kKeywords[] = {
    u"alignas", u"auto", u"bool", u"break", u"case", u"catch", u"char", u"char16_t", u"class",
    u"const", u"constexpr", u"continue", u"default", u"delete", u"do", u"double", u"else", u"enum",
    u"explicit", u"false", u"final", u"for", u"friend", u"if", u"inline", u"int", u"namespace",
    u"new", u"noexcept", u"nullptr", u"operator", u"override", u"private", u"protected", u"public",
    u"return", u"static", u"static_cast", u"struct", u"switch", u"this", u"throw", u"true", u"try",
    u"typename", u"using", u"virtual", u"void", u"while",
};
static_assert(std::ranges::is_sorted(kKeywords));

bool IsKeyword(std::u16string_view word) { return std::ranges::binary_search(kKeywords, word); }

// The scenarios' sources are ASCII outside their comments and strings, and
// only there does a character's class matter.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsWordStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsWord(char16_t c) { return IsWordStart(c) || IsDigit(c); }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v' || c == u'\n'; }
bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }
bool IsLiteralPrefix(std::u16string_view word) { return word == u"u" || word == u"u8" || word == u"U" || word == u"L"; }

// The end of the literal whose opening quote is at `open`: one past its
// closing quote, or the line's end when it has none. A backslash escapes the
// character after it, a quote included.
int LiteralEnd(std::u16string_view line, int open) {
    const int n = static_cast<int>(line.size());
    int j = open + 1;
    while (j < n && line[static_cast<std::size_t>(j)] != line[static_cast<std::size_t>(open)])
        j += line[static_cast<std::size_t>(j)] == u'\\' ? 2 : 1;
    return std::min(j + 1, n);
}

}  // namespace

std::vector<TSpan> Spans(std::u16string_view line, bool& inComment) {
    std::vector<TSpan> spans;
    const int n = static_cast<int>(line.size());
    const auto at = [line](int i) { return line[static_cast<std::size_t>(i)]; };
    const auto add = [&spans](int start, int length, TSyntax kind) {
        if (length > 0) spans.push_back({start, length, kind});
    };
    // "*/" from `from` on: where the comment ends (one past it), or -1.
    const auto commentEnd = [line](int from) {
        const std::size_t end = line.find(u"*/", static_cast<std::size_t>(from));
        return end == std::u16string_view::npos ? -1 : static_cast<int>(end) + 2;
    };

    int i = 0;
    if (inComment) {
        const int end = commentEnd(0);
        if (end < 0) {
            add(0, n, TSyntax::Comment);
            return spans;
        }
        add(0, end, TSyntax::Comment);
        inComment = false;
        i = end;
    }
    // A directive only when it starts the line: not after a comment's end.
    if (i == 0) {
        int first = 0;
        while (first < n && IsBlank(at(first))) ++first;
        if (first < n && at(first) == u'#') {
            add(first, n - first, TSyntax::Preprocessor);
            return spans;
        }
    }
    while (i < n) {
        const char16_t c = at(i);
        if (c == u'/' && i + 1 < n && at(i + 1) == u'/') {
            add(i, n - i, TSyntax::Comment);
            break;
        }
        if (c == u'/' && i + 1 < n && at(i + 1) == u'*') {
            const int end = commentEnd(i + 2);
            if (end < 0) {
                add(i, n - i, TSyntax::Comment);
                inComment = true;
                break;
            }
            add(i, end - i, TSyntax::Comment);
            i = end;
            continue;
        }
        if (IsQuote(c)) {
            const int end = LiteralEnd(line, i);
            add(i, end - i, TSyntax::String);
            i = end;
            continue;
        }
        if (IsDigit(c)) {
            int j = i;
            while (j < n && (IsWord(at(j)) || at(j) == u'.')) ++j;
            add(i, j - i, TSyntax::Number);
            i = j;
            continue;
        }
        if (IsWordStart(c)) {
            int j = i;
            while (j < n && IsWord(at(j))) ++j;
            const std::u16string_view word = line.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i));
            if (j < n && IsQuote(at(j)) && IsLiteralPrefix(word)) {
                // The literal's prefix: coloured with it.
                const int end = LiteralEnd(line, j);
                add(i, end - i, TSyntax::String);
                i = end;
                continue;
            }
            add(i, j - i, IsKeyword(word) ? TSyntax::Keyword : TSyntax::Plain);
            i = j;
            continue;
        }
        // Anything else up to where one of the above could start.
        int j = i + 1;
        while (j < n && !IsWordStart(at(j)) && !IsDigit(at(j)) && !IsQuote(at(j)) && at(j) != u'/') ++j;
        add(i, j - i, TSyntax::Plain);
        i = j;
    }
    return spans;
}

}  // namespace uCppSyntax
