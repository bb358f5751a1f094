#include "app/ufrmMonitors.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/Application.h"
#include "app/WindowRole.h"
#include "app/uMonitorModel.h"
#include "app/uTimelineView.h"
#include "observe/SnapshotText.h"
#include "observe/Trace.h"
#include "platform/Exceptions.h"

namespace ufrmMonitors {

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 760;
constexpr int kTreeHeight = 300;  // of the splitter's height at first
constexpr int kTextMargin = 3;  // between a row's left edge and its text

// Draws a row's line as plain text on the selection's colours, if selected:
// a third of what the style's full item drawing costs, ten times a second.
class TLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) painter->fillRect(option.rect, option.palette.highlight());
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
    }
};

// A tree view that repaints only the rows that changed and are in sight.
// (Qt's repaints the whole viewport for every change of more than one row,
// here ten times a second, wherever those rows are.)
class TMonitorTree final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&) override {
        // The rows share a parent and follow one another: their rectangles span the range.
        const QRect changed = visualRect(topLeft).united(visualRect(bottomRight));
        const QRect seen = viewport()->rect();
        if (changed.intersects(seen)) viewport()->update(QRect(seen.left(), changed.top(), seen.width(), changed.height()));
    }
};

}  // namespace

TfrmMonitors::TfrmMonitors(QWidget* parent)
    : QWidget(parent, Qt::Window),
      tvMonitors(new TMonitorTree(this)),
      actCopy(new QAction(QStringLiteral("Copy"), this)),
      Timeline(new uTimelineView::TTimelineView(this)),
      actSaveTrace(new QAction(QStringLiteral("Save trace\u2026"), this)),
      Splitter(new QSplitter(Qt::Vertical, this)),
      FModel(new uMonitorModel::TMonitorModel(this)) {
    setWindowTitle(QStringLiteral("Ravelin \u2014 Monitors"));
    // What a screen reader says: a window named by its title, a tree whose
    // every row reads as its line ("Worker-3, waiting, executed 7").
    RavelinApp::UseWindowRole(staticMetaObject);
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral(
        "Every run started so far, live: its shared object with its requests, who holds its monitor, "
        "who waits in it and who is entering it, and each of its threads with what it is doing."));
    setObjectName(QStringLiteral("frmMonitors"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    tvMonitors->setObjectName(QStringLiteral("tvMonitors"));
    tvMonitors->setAccessibleName(QStringLiteral("Monitors"));
    tvMonitors->setAccessibleDescription(QStringLiteral(
        "One line per run; under a run that goes on, a line for its shared object and one for each of its threads. "
        "Refreshed ten times a second."));
    tvMonitors->horizontalScrollBar()->setAccessibleName(QStringLiteral("Monitors, horizontal"));
    tvMonitors->verticalScrollBar()->setAccessibleName(QStringLiteral("Monitors, vertical"));
    tvMonitors->setHeaderHidden(true);
    tvMonitors->setUniformRowHeights(true);  // a row's height is not measured on every refresh
    tvMonitors->header()->setStretchLastSection(false);  // FitColumn sizes it

    tvMonitors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMonitors->setModel(FModel);
    tvMonitors->setItemDelegate(new TLineDelegate(tvMonitors));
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

    actSaveTrace->setObjectName(QStringLiteral("actSaveTrace"));
    actSaveTrace->setShortcut(QKeySequence::Save);
    actSaveTrace->setShortcutContext(Qt::WindowShortcut);
    actSaveTrace->setToolTip(QStringLiteral("Save the history as a trace for a trace viewer (Ctrl+S)"));
    connect(actSaveTrace, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] { SaveTrace(); }));
    addAction(actSaveTrace);
    tvMonitors->addAction(actSaveTrace);
    Timeline->AddTool(actSaveTrace);
    Timeline->Canvas()->addAction(actSaveTrace);
    Timeline->Canvas()->setContextMenuPolicy(Qt::ActionsContextMenu);

    Splitter->setObjectName(QStringLiteral("splMonitors"));
    Splitter->setAccessibleName(QStringLiteral("Monitors and timeline"));
    Splitter->setAccessibleDescription(QStringLiteral("The tree of runs above, the same runs over time below"));
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(tvMonitors);
    Splitter->addWidget(Timeline);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({kTreeHeight, kHeight - kTreeHeight});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);
    resize(kWidth, kHeight);

    FRefresh.setInterval(kRefreshMs);
    FRefresh.setTimerType(Qt::PreciseTimer);
    connect(&FRefresh, &QTimer::timeout, this, RavelinApp::TApplication::Guarded([this] { Refresh(); }));
}

TfrmMonitors::~TfrmMonitors() = default;

void TfrmMonitors::Refresh() {
    FModel->Show(uObservation::Snapshot());
    FitColumn(false);
    Timeline->Refresh();
}

void TfrmMonitors::FitColumn(bool shrink) {
    // Measured once per new longest line, not per row; a run's lines are
    // indented one level below the run's own.
    if (FModel->LongestLine() != FFittedTo) {
        FFittedTo = FModel->LongestLine();
        FNeeded = tvMonitors->fontMetrics().horizontalAdvance(FFittedTo) + 2 * tvMonitors->indentation() + 16;
    }
    // Widening is rare once the longest lines have been seen; narrowing waits
    // for a resize, so the column does not jump as waiting lists come and go.
    const int width = std::max(FNeeded, tvMonitors->viewport()->width());
    QHeaderView& header = *tvMonitors->header();
    if (width > header.sectionSize(0) || (shrink && width != header.sectionSize(0))) header.resizeSection(0, width);
}

void TfrmMonitors::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitColumn(true);
}

void TfrmMonitors::CopyAll() {
    uObservation::TSnapshot snapshot = uObservation::Snapshot();
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(uObservation::AsText(snapshot)));
    FModel->Show(std::move(snapshot));
    FitColumn(false);
}

void TfrmMonitors::SaveTrace() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save trace"),
                                                      QStringLiteral("ravelin-trace.json"),
                                                      QStringLiteral("Trace Event Format (*.json);;All files (*)"));
    if (!path.isEmpty()) SaveTraceTo(path);
}

bool TfrmMonitors::SaveTraceTo(const QString& path) {
    const uObservation::THistory& history = uObservation::THistory::Process();
    const std::string json = uObservation::TraceJson(history.Read(), history.Names());
    try {
        uObservation::SaveTrace(QFile::encodeName(path).toStdString(), json);
        return true;
    } catch (const Platform::Exception& e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Save trace"),
                        QStringLiteral("Could not save the trace to ") + path + QStringLiteral(":\n") + QString::fromStdU16String(e.Message()),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }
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
