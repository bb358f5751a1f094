// uJson: a bounded JSON reader for files we did not write ourselves (a saved
// trace opened again). It never recurses: nesting is an explicit stack with a
// fixed depth, so a file of a million '[' costs a message, not the stack. It
// checks the whole text against JSON's grammar (RFC 8259) and keeps only what
// it is asked to keep:
//  - `keep` (when given) picks which members of the top-level object are kept
//    whole; the others are checked and kept as an empty value of their kind
//    (Skipped), so a trace's events are read without being stored;
//  - the values kept, each string's length and each number's length are
//    bounded (TLimits); going past a bound is a problem, like a syntax error.
// A number is kept as written; Int reads it as a whole number in a range, so
// no number is ever trusted beyond what the caller allows.
//
// Problems are sentences for a person, with where in the text they are:
// "it is cut short: it ends inside a string (line 3, column 40)",
// "it is not JSON: a value should begin with '{', '[', '\"', a digit, '-',
// true, false or null, not 'x' (line 1, column 1)".
//
// Pure functions over memory; any thread. Raises std::bad_alloc only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uJson {

enum class TKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct TValue {
    TKind Kind = TKind::Null;
    bool Skipped = false;  // checked, but its content was not kept
    bool Bool = false;
    std::string Text;      // a string's text (UTF-8, escapes decoded), or a number as written
    std::vector<TValue> Items;                            // an array's
    std::vector<std::pair<std::string, TValue>> Members;  // an object's, in the text's order

    // The first member named `key` (an object's), or null.
    const TValue* Find(std::string_view key) const noexcept;
    // A number written as a whole number (no fraction, no exponent) within
    // [lo, hi] is put in `out`; false for anything else.
    bool Int(std::int64_t lo, std::int64_t hi, std::int64_t& out) const noexcept;
};

struct TLimits {
    std::size_t Depth = 64;               // arrays and objects open at once
    std::size_t Values = 4'000'000;       // values kept (a skipped one counts as one)
    std::size_t StringBytes = 32u << 20;  // the longest string kept
    std::size_t NumberChars = 64;         // the longest number, kept or not
};

// Reads `text` as one JSON value into `root`. False, with `problem` saying
// what is wrong and where, when it is not JSON or goes past a limit.
bool Parse(std::string_view text, TValue& root, std::string& problem,
           const std::function<bool(std::string_view key)>& keep = {}, const TLimits& limits = {});

// "string", "a number", ...: a kind as a sentence names it ("is a string, not a list").
const char* KindWords(TKind kind) noexcept;

}  // namespace uJson
