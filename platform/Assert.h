// Internal consistency checks. A failed check raises EAssertionFailed whose
// message is the given text followed by " (<source file>, line <n>)", naming
// the file of the caller, e.g. "Assertion failure (uThreadObj.cpp, line 42)".
#pragma once

#include <source_location>

#include "platform/Exceptions.h"

namespace Platform {

[[noreturn]] void AssertionFailed(const String& message, const std::source_location& where);

inline void Assert(bool condition, const String& message,
                   const std::source_location& where = std::source_location::current()) {
    if (!condition) AssertionFailed(message, where);
}

}  // namespace Platform
