/*
 * Turns a JSON text into a tree of TValue in a single forward pass, or into one sentence saying
 * what stopped it. Parse clears the root and hands it to a TReader, whose ReadAll loop alternates
 * between NextSlot, which finds where the next value goes, and BeginValue, which reads it there.
 * All the reading methods share the cursor FPos and the stack of open containers. A null slot or
 * string pointer means "check the grammar, store nothing", so kept and unkept content go through
 * the same code. A false from any of them ends the pass, with the sentence already in FProblem.
 */
#include "present/Json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "platform/Strings.h"

namespace uJson {

namespace {

// JSON's four blanks and no others: std::isspace would also take a form feed or a vertical tab,
// and depends on the locale.
bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns 0 to 15, or -1 for a character that is no hex digit, which ReadHex4 turns into a
// problem.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass over the text. The stack holds the arrays and objects open at the
// cursor; a frame's node is null while its content is not kept. A node kept
// is an element of its parent's vector, which grows only when the parent's
// next value begins, after this one has closed: the open frames' pointers
// stay valid.
class TReader {
public:
    // Holds the text and `keep` by reference, so both must outlive the reader; the limits are
    // copied.
    TReader(std::string_view text, const std::function<bool(std::string_view)>& keep, const TLimits& limits)
        : FText(text), FKeep(keep), FLimits(limits) {}

    // `problem` is written on failure only; after a success it holds whatever the caller had in
    // it.
    bool Read(TValue& root, std::string& problem) {
        const bool ok = ReadAll(root);
        if (!ok) problem = FProblem;
        return ok;
    }

private:
    // Object is needed even when Node is null: it decides which bracket closes the frame and
    // whether names are expected, so unkept content is checked just as strictly.
    struct TFrame {
        TValue* Node;  // null: not kept
        bool Object;
    };

    // For `[1,{}]`: BeginValue opens the list, NextSlot adds its first item, BeginValue reads 1,
    // the inner loop takes the ',' and NextSlot adds the second item, BeginValue takes `{}` whole,
    // and the inner loop pops the list at ']' and finds the stack empty at the end of the text.
    bool ReadAll(TValue& root) {
        SkipSpace();
        if (AtEnd()) {
            // Set directly rather than through Fail, since a position would say nothing here.
            FProblem = FText.empty() ? "it is empty" : "it holds nothing but blanks";
            return false;
        }
        TValue* slot = &root;
        bool shallow = false;  // the slot keeps the value's kind but not its content
        for (;;) {
            bool opened = false;
            if (!BeginValue(slot, shallow, opened)) return false;
            if (opened) {  // its first value next
                if (!NextSlot(slot, shallow)) return false;
                continue;
            }
            // After a value: close what it ends, then find where the next one goes.
            for (;;) {
                SkipSpace();
                if (FStack.empty()) {
                    if (!AtEnd()) return Fail("it is not JSON: there is more after the end of its value");
                    return true;
                }
                if (AtEnd()) return CutShort(FStack.back().Object ? "inside an object" : "inside a list");
                const TFrame top = FStack.back();
                const char c = FText[FPos];
                if (c == (top.Object ? '}' : ']')) {
                    ++FPos;
                    // The container just closed is itself a finished value of its parent, so the
                    // same test runs again: the end of `[[[1]]]` is closed by three turns of this
                    // loop.
                    FStack.pop_back();
                    continue;
                }
                if (c != ',')
                    return Fail(std::string("it is not JSON: ") + (top.Object ? "a member" : "an item") +
                                " should be followed by ',' or '" + (top.Object ? "}" : "]") + "', not " + Shown(c));
                ++FPos;
                // A comma commits to another value, so `[1,]` is refused by BeginValue at the ']'
                // and `{"a":1,}` by NextSlot at the '}'.
                if (!NextSlot(slot, shallow)) return false;
                break;
            }
        }
    }

