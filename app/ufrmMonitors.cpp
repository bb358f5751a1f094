#include "app/ufrmMonitors.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/Application.h"
#include "app/uMonitorModel.h"
#include "observe/uObservation.h"

namespace ufrmMonitors {

namespace {
constexpr int kWidth = 560;
constexpr int kHeight = 643;
}  // namespace

TfrmMonitors::TfrmMonitors(QWidget* parent)
    : QWidget(parent, Qt::Window),
      tvMonitors(new QTreeView(this)),
      actCopy(new QAction(QStringLiteral("Copy"), this)),
      FModel(new uMonitorModel::TMonitorModel(this)) {
    setWindowTitle(QStringLiteral("Ravelin \u2014 Monitors"));
    setAccessibleName(windowTitle());
    setObjectName(QStringLiteral("frmMonitors"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    tvMonitors->setObjectName(QStringLiteral("tvMonitors"));
    tvMonitors->setAccessibleName(QStringLiteral("Monitors"));
    tvMonitors->setHeaderHidden(true);
    tvMonitors->setUniformRowHeights(true);  // a row's height is not measured on every refresh
    // Lines are never cut: the column is as wide as the longest line in sight,
    // and the view scrolls sideways.
    tvMonitors->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvMonitors->header()->setStretchLastSection(false);
    tvMonitors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMonitors->setModel(FModel);
    // A new run shows unfolded; one the user folds stays so.
    connect(FModel, &QAbstractItemModel::rowsInserted, tvMonitors, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid()) return;
        for (int row = first; row <= last; ++row) tvMonitors->expand(FModel->index(row, 0));
    });

    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    actCopy->setShortcutContext(Qt::WindowShortcut);
    connect(actCopy, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] { CopyAll(); }));
    addAction(actCopy);  // the shortcut, wherever the focus is in this window
    tvMonitors->addAction(actCopy);
    tvMonitors->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvMonitors);
    resize(kWidth, kHeight);

    FRefresh.setInterval(kRefreshMs);
    connect(&FRefresh, &QTimer::timeout, this, RavelinApp::TApplication::Guarded([this] { Refresh(); }));
}

TfrmMonitors::~TfrmMonitors() = default;

void TfrmMonitors::Refresh() { FModel->Show(uObservation::Snapshot()); }

void TfrmMonitors::CopyAll() {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    FModel->Show(snapshot);
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(uObservation::AsText(snapshot)));
}

void TfrmMonitors::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
    FRefresh.start();
}

void TfrmMonitors::hideEvent(QHideEvent* event) {
    FRefresh.stop();
    QWidget::hideEvent(event);
}

}  // namespace ufrmMonitors
