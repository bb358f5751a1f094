// Test stand-ins for the window's side of log delivery: a sink that records
// every delivered line, and a loop that serves pending deliveries on the test's
// main thread (the thread that runs the tests) until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/Strings.h"

namespace RavelinTest {

using Platform::String;

// Registers itself as the log sink for its lifetime (main thread only).
class TLogRecorder {
public:
    TLogRecorder();
    ~TLogRecorder();
    TLogRecorder(const TLogRecorder&) = delete;
    TLogRecorder& operator=(const TLogRecorder&) = delete;

    const std::vector<String>& Lines() const noexcept { return FLines; }
    std::size_t Count() const noexcept { return FLines.size(); }

    // Called with each line before it is recorded; may raise to test the
    // sender's side of a failed append.
    std::function<void(const String&)> BeforeRecord;

private:
    std::vector<String> FLines;
};

// Serves deliveries on the calling (main) thread until `done()` holds or
// `limit` passes; returns done(). The limit only turns a hang into a failure.
bool ServeUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// Serves until `recorder` holds at least `count` lines.
bool ServeLines(const TLogRecorder& recorder, std::size_t count,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace RavelinTest