    // The value at the cursor into `slot` (null: not kept). An array or an
    // object that is not empty is only opened here (`opened`); its values
    // come through the loop above.
    bool BeginValue(TValue* slot, bool shallow, bool& opened) {
        SkipSpace();
        if (AtEnd()) return CutShort("where a value should begin");
        // Values inside a skipped member have a null slot and are not counted. The root and the
        // containers are: with a limit of 3, `[1,2]` passes and `[1,2,3]` stops at its last item.
        if (slot != nullptr && ++FValues > FLimits.Values)
            return Fail("it holds more than " + std::to_string(FLimits.Values) + " values");
        const char c = FText[FPos];
        if (c == '{' || c == '[') {
            // Tested before the push and for unkept content too, so the stack never holds more
            // than Depth frames. An empty container counts as well.
            if (FStack.size() >= FLimits.Depth)
                return Fail("it nests lists and objects more than " + std::to_string(FLimits.Depth) + " deep");
            ++FPos;
            const bool object = c == '{';
            if (slot != nullptr) {
                slot->Kind = object ? TKind::Object : TKind::Array;
                slot->Skipped = shallow;
            }
            // A null node here makes NextSlot hand out null slots for everything below, which is
            // how a skipped member's content is read without being stored.
            FStack.push_back({shallow ? nullptr : slot, object});
            SkipSpace();
            if (AtEnd()) return CutShort(object ? "inside an object" : "inside a list");
            // An empty container has to be finished here: NextSlot would demand a first value or
            // name and refuse `[]` and `{}`. With `opened` left false, ReadAll treats it as a
            // complete value.
            if (FText[FPos] == (object ? '}' : ']')) {
                ++FPos;
                FStack.pop_back();
                return true;
            }
            opened = true;
            return true;
        }
        if (slot != nullptr) slot->Skipped = shallow;
        std::string* text = slot != nullptr && !shallow ? &slot->Text : nullptr;
        if (c == '"') {
            if (slot != nullptr) slot->Kind = TKind::String;
            return ReadString(text);
        }
        if (c == '-' || IsDigit(c)) {
            if (slot != nullptr) slot->Kind = TKind::Number;
            return ReadNumber(text);
        }
        for (const auto& [word, kind, truth] : {std::tuple{"true", TKind::Bool, true}, std::tuple{"false", TKind::Bool, false},
                                                std::tuple{"null", TKind::Null, false}}) {
            const std::string_view literal(word);
            if (c != literal[0]) continue;
            const std::string_view rest = FText.substr(FPos);
            // A text that ends within the word, such as `tru`, is reported as cut short; `trx`
            // falls through to the message below, with the cursor still on its 't'.
            if (rest.size() < literal.size() && literal.substr(0, rest.size()) == rest) return CutShort("inside a word");
            if (rest.substr(0, literal.size()) != literal) break;
            FPos += literal.size();
            if (slot != nullptr) {
                slot->Kind = kind;
                slot->Bool = truth;
            }
            return true;
        }
        return Fail("it is not JSON: a value should begin with '{', '[', '\"', a digit, '-', true, false or null, not " +
                    Shown(c));
    }

    // Where the next value of the innermost open array or object goes: for an
    // object, after its key and ':'.
    bool NextSlot(TValue*& slot, bool& shallow) {
        // Requires an open frame; ReadAll calls this only after an opening or with the stack not
        // empty.
        TFrame& top = FStack.back();
        shallow = false;
        if (!top.Object) {
            slot = top.Node != nullptr ? &top.Node->Items.emplace_back() : nullptr;
            return true;
        }
        SkipSpace();
        if (AtEnd()) return CutShort("where a member's name should be");
        if (FText[FPos] != '"') return Fail("it is not JSON: a member's name should be a string in quotes, not " + Shown(FText[FPos]));
        std::string key;
        // In an unkept object the name is checked but not stored, so it does not meet the
        // StringBytes limit either.
        if (!ReadString(top.Node != nullptr ? &key : nullptr)) return false;
        SkipSpace();
        if (AtEnd()) return CutShort("after a member's name");
        if (FText[FPos] != ':') return Fail("it is not JSON: a member's name should be followed by ':', not " + Shown(FText[FPos]));
        ++FPos;
        if (top.Node == nullptr) {
            slot = nullptr;
            return true;
        }
        // Only the top level's members are chosen; below a kept one, all is kept.
        shallow = FStack.size() == 1 && FKeep && !FKeep(key);
        // Repeated names are not merged: each gets its own entry, and Find returns the earliest.
        slot = &top.Node->Members.emplace_back(std::move(key), TValue{}).second;
        return true;
    }

