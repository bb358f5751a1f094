// A fault told by its cause: for every broken variant of every pattern and
// each configuration the search makes fault, the explanation names the line
// of the call that caused it, which is the variant's own differing line in
// the method where it went wrong: the take or put that notified nobody, the
// Notify that woke the wrong thread, the `if` that did not look again. The
// lines are read from the embedded sources the program was built from, so a
// moved line or a variant that names another call fails here.
//
// The configurations are those where the method is forced: with one client a
// put's Notify can only wake a worker, with one worker a take's only a
// client, and so on (worked out per row). Guarded Suspension's Notify in
// place of NotifyAll never faults (only servers wait, and each put leaves a
// request for the one it wakes): it has no row. Bounded Buffer's one
// condition differs in a declaration, which no call is: its cause is the
// Notify on that condition that woke a thread of the same side, the call
// named in its row.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "experiments/Search.h"
#include "experiments/ServingWait.h"
#include "present/ExperimentWords.h"
#include "platform/Synchronize.h"
#include "present/uCodeMarks.h"

namespace {

using namespace uExperiments;

class fault_cause : public ::testing::Test {
protected:
    void SetUp() override { Platform::SetWakeMainThread(&WakeWaiters); }
    void TearDown() override { Platform::SetWakeMainThread(nullptr); }
};

std::string_view SourceOf(TPattern pattern) {
    const char* path = pattern == TPattern::WorkerThread        ? "experiments/uWorkerThreadVariants.cpp"
                       : pattern == TPattern::GuardedSuspension ? "experiments/uGuardedSuspensionVariants.cpp"
                                                                : "experiments/uBoundedBufferVariants.cpp";
    const auto* file = uCodeMarks::FileOf(path);
    return file == nullptr ? std::string_view{} : file->Text;
}

// The variant's differing line inside its method `method`, or, given `call`,
// the first line of that method that makes it (0: none).
std::uint32_t DiffersIn(TPattern pattern, TVariant variant, std::string_view method, const char* call = nullptr) {
    const std::string_view text = SourceOf(pattern);
    const uExperimentWords::TVariantLines lines = uExperimentWords::VariantLines(text, pattern, variant);
    std::string_view rest = text;
    std::uint32_t number = 0, methodLine = 0;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (++number <= lines.Class) continue;
        if (methodLine == 0 && line.find(std::string(method) + "(") != std::string_view::npos) methodLine = number;
        if (methodLine != 0 && call != nullptr) {
            if (line.find(call) != std::string_view::npos) return number;
            continue;
        }
        if (methodLine != 0 && std::find(lines.Differs.begin(), lines.Differs.end(), number) != lines.Differs.end())
            return number;
    }
    return 0;
}

TConfig Worker(TVariant variant, std::int32_t clients, std::int32_t requests, std::int32_t workers, std::int32_t ring) {
    return TConfig{TPattern::WorkerThread, variant, clients, requests, workers, ring, 0, 0};
}
TConfig Guarded(TVariant variant, std::int32_t clients, std::int32_t requests, std::int32_t servers) {
    return TConfig{TPattern::GuardedSuspension, variant, clients, requests, servers, 1, 0, 0};
}

TConfig Buffer(TVariant variant, std::int32_t producers, std::int32_t consumers, std::int32_t ring, std::int32_t requests) {
    return TConfig{TPattern::BoundedBuffer, variant, producers, requests, consumers, ring, 0, 0};
}

TEST_F(fault_cause, EachFaultNamesTheVariantsOwnLineWhereItWentWrong) {
    struct TCase {
        const char* Why;
        TConfig Config;
        TFaultKind Kind;
        const char* Method;  // the differing line named is this method's
        const char* Call = nullptr;  // set: the line named is this call of the method's (no call differs)
    } const cases[] = {
        {"one client: only a take's Notify can wake a worker in place of it", Worker(TVariant::NotifyOne, 1, 3, 2, 1),
         TFaultKind::Stalled, "takeRequest"},
        {"one worker: only a put's Notify can wake a client in place of it", Worker(TVariant::NotifyOne, 2, 2, 1, 1),
         TFaultKind::Stalled, "putRequest"},
        {"two workers woken for one request", Worker(TVariant::IfNotWhile, 1, 3, 2, 1), TFaultKind::TakenFromEmpty,
         "takeRequest"},
        {"two clients woken for one slot", Worker(TVariant::IfNotWhile, 2, 2, 1, 1), TFaultKind::PutIntoFull, "putRequest"},
        {"the take that notified nobody, one worker", Worker(TVariant::NoNotifyAfterTake, 1, 3, 1, 1), TFaultKind::Stalled,
         "takeRequest"},
        {"the take that notified nobody, two of each", Worker(TVariant::NoNotifyAfterTake, 2, 2, 2, 1),
         TFaultKind::Stalled, "takeRequest"},
        {"two servers woken for one request", Guarded(TVariant::IfNotWhile, 1, 2, 2), TFaultKind::TakenFromEmpty,
         "getRequest"},
        {"the put that notified nobody, one server", Guarded(TVariant::NoNotifyAfterPut, 1, 2, 1), TFaultKind::Stalled,
         "putRequest"},
        {"the put that notified nobody, two of each", Guarded(TVariant::NoNotifyAfterPut, 2, 2, 2), TFaultKind::Stalled,
         "putRequest"},
        {"one producer: only a take's Notify can wake a consumer in place of it", Buffer(TVariant::OneCondition, 1, 2, 1, 3),
         TFaultKind::Stalled, "take", "FChanged.Notify()"},
        {"one consumer: only a put's Notify can wake a producer in place of it", Buffer(TVariant::OneCondition, 2, 1, 1, 2),
         TFaultKind::Stalled, "put", "FChanged.Notify()"},
        {"two consumers woken for one request", Buffer(TVariant::IfNotWhile, 1, 2, 1, 3), TFaultKind::TakenFromEmpty, "take"},
        {"two producers woken for one slot", Buffer(TVariant::IfNotWhile, 2, 1, 1, 2), TFaultKind::PutIntoFull, "put"},
        {"the put that notified the wrong condition, one of each", Buffer(TVariant::NotifyWrongCondition, 1, 1, 1, 1),
         TFaultKind::Stalled, "put"},
        {"the put that notified the wrong condition, two of each", Buffer(TVariant::NotifyWrongCondition, 2, 2, 1, 2),
         TFaultKind::Stalled, "put"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::uint32_t expected = DiffersIn(c.Config.Pattern, c.Config.Variant, c.Method, c.Call);
        ASSERT_NE(expected, 0u);
        for (const std::uint64_t seed : {3u, 11u, 29u}) {
            SCOPED_TRACE(seed);
            const TSearchResult found = Search({c.Config, seed, 2000, u" (test)"});
            ASSERT_TRUE(found.Found);
            EXPECT_EQ(found.Fault.Kind, c.Kind) << found.Fault.Line;
            EXPECT_EQ(found.Fault.Cause, expected) << found.Fault.Line;
            EXPECT_NE(found.Fault.Line.find("line " + std::to_string(expected)), std::string::npos) << found.Fault.Line;
        }
    }
}

}  // namespace
