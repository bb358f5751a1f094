#include "platform/Exceptions.h"

#include <cstring>
#include <utility>

namespace Platform {

Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

EOSError::EOSError(int errorCode) : Exception(SysErrorMessage(errorCode)), FErrorCode(errorCode) {}

EInvalidCast::EInvalidCast() : Exception(u"Invalid class typecast") {}

String SysErrorMessage(int errorCode) {
    char buffer[256];
    // GNU strerror_r: returns a pointer to the text, which may or may not be `buffer`.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    return FromUtf8(text);
}

}  // namespace Platform
