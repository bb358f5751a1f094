// Internal consistency checks. A failed check raises EAssertionFailed whose
// message is the given text followed by " (<source file>, line <n>)", naming
// the file of the caller, e.g. "Assertion failure (uThreadObj.cpp, line 42)".
#pragma once

#include <source_location>
#include <string_view>

#include "platform/Exceptions.h"

namespace Platform {

[[noreturn]] void AssertionFailed(std::u16string_view message, const std::source_location& where);

// The message is a view, so a check that holds builds no string (the monitor
// checks on every exit).
inline void Assert(bool condition, std::u16string_view message,
                   const std::source_location& where = std::source_location::current()) {
    if (!condition) AssertionFailed(message, where);
}

}  // namespace Platform