    // Expects the cursor on the opening quote and leaves it just past the closing one. With `out`
    // null the string is checked but has no length limit.
    bool ReadString(std::string* out) {
        FStringStart = FPos;
        ++FPos;  // the opening quote
        for (;;) {
            // The run of plain characters up to the next quote, escape or end.
            const std::size_t start = FPos;
            while (FPos < FText.size()) {
                const char c = FText[FPos];
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // be refused as control characters.
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) break;
                ++FPos;
            }
            if (out != nullptr) {
                // Tested before the append, so the stored string does not grow past the limit even
                // for one long run.
                if (out->size() + (FPos - start) > FLimits.StringBytes) return TooLong();
                out->append(FText, start, FPos - start);
            }
            if (AtEnd()) return CutShort("inside a string");
            const char c = FText[FPos];
            if (c == '"') {
                ++FPos;
                return true;
            }
            if (c != '\\') return Fail("it is not JSON: a string holds a control character (" + Shown(c) + ") that is not escaped");
            if (FPos + 1 >= FText.size()) return CutShort("inside a string's escape");
            const char e = FText[FPos + 1];
            char plain = 0;
            switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': break;
                default: return Fail("it is not JSON: a string has an unknown escape, \\" + std::string(Printable(e) ? 1 : 0, e));
            }
            if (plain != 0) {
                FPos += 2;
                if (out != nullptr) {
                    if (out->size() + 1 > FLimits.StringBytes) return TooLong();
                    out->push_back(plain);
                }
                continue;
            }
            char32_t cp = 0;
            if (!ReadHex4(cp)) return false;
            // A high surrogate pairs with a low one that follows at once; alone, either stands for U+FFFD.
            if (cp >= 0xD800 && cp <= 0xDBFF && FText.substr(FPos, 2) == "\\u") {
                const std::size_t mark = FPos;
                char32_t low = 0;
                if (!ReadHex4(low)) return false;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    FPos = mark;  // read again on its own
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            if (out != nullptr) {
                // Four bytes is the longest UTF-8 sequence, so the test holds for whatever cp is,
                // before it is encoded.
                if (out->size() + 4 > FLimits.StringBytes) return TooLong();
                Platform::AppendUtf8(*out, cp);
            }
        }
    }

