// Internal consistency checks. A failed check raises EAssertionFailed whose
// message is the given text followed by " (<source file>, line <n>)", naming
// the file of the caller, e.g. "Assertion failure (uThreadObj.cpp, line 42)".
#pragma once

#include <source_location>
#include <string_view>

#include "platform/Exceptions.h"

namespace Platform {

[[noreturn]] void AssertionFailed(std::u16string_view message, const std::source_location& where);

// A check that holds builds nothing, not even the message's view (the
// monitor checks on every exit): the message is only measured once it fails.
inline void Assert(bool condition, const char16_t* message,
                   const std::source_location& where = std::source_location::current()) {
    if (!condition) AssertionFailed(message, where);
}

}  // namespace Platform
