/*
 * Builds a red bar that starts hidden, and shows it with a run's fault put into words by
 * BannerText(). ShowFault() gives the same words to the label and to the frame's accessible
 * description; the Dismiss button hides the bar and puts the idle description back.
 */
#include "app/monitors/experiments/uExperimentBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "present/ExperimentWords.h"

namespace uExperimentBanner {

namespace {
// Its description while it is hidden.
const QString kNone = QStringLiteral("Says when an experiment's run faults, and how; hidden until one does");
}  // namespace

TExperimentBanner::TExperimentBanner(QWidget* parent)
    : QFrame(parent), lblFault(new QLabel(this)), btnDismiss(new QToolButton(this)) {
    // The style sheet below selects the frame by this name, so the red stays on this bar and off
    // other frames. Change the name in both places together.
    setObjectName(QStringLiteral("frmFault"));
    setAccessibleName(QStringLiteral("Fault"));
    setAccessibleDescription(kNone);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#frmFault { background: #b3261e; } #frmFault QLabel { color: white; } "
                                 "#frmFault QToolButton { color: white; border: 1px solid #f2b8b5; padding: 2px 8px; }"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lblFault->setObjectName(QStringLiteral("lblFault"));
    lblFault->setAccessibleName(QStringLiteral("Fault"));
    lblFault->setTextFormat(Qt::PlainText);
    lblFault->setWordWrap(true);
    lblFault->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lblFault->font();
    bold.setBold(true);
    lblFault->setFont(bold);
    btnDismiss->setObjectName(QStringLiteral("btnDismiss"));
    btnDismiss->setText(QStringLiteral("Dismiss"));
    btnDismiss->setAccessibleDescription(QStringLiteral("Hides this fault; the run's line in the tree keeps it"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(lblFault, 1);
    // The label's stretch of 1 takes the spare width, and the top alignment keeps the button
    // beside the first line when a long fault wraps over several.
    layout->addWidget(btnDismiss, 0, Qt::AlignTop);
    connect(btnDismiss, &QToolButton::clicked, this, [this] {
        hide();
        setAccessibleDescription(kNone);
    });
    hide();
}

void TExperimentBanner::ShowFault(int run, const QString& line) {
    FRun = run;
    const QString text = QString::fromStdU16String(uExperimentWords::BannerText(run, line.toStdString()));
    lblFault->setText(text);
    setAccessibleDescription(text);
    show();
}

QString TExperimentBanner::Text() const { return lblFault->text(); }

}  // namespace uExperimentBanner
