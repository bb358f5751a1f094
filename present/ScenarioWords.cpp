/*
 * Builds the run descriptions from the scenarios' constants: NumberWord puts the small counts into
 * words, while the number of log lines is written in digits. The descriptions are appended piece
 * by piece, so each fixed text must keep its own blanks around a number.
 */
#include "present/ScenarioWords.h"

#include "scenarios/Patterns.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"

namespace uScenarioWords {

String NumberWord(std::int64_t n) {
    static const char16_t* const kUnits[] = {u"zero",    u"one",     u"two",       u"three",    u"four",
                                             u"five",    u"six",     u"seven",     u"eight",    u"nine",
                                             u"ten",     u"eleven",  u"twelve",    u"thirteen", u"fourteen",
                                             u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen",
                                             u"twenty"};
    static const char16_t* const kTens[] = {u"thirty", u"forty", u"fifty", u"sixty", u"seventy", u"eighty", u"ninety"};
    // The value is the index: kUnits has 21 entries, for 0 to 20.
    if (n >= 0 && n <= 20) return kUnits[n];
    // Twenty is already answered above, so kTens starts at thirty: 30 gives index 0 and 90 gives
    // 6. A value such as 25, or a negative one, falls through to digits.
    if (n >= 30 && n <= 90 && n % 10 == 0) return kTens[n / 10 - 3];
    return Platform::IntToStr(n);
}

String GuardedSuspensionDescription() {
    using namespace uGuardedSuspension;
    String text = u"Starts a " + uPatterns::KindOf(uPatterns::TPattern::GuardedSuspension) + u" run: client A passes ";
    text += NumberWord(kRequests);
    text += u" requests to server B through a queue, and B waits while the queue is empty. The run adds ";
    text += Platform::IntToStr(2 * kRequests);  // a request line and a handling line each
    text += u" lines to the log.";
    return text;
}

String WorkerThreadDescription() {
    using namespace uWorkerThread;
    String text = u"Starts a " + uPatterns::KindOf(uPatterns::TPattern::WorkerThread) + u" run: clients A, B and C pass ";
    text += NumberWord(kRequestsPerClient);
    text += u" requests each through a channel of ";
    text += NumberWord(TChannel::kCapacity);
    text += u" slots to a pool of ";
    text += NumberWord(kPoolSize);
    text += u" worker threads. The run adds ";
    // The requests are per client, hence the extra factor: 3 clients with 5 requests each would
    // give 2 * 3 * 5 = 30 lines.
    text += Platform::IntToStr(2 * kClients * kRequestsPerClient);  // a request line and an execution line each
    text += u" lines to the log.";
    return text;
}

}  // namespace uScenarioWords
