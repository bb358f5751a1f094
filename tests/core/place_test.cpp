// Where each thread is in the scenario's code: a real Worker Thread run (one
// worker, one client) driven through the states a learner stops at (waiting
// for work, delivering a line, sleeping in a pause, blocked entering a held
// channel), each thread's recorded place compared with the line of the
// scenario's source that holds that call. The lines are found in the source
// text the program embeds (itself checked against the files on disk below),
// never typed in here. States are reached by serving log lines and holding
// the run clock, never by sleeping.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "monitor/uThreadObj.h"
#include "gate/Gate.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "platform/Thread.h"
#include "scenarios/ScenarioSources.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "threads/uRunClock.h"
#include "threads/uSteps.h"

namespace {

using uObservation::TPlace;
using uObservation::TState;
using uScenarioSources::TEmbeddedFile;

constexpr std::chrono::milliseconds kStateLimit = std::chrono::seconds(20);
constexpr std::string_view kWorkerThreadCpp = "scenarios/uWorkerThread.cpp";

const TEmbeddedFile& Embedded(std::string_view path) {
    for (const TEmbeddedFile& file : uScenarioSources::Files())
        if (file.Path == path) return file;
    throw std::runtime_error("not embedded: " + std::string(path));
}

// The number of the first line of `path` that contains `text`, at or after
// the first line that contains `after`; 0 when there is none.
std::uint32_t LineOf(std::string_view path, std::string_view text, std::string_view after = {}) {
    const std::string_view source = Embedded(path).Text;
    std::size_t from = after.empty() ? 0 : source.find(after);
    if (from == std::string_view::npos) return 0;
    const std::size_t at = source.find(text, from);
    if (at == std::string_view::npos) return 0;
    std::uint32_t line = 1;
    for (std::size_t i = 0; i < at; ++i) line += source[i] == '\n' ? 1 : 0;
    return line;
}

std::string Described(const TPlace& place) {
    return std::string(place.File) + ":" + std::to_string(place.Line);
}

// `place` is line `line` of the embedded file `path`, as the compiler named it.
testing::AssertionResult IsAt(const TPlace& place, std::string_view path, std::uint32_t line) {
    if (line == 0) return testing::AssertionFailure() << "the expected line is not in " << path;
    const TEmbeddedFile* file = uScenarioSources::FileOf(place.File);
    if (file == nullptr || file->Path != path || place.Line != line)
        return testing::AssertionFailure() << "at " << Described(place) << ", expected " << path << ":" << line;
    return testing::AssertionSuccess();
}

// Time held for as long as it lives; resumed on every way out.
class TPausedTime {
public:
    TPausedTime() { uRunClock::TRunClock::Process().Pause(); }
    ~TPausedTime() { Resume(); }
    void Resume() { uRunClock::TRunClock::Process().Resume(); }
};

class place : public RavelinTest::TThreadTest {
protected:
    // Serves log lines until the run at `index` has its threads in `states`;
    // returns the threads as last read.
    static std::vector<uObservation::TThreadView> ServeUntilStates(std::size_t index, const std::vector<TState>& states) {
        std::vector<uObservation::TThreadView> threads;
        const bool reached = RavelinTest::ServeUntil(
            [&] {
                const uObservation::TSnapshot snapshot = uObservation::Snapshot();
                threads = snapshot.Runs.at(index).Threads;
                if (threads.size() != states.size()) return false;
                for (std::size_t t = 0; t < states.size(); ++t)
                    if (threads[t].State != states[t]) return false;
                return true;
            },
            kStateLimit);
        if (!reached) {
            std::string shown;
            for (const auto& thread : threads)
                shown += "\n    " + Platform::ToUtf8(uSnapshotText::ThreadLine(thread)) + " at " + Described(thread.Place);
            ADD_FAILURE() << "the run shows:" << shown;
        }
        return threads;
    }
};

TEST_F(place, EachThreadIsRecordedAtTheCallOfTheScenarioThatHoldsIt) {
    const std::uint32_t waitForWork = LineOf(kWorkerThreadCpp, "while (FiCount <= 0) Wait();");
    const std::uint32_t deliverRequest = LineOf(kWorkerThreadCpp, "OutputLog(u\" requests \"");
    const std::uint32_t clientPause = LineOf(kWorkerThreadCpp, "Pause(kClientPauseMs);");
    const std::uint32_t executePause = LineOf(kWorkerThreadCpp, "thread.Pause(kExecutePauseMs);");
    const std::uint32_t putBracket = LineOf(kWorkerThreadCpp, "TSyncScope bracket(*this);", "TChannel::putRequest");
    const std::uint32_t takeBracket = LineOf(kWorkerThreadCpp, "TSyncScope bracket(*this);", "TChannel::takeRequest");
    ASSERT_NE(putBracket, takeBracket);

    RavelinTest::TLogRecorder log;  // lines are delivered only while the test serves them
    const std::size_t index = uObservation::Snapshot().Runs.size();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    {
        uObservation::TRunScope run(u"Places");
        channel = uWorkerThread::TChannel::Create(1);
        Platform::TThread::Create<uWorkerThread::TClientThread>(u"A", channel);
    }
    enum { kWorker, kClient };

    // Nothing served: the worker waits for work, the client for its first line to go in.
    std::vector<uObservation::TThreadView> threads;
    ASSERT_TRUE(RavelinTest::Eventually([&] {
        threads = uObservation::Snapshot().Runs.at(index).Threads;
        return threads.size() == 2 && threads[kWorker].State == TState::Waiting &&
               threads[kClient].State == TState::Delivering;
    }));
    EXPECT_TRUE(IsAt(threads[kWorker].Place, kWorkerThreadCpp, waitForWork));
    EXPECT_TRUE(IsAt(threads[kClient].Place, kWorkerThreadCpp, deliverRequest));

    // Time held: the client, its line taken, holds before its next call, at
    // the bracket of putRequest; the worker still waits.
    TPausedTime paused;
    ServeUntilStates(index, {TState::Waiting, TState::Running});
    // Running, but it may not yet have reached the gate (where it shows at
    // the call it holds before): once nothing moves there, it has.
    ASSERT_TRUE(RavelinTest::ServeUntil([] { return uObservation::TGate::Process().Quiet(); }));
    threads = uObservation::Snapshot().Runs.at(index).Threads;
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_TRUE(IsAt(threads[kClient].Place, kWorkerThreadCpp, putBracket));
    EXPECT_TRUE(IsAt(threads[kWorker].Place, kWorkerThreadCpp, waitForWork));

    // A step over: each goes on to its next pause and stays there.
    uSteps::StepOver();
    threads = ServeUntilStates(index, {TState::Sleeping, TState::Sleeping});
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_TRUE(IsAt(threads[kWorker].Place, kWorkerThreadCpp, executePause));
    EXPECT_TRUE(IsAt(threads[kClient].Place, kWorkerThreadCpp, clientPause));

    {
        // The channel held here: out of their pauses, both block entering it,
        // each at the bracket of the method it called.
        uThreadObj::TSyncScope holding(*channel);
        paused.Resume();
        threads = ServeUntilStates(index, {TState::Entering, TState::Entering});
        ASSERT_EQ(threads.size(), 2u);
        EXPECT_TRUE(IsAt(threads[kWorker].Place, kWorkerThreadCpp, takeBracket));
        EXPECT_TRUE(IsAt(threads[kClient].Place, kWorkerThreadCpp, putBracket));
    }

    // Let go: the run goes to its end, the worker parks where it began.
    ASSERT_TRUE(RavelinTest::ServeUntil(
        [&] {
            threads = uObservation::Snapshot().Runs.at(index).Threads;
            return threads.size() == 2 && threads[kClient].State == TState::Ended &&
                   threads[kWorker].State == TState::Waiting;
        },
        kStateLimit));
    EXPECT_TRUE(IsAt(threads[kWorker].Place, kWorkerThreadCpp, waitForWork));
    EXPECT_EQ(log.Count(), 40u);
}

// A run names its pattern's source file by where its start operation is.
TEST_F(place, ARunNamesTheSourceFileOfItsStart) {
    RavelinTest::TLogRecorder log;
    const std::size_t index = uObservation::Snapshot().Runs.size();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    const TEmbeddedFile* file = uScenarioSources::FileOf(uObservation::Snapshot().Runs.at(index).SourceFile);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Path, kWorkerThreadCpp);
    ASSERT_TRUE(RavelinTest::ServeLines(log, 120));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text the program shows is the text it was built from: every file of
// scenarios/ on disk is embedded, byte for byte, and nothing else is.
TEST(scenario_sources, TheEmbeddedFilesAreTheScenariosFilesByteForByte) {
    std::set<std::string> onDisk;
    const std::string folder = std::string(RAVELIN_SOURCE_DIR) + "/scenarios";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.ends_with(".cpp") || name.ends_with(".h")) onDisk.insert("scenarios/" + name);
    }
    closedir(dir);

    std::set<std::string> embedded;
    for (const TEmbeddedFile& file : uScenarioSources::Files()) {
        embedded.insert(std::string(file.Path));
        const std::string disk = FileText(std::string(RAVELIN_SOURCE_DIR) + "/" + std::string(file.Path));
        EXPECT_TRUE(file.Text == disk) << file.Path << " differs from the file on disk";
    }
    EXPECT_EQ(embedded, onDisk);
}

// The compiler's path for an embedded file, as it may be given: absolute,
// relative, or exactly the file's path; a file that merely ends the same way
// is another file.
TEST(scenario_sources, APlaceNamesAnEmbeddedFileByItsPath) {
    struct TCase {
        std::string_view compilerPath;
        const char* expected;  // nullptr: none
    };
    const TCase cases[] = {
        {"/home/me/ravelin/scenarios/uWorkerThread.cpp", "scenarios/uWorkerThread.cpp"},
        {"../scenarios/uGuardedSuspension.h", "scenarios/uGuardedSuspension.h"},
        {"scenarios/uWorkerThread.h", "scenarios/uWorkerThread.h"},
        {"/src/myscenarios/uWorkerThread.cpp", nullptr},
        {"/src/tests/core/place_test.cpp", nullptr},
        {"", nullptr},
    };
    for (const TCase& c : cases) {
        const TEmbeddedFile* file = uScenarioSources::FileOf(c.compilerPath);
        if (c.expected == nullptr)
            EXPECT_EQ(file, nullptr) << c.compilerPath;
        else
            EXPECT_TRUE(file != nullptr && file->Path == c.expected) << c.compilerPath;
    }
}

}  // namespace
