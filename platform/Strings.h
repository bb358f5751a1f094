// Text as the system sees it: strings of two-byte code units (UTF-16), so a
// log line travels unchanged (tabs and spaces included) from a scenario thread
// to the window. Conversions exist only for diagnostics and tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

using String = std::u16string;

// Plain decimal, no leading zeros, '-' for negative numbers.
String IntToStr(std::int64_t value);

// Lossless both ways for well-formed text; ill-formed sequences become U+FFFD.
// Appends the UTF-8 bytes of code point `cp` (a scalar value) to `out`.
void AppendUtf8(std::string& out, char32_t cp);
std::string ToUtf8(std::u16string_view text);
String FromUtf8(std::string_view text);

// A thread's name as the views show it: without the tabs that indent its
// lines in the log ("\t\tC" gives "C"; only tabs, nothing).
String WithoutLeadingTabs(std::u16string_view name);

}  // namespace Platform
