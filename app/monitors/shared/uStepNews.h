// TStepNews: the gate's news (gate/Gate.h) on the main thread. The gate
// calls back from whichever thread made a step, under its own lock, where
// nothing may be done but give a signal; this object installs both callbacks
// and turns each into a queued call to itself, at most one of each kind on
// its way at a time (a chain of steps is one delivery), so the main thread
// is never flooded:
//  - Told: steps were told since the last delivery (read them with
//    TGate::StepsAfter);
//  - Reached: a replay held at its "replay to here" step; time is paused
//    (TTimeControls::Pause, so every control shows it) before it is emitted.
//
// One object installs the gate's callbacks at a time (they are the process's
// one pair), for its lifetime: the destructor clears them, and once
// SetOnStep has returned the gate calls nothing of it any more; a call
// already queued to it is dropped with it by Qt. Instance() is the program's,
// made on first use on the main thread and never destroyed; the monitors
// window makes it. Main thread only, but for the gate's callbacks.
#pragma once

#include <QObject>

#include <atomic>

#include "app/shell/QueuedCalls.h"

namespace uStepNews {

class TStepNews : public QObject {
    Q_OBJECT

public:
    static TStepNews& Instance();

    TStepNews();
    ~TStepNews() override;
    TStepNews(const TStepNews&) = delete;
    TStepNews& operator=(const TStepNews&) = delete;

signals:
    void Told();
    void Reached();

private:
    void DeliverTold();
    void DeliverReached();

    // A delivery of its kind is queued and has not begun: the gate's threads
    // set them, the main thread clears them as a delivery begins, before it
    // reads what the gate has, so news told meanwhile queues another.
    std::atomic<bool> FToldQueued{false};
    std::atomic<bool> FReachedQueued{false};
    RavelinApp::TQueuedCalls FCalls;  // the deliveries, on this object's thread; dropped with it
};

}  // namespace uStepNews