    // At "\u": its four hex digits.
    bool ReadHex4(char32_t& cp) {
        // Steps over the backslash and the 'u', which the caller has already seen. On a bad digit
        // the cursor stays on it, so the problem points there.
        FPos += 2;
        cp = 0;
        for (int i = 0; i < 4; ++i, ++FPos) {
            if (AtEnd()) return CutShort("inside a string's escape");
            const int digit = HexValue(FText[FPos]);
            if (digit < 0) return Fail("it is not JSON: \\u in a string should be followed by four hex digits");
            cp = cp * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    // Follows JSON's number grammar by hand and keeps the characters, converting nothing. The
    // caller guarantees a '-' or a digit at the cursor.
    bool ReadNumber(std::string* out) {
        const std::size_t start = FPos;
        auto digits = [this]() {
            const std::size_t from = FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
            return FPos - from;
        };
        // Decides between a number that the text's end cuts off, as in `1.`, and one followed by a
        // wrong character, as in `1.x`.
        auto bad = [this](const char* what) {
            if (AtEnd()) return CutShort("inside a number");
            return Fail(std::string("it is not JSON: a number ") + what + ", not " + Shown(FText[FPos]));
        };
        if (FText[FPos] == '-') ++FPos;
        if (AtEnd() || !IsDigit(FText[FPos])) return bad("should have a digit after its '-'");
        // A leading 0 stands alone: in `[01]` the number ends after the 0, and ReadAll then
        // refuses the 1 for not being ',' or ']'.
        if (FText[FPos] == '0') {
            ++FPos;
        } else {
            digits();
        }
        if (FPos < FText.size() && FText[FPos] == '.') {
            ++FPos;
            if (digits() == 0) return bad("should have a digit after its '.'");
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
            if (digits() == 0) return bad("should have a digit in its exponent");
        }
        if (FPos - start > FLimits.NumberChars) {
            // Moves the cursor back so that the position reported is where the number begins.
            FPos = start;
            return Fail("it holds a number longer than " + std::to_string(FLimits.NumberChars) + " characters");
        }
        if (out != nullptr) out->assign(FText, start, FPos - start);
        return true;
    }

    void SkipSpace() noexcept {
        while (FPos < FText.size() && IsSpace(FText[FPos])) ++FPos;
    }
    bool AtEnd() const noexcept { return FPos >= FText.size(); }

    static bool Printable(char c) noexcept { return c >= 0x20 && c < 0x7F; }
    static std::string Shown(char c) {
        if (Printable(c)) return std::string("'") + c + "'";
        char code[16];
        // Going through unsigned char first keeps a byte such as 0xC3 from being sign-extended and
        // printed as 0xFFFFFFC3.
        std::snprintf(code, sizeof code, "the byte 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        return code;
    }

    // " (line L, column C)" of the cursor, counted in bytes from 1.
    std::string Where() const {
        std::size_t line = 1, lineStart = 0;
        const std::size_t end = std::min(FPos, FText.size());
        for (std::size_t i = 0; i < end; ++i)
            if (FText[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        return " (line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1) + ")";
    }

    // The position is taken from FPos at the time of the call, so a caller that wants to point
    // elsewhere must move the cursor first. It always returns false, so callers can return it
    // directly.
    bool Fail(std::string what) {
        FProblem = std::move(what) + Where();
        return false;
    }
    bool CutShort(const char* where) { return Fail(std::string("it is cut short: it ends ") + where); }
    bool TooLong() {
        // Points at the opening quote, since the place where the limit was passed may be megabytes
        // further on.
        FPos = FStringStart;
        return Fail("it holds a string longer than " + std::to_string(FLimits.StringBytes) + " bytes");
    }

    const std::string_view FText;
    const std::function<bool(std::string_view)>& FKeep;
    const TLimits FLimits;
    std::size_t FPos = 0;
    std::size_t FValues = 0;
    std::size_t FStringStart = 0;  // where the string being read begins
    std::vector<TFrame> FStack;
    std::string FProblem;
};

}  // namespace

// A linear search. Anything but an object has no members and gives null; the pointer is into
// Members, so it lasts only as long as that vector is unchanged.
const TValue* TValue::Find(std::string_view key) const noexcept {
    for (const auto& [name, value] : Members)
        if (name == key) return &value;
    return nullptr;
}

// `out` is left alone on failure.
bool TValue::Int(std::int64_t lo, std::int64_t hi, std::int64_t& out) const noexcept {
    if (Kind != TKind::Number || Skipped) return false;
    std::int64_t value = 0;
    const char* first = Text.data();
    const char* last = first + Text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // Text left over after the digits rules out `12.0` and `1e3`, and a number too big for 64 bits
    // comes back as an error, not a wrapped value.
    if (error != std::errc() || end != last || value < lo || value > hi) return false;
    out = value;
    return true;
}

bool Parse(std::string_view text, TValue& root, std::string& problem,
           const std::function<bool(std::string_view key)>& keep, const TLimits& limits) {
    // Clears what an earlier call left. After a failure the root may hold the part read before the
    // problem.
    root = TValue{};
    return TReader(text, keep, limits).Read(root, problem);
}

const char* KindWords(TKind kind) noexcept {
    switch (kind) {
        case TKind::Null: return "null";
        case TKind::Bool: return "true or false";
        case TKind::Number: return "a number";
        case TKind::String: return "a string";
        case TKind::Array: return "a list";
        case TKind::Object: return "an object";
    }
    // Reached only by a value that is none of TKind's enumerators.
    return "";
}

}  // namespace uJson
