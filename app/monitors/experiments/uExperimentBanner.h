// TExperimentBanner: the bar across the monitors window that says an
// experiment's run has faulted, in the learner's words ("Run 4: Stalled: A
// waits for room (ring 1/1); ..."), on red, until the learner dismisses it or
// another fault replaces it. Hidden while there is nothing to say. Its words
// are its accessible description too. Main thread only.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

namespace uExperimentBanner {

class TExperimentBanner : public QFrame {
    Q_OBJECT

public:
    explicit TExperimentBanner(QWidget* parent = nullptr);

    QLabel* const lblFault;
    QToolButton* const btnDismiss;

    // Shows run `run`'s fault `line`.
    void ShowFault(int run, const QString& line);
    int Run() const noexcept { return FRun; }  // 0: none shown
    QString Text() const;

private:
    int FRun = 0;
};

}  // namespace uExperimentBanner
