/*
 * Turns a failed check's message and call site into a thrown EAssertionFailed.
 */
#include "platform/Assert.h"

#include <string_view>

namespace Platform {

void AssertionFailed(std::u16string_view message, const std::source_location& where) {
    std::string_view file = where.file_name();
    // A path such as src/a/B.cpp shrinks to B.cpp; one without a slash stays whole.
    if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    throw EAssertionFailed(String(message) + u" (" + FromUtf8(file) + u", line " + IntToStr(where.line()) + u")");
}

}  // namespace Platform
