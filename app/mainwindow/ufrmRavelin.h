// TfrmRavelin: the program's only window, "Ravelin". A log memo fills it
// except for a 44-pixel band at the bottom, where two buttons start runs:
// "GuardedSuspension" and "WorkerThread". Layout numbers are logical pixels
// (pixels at 96 dpi, scaled with the screen's scale factor); the buttons keep
// their left positions and stay 7 pixels above the bottom edge when the window
// is resized, and the memo takes the rest. The window opens centred in the
// screen's work area, cut to fit it where it is smaller (WindowPlacement.h).
//
// Screen readers (Qt's accessibility, AT-SPI on Linux) find a window, the
// memo named "Log" and the two buttons named by their captions, each with a
// short description; the memo's accessible text is its text, and every
// appended line is announced as inserted text. Nothing of it shows on screen.
//
// The window is the log sink (uThreadBase::SetLogSink) from construction to
// destruction: every delivered line is appended to memoLog by LogLine, on the
// main thread. Construct and use it on the main thread only, one at a time.
//
// Each click handler starts a run and returns at once; runs overlap freely.
// What a handler raises (a thread that cannot be created) goes to the
// application's error box, and whatever the handler started before that stays.
//
// F12 (wherever the focus is in the window) and "Show monitors", the last
// entry of the memo's context menu, open the live view of the monitors
// (ufrmMonitors), a window of its own that this one creates on first use and
// deletes with itself. Nothing else in the window changes with it. F8 pauses
// and resumes every run, F10 steps and F11 steps one call of the thread
// selected in the monitors window (uTimeControls::TTimeControls), wherever
// the focus is. F1, here and in the monitors window, opens the guide
// (ufrmGuide), also made on first use and deleted with this window. The keys
// are those the key table (present/Keys.h) gives the main window.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/Strings.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"

class QPlainTextEdit;
class QPushButton;

namespace ufrmMonitors {
class TfrmMonitors;
}
namespace ufrmGuide {
class TfrmGuide;
}

namespace ufrmRavelin {

using Platform::String;

class TfrmRavelin : public QWidget {
    Q_OBJECT

public:
    explicit TfrmRavelin(QWidget* parent = nullptr);
    ~TfrmRavelin() override;

    // The controls, in tab order; owned by the window.
    QPushButton* const btnGuardedSuspension;
    QPlainTextEdit* const memoLog;
    QPushButton* const btnWorkerThread;

    // Appends `line` as the memo's new last line. With the text empty or
    // ending in a line break, `line` and a line break go at the very end;
    // after a last line the user typed, a line break and then `line`. The
    // insertion replaces the selection collapsed to that point, so the caret
    // ends after the new line; any selection the user had is lost.
    // The memo scrolls to it when the event loop next runs, before it paints:
    // the new line and the caret then lie whole inside the view, however the
    // user had scrolled it. A burst of lines appended in one pass of the loop
    // costs one insertion each, and one scroll and one repaint in all.
    void LogLine(const String& line);

    // Test seam: when set, each click handler calls it first, so a test can
    // make a handler raise as a failed thread creation would. Unset in the program.
    std::function<void()> BeforeStart;

    // Shows the live view of the monitors (made on first use, beside this
    // window) and brings it to the front.
    void ShowMonitors();
    // The live view, or nullptr until it is first shown.
    ufrmMonitors::TfrmMonitors* Monitors() const noexcept { return FMonitors.get(); }

    // Shows the guide (made on first use) and brings it to the front.
    void ShowGuide();
    // The guide, or nullptr until it is first shown.
    ufrmGuide::TfrmGuide* Guide() const noexcept { return FGuide.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();  // the anchors: memo above the band, buttons 7 px above the bottom
    void btnGuardedSuspensionClick();
    void btnWorkerThreadClick();
    void memoLogContextMenu(const QPoint& at);

    void FollowEnd();  // scrolls the view to the end: the last lines and the caret whole in view

    // A FollowEnd is queued and has not run yet, and the number of the first
    // block that LogLine changed since it was queued. Main thread only.
    bool FFollowPending = false;
    int FFirstChangedBlock = 0;

    // The latest run's shared object; each click replaces it. Main thread only.
    std::shared_ptr<uGuardedSuspension::TRequestQueue> FRequestQueue;
    std::shared_ptr<uWorkerThread::TChannel> FChannel;

    std::unique_ptr<ufrmMonitors::TfrmMonitors> FMonitors;
    std::unique_ptr<ufrmGuide::TfrmGuide> FGuide;
};

// The application's main window, set by the program entry when it creates it.
extern TfrmRavelin* frmRavelin;

}  // namespace ufrmRavelin
