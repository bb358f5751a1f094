/*
 * Turns a call's kind into its name, and puts two such names into the message for a replay that
 * left its recording.
 */
#include "present/ReplayWords.h"

#include <iterator>

namespace uReplayWords {

using uObservation::TCall;

const char* CallName(TCall call) {
    constexpr const char* kNames[uObservation::kCallKinds] = {"Enter", "Exit",      "Wait",  "Reenter",
                                                              "Notify", "NotifyAll", "Pause", "Log"};
    // The kind is the index, so kNames must stand in TCall's order. A negative value becomes a
    // huge size_t and fails the same check as one too large.
    const auto kind = static_cast<std::size_t>(call);
    return kind < std::size(kNames) ? kNames[kind] : "a call of no known kind";
}

Platform::String CannotFollow(const uObservation::TDeparture& departure) {
    return u"Replay run " + Platform::IntToStr(departure.Run) + u" cannot follow its recording at " + departure.Thread +
           u"'s call " + Platform::IntToStr(departure.Call) + u": it recorded " +
           Platform::FromUtf8(CallName(departure.Recorded)) + u", the code makes " +
           Platform::FromUtf8(CallName(departure.Made)) + u". Its threads are ended.";
}

}  // namespace uReplayWords
