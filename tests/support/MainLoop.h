// Test stand-ins for the window's side of log delivery: a sink that records
// every delivered line, and a loop that serves pending deliveries on the test's
// main thread (the thread that runs the tests) until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Event.h"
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
// `limit` passes; returns done(). Serves in short bounded slices (see
// Platform::CheckSynchronize(budget)), as the window's loop does, so a flood
// of lines is served over many slices. The limit only turns a hang into a failure.
bool ServeUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// Serves until `recorder` holds at least `count` lines.
bool ServeLines(const TLogRecorder& recorder, std::size_t count,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// A thread class T whose object sets `ended` as its destruction begins: for a
// self-freeing thread, the sign that its body is over and the object is going.
// (T's own members, e.g. a shared queue, are released just after.) Start it
// with TThread::Create<TEndWatched<T>>(ended, T's arguments...). The event is
// shared so that it outlives a test that gave up waiting for it.
template <class T>
class TEndWatched : public T {
protected:
    template <class... Args>
    explicit TEndWatched(std::shared_ptr<Platform::TSimpleEvent> ended, Args&&... args)
        : T(std::forward<Args>(args)...), FEnded(std::move(ended)) {}
    ~TEndWatched() override { FEnded->SetEvent(); }

private:
    const std::shared_ptr<Platform::TSimpleEvent> FEnded;
};

}  // namespace RavelinTest
