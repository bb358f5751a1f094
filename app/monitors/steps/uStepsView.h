// TStepsView: the monitors window's list of steps, newest last, for reading
// back what each step did (uStepsModel.h words each one). It follows the
// newest step while the learner has not scrolled up or chosen an older one.
//
// "Replay to here" (actReplayToHere: in the list's context menu, on its key
// from the key table while the list has the focus, and on a double click)
// asks for a replay of the chosen step's run that holds just after that step:
// ReplayRequested(step). The window does the replaying. Main thread only.
#pragma once

#include <QWidget>

#include "gate/Gate.h"

class QAction;
class QLabel;
class QListView;

namespace uStepsModel {
class TStepsModel;
}

namespace uStepsView {

class TStepsView : public QWidget {
    Q_OBJECT

public:
    explicit TStepsView(QWidget* parent = nullptr);
    ~TStepsView() override;

    QLabel* const lblSteps;  // "Steps", and how many are listed
    QListView* const lvSteps;
    QAction* const actReplayToHere;

    uStepsModel::TStepsModel& Model() const noexcept { return *FModel; }

    // Lists the steps the gate has told since the newest listed.
    void ReadNew();

signals:
    void ReplayRequested(const uObservation::TStep& step);

private:
    void RequestReplay(int row);
    void ShowCount();

    uStepsModel::TStepsModel* const FModel;
};

}  // namespace uStepsView
