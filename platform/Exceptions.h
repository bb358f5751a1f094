// The system's failures. Every one carries its message as system text
// (Message) and, for std::exception users, as UTF-8 (what()).
//
//   Exception          base of all of them
//   EOSError           an operating-system call failed; message is the system's error text
//   EThread            an operating-system thread could not be created
//   EAssertionFailed   an internal consistency check failed (see Assert.h)
//   EListError         a list or queue operation on a missing entry (e.g. Dequeue on empty)
//   EInvalidCast       a checked conversion met an object of another class (see Cast.h)
#pragma once

#include <exception>
#include <string>

#include "platform/Strings.h"

namespace Platform {

class Exception : public std::exception {
public:
    explicit Exception(String message);
    const String& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    String FMessage;
    std::string FUtf8;
};

class EOSError : public Exception {
public:
    // `errorCode` is an errno value; the message is its system text.
    explicit EOSError(int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

class EThread : public Exception {
public:
    using Exception::Exception;
};

class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    EInvalidCast();
};

// The system's text for an errno value, e.g. "Resource temporarily unavailable".
String SysErrorMessage(int errorCode);

}  // namespace Platform
