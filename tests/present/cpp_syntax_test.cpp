// The code view's colouring (present/CppSyntax.h): a line's spans for each
// kind, then the edges where a tokenizer goes wrong: a block comment carried
// from line to line, a '#' that is not a directive, escaped quotes and a
// literal the line cuts off, literal prefixes, numbers beside identifiers
// with digits, keywords inside longer words. Then every line of the embedded
// sources, as the code view shows them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "present/CppSyntax.h"
#include "present/uCodeMarks.h"

namespace {

using uCppSyntax::TSpan;
using uCppSyntax::TSyntax;

std::u16string Utf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

const char* KindWord(TSyntax kind) {
    switch (kind) {
        case TSyntax::Plain: return "plain";
        case TSyntax::Keyword: return "keyword";
        case TSyntax::Comment: return "comment";
        case TSyntax::String: return "string";
        case TSyntax::Number: return "number";
        case TSyntax::Preprocessor: return "preprocessor";
    }
    return "?";
}

// The spans as they read: "keyword'while' plain' ('", each with its text.
std::string Shown(std::string_view line, const std::vector<TSpan>& spans) {
    std::string text;
    for (const TSpan& span : spans) {
        if (!text.empty()) text += ' ';
        text += KindWord(span.Kind);
        text += '\'';
        text += line.substr(static_cast<std::size_t>(span.Start), static_cast<std::size_t>(span.Length));
        text += '\'';
    }
    return text;
}

std::string Spans(std::string_view line, bool& inComment) { return Shown(line, uCppSyntax::Spans(Utf16(line), inComment)); }

TEST(syntax, EachKindAndTheEdgesBetweenThem) {
    const struct {
        const char* Line;
        bool OpenBefore;  // a block comment is open at the line's start
        const char* Spans;
        bool OpenAfter;
    } cases[] = {
        {"    while (FiCount <= 0) Wait();", false,
         "plain'    ' keyword'while' plain' (' plain'FiCount' plain' <= ' number'0' plain') ' plain'Wait' plain'();'", false},
        {"", false, "", false},
        {"", true, "", true},
        // Comments: to the line's end, closed on the line, left open, carried in.
        {"x = 1; // a \"quoted\" 2", false, "plain'x' plain' = ' number'1' plain'; ' comment'// a \"quoted\" 2'", false},
        {"a /* b */ c", false, "plain'a' plain' ' comment'/* b */' plain' ' plain'c'", false},
        {"int x; /* goes on", false, "keyword'int' plain' ' plain'x' plain'; ' comment'/* goes on'", true},
        {"still \"a comment' 42", true, "comment'still \"a comment' 42'", true},
        {"ends */ return 0;", true, "comment'ends */' plain' ' keyword'return' plain' ' number'0' plain';'", false},
        {"/* one */ /* two", false, "comment'/* one */' plain' ' comment'/* two'", true},
        {"a / b", false, "plain'a' plain' ' plain'/ ' plain'b'", false},
        // Directives: only where the line starts with '#', leading blanks left out.
        {"  #include \"a.h\" // why", false, "preprocessor'#include \"a.h\" // why'", false},
        {"#define X", true, "comment'#define X'", true},
        {"*/ #define X", true, "comment'*/' plain' #' plain'define' plain' ' plain'X'", false},
        {"# ends */ x", true, "comment'# ends */' plain' ' plain'x'", false},
        {"x # y", false, "plain'x' plain' # ' plain'y'", false},
        // Literals: escapes, a comment's marks inside, cut off by the line's end.
        {"s = \"a\\\"b\" + c;", false, "plain's' plain' = ' string'\"a\\\"b\"' plain' + ' plain'c' plain';'", false},
        {"c = '\\'';", false, "plain'c' plain' = ' string''\\''' plain';'", false},
        {"\"// no /* comment\" x", false, "string'\"// no /* comment\"' plain' ' plain'x'", false},
        {"\"abc\\", false, "string'\"abc\\'", false},
        {"'a", false, "string''a'", false},
        // Prefixes belong to their literal; other words before a quote do not.
        {"u8\"x\" L'y' u\"z\" U'w'", false, "string'u8\"x\"' plain' ' string'L'y'' plain' ' string'u\"z\"' plain' ' string'U'w''", false},
        {"au\"x\"", false, "plain'au' string'\"x\"'", false},
        // Numbers begin with a digit and run on through letters and '.';
        // identifiers with digits, and words that begin with a keyword, are plain.
        {"x2 = 0x1F + 1.5f - int2;", false,
         "plain'x2' plain' = ' number'0x1F' plain' + ' number'1.5f' plain' - ' plain'int2' plain';'", false},
        {"static_cast<int>(interval)", false,
         "keyword'static_cast' plain'<' keyword'int' plain'>(' plain'interval' plain')'", false},
        {"_if if_ nullptr", false, "plain'_if' plain' ' plain'if_' plain' ' keyword'nullptr'", false},
    };
    for (const auto& c : cases) {
        bool open = c.OpenBefore;
        EXPECT_EQ(Spans(c.Line, open), c.Spans) << c.Line;
        EXPECT_EQ(open, c.OpenAfter) << c.Line;
    }
}

// As the code model reads a file: each line's end state is the next one's
// start, so a comment opened on one line colours the lines it spans.
TEST(syntax, ABlockCommentSpansTheLinesUntilItCloses) {
    const std::pair<const char*, const char*> lines[] = {
        {"int a; /* starts", "keyword'int' plain' ' plain'a' plain'; ' comment'/* starts'"},
        {"#if 0 is no directive in here", "comment'#if 0 is no directive in here'"},
        {"int b = \"still\";", "comment'int b = \"still\";'"},
        {"ends */ int c;", "comment'ends */' plain' ' keyword'int' plain' ' plain'c' plain';'"},
        {"#if 1", "preprocessor'#if 1'"},
    };
    bool open = false;
    for (const auto& [line, spans] : lines) EXPECT_EQ(Spans(line, open), spans) << line;
    EXPECT_FALSE(open);
}

// Every line the code view shows: spans in order, apart, inside the line,
// covering all but the blanks before a directive; and no file ends inside
// a comment.
TEST(syntax, EveryEmbeddedLineIsCoveredInOrder) {
    ASSERT_FALSE(uScenarioSources::Files().empty());
    for (const uScenarioSources::TEmbeddedFile& file : uScenarioSources::Files()) {
        bool open = false;
        std::uint32_t number = 0;
        for (const std::string_view line : uCodeMarks::Lines(file)) {
            ++number;
            const std::vector<TSpan> spans = uCppSyntax::Spans(Utf16(line), open);
            const std::string where = std::string(file.Path) + ':' + std::to_string(number);
            int at = 0;
            for (const TSpan& span : spans) {
                ASSERT_GT(span.Length, 0) << where;
                ASSERT_GE(span.Start, at) << where;
                if (span.Start > at) {
                    ASSERT_EQ(span.Kind, TSyntax::Preprocessor) << where;
                    ASSERT_EQ(line.substr(0, static_cast<std::size_t>(span.Start)).find_first_not_of(" \t"), std::string_view::npos) << where;
                }
                at = span.Start + span.Length;
            }
            ASSERT_EQ(static_cast<std::size_t>(at), line.size()) << where;
        }
        EXPECT_FALSE(open) << file.Path;
    }
}

}  // namespace
