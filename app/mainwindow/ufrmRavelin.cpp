#include "app/mainwindow/ufrmRavelin.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "app/monitors/shared/uTimeControls.h"
#include "app/shell/WindowPlacement.h"
#include "app/shell/WindowRole.h"
#include "app/mainwindow/ufrmGuide.h"
#include "app/monitors/ufrmMonitors.h"
#include "present/ScenarioWords.h"
#include "threads/uThreadBase.h"

namespace ufrmRavelin {

TfrmRavelin* frmRavelin = nullptr;

namespace {

// The layout, in pixels at 96 dpi.
constexpr int kClientWidth = 584;
constexpr int kClientHeight = 643;
constexpr int kMemoBottomMargin = 44;  // the band that holds the buttons
constexpr int kButtonWidth = 141;
constexpr int kButtonHeight = 32;
constexpr int kButtonBottomGap = 7;  // 643 - 604 - 32: the buttons keep it on resize
constexpr int kGuardedSuspensionLeft = 8;
constexpr int kWorkerThreadLeft = 156;

// Tab stops every eight average characters, as in the classic edit control, so
// the handling and execution lines (four and five tabs) clear a request line.
constexpr int kTabStopChars = 8;

// The memo's document layout: Qt's plain-text layout, which LogLine keeps
// quiet while it inserts (see there) and which tells the view the document's
// size when asked, once per pass of the loop.
class TLogLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // The view fits its scroll bars to the size it is told.
    void AnnounceSize() { emit documentSizeChanged(documentSize()); }
};

}  // namespace

TfrmRavelin::TfrmRavelin(QWidget* parent)
    : QWidget(parent),
      btnGuardedSuspension(new QPushButton(QStringLiteral("GuardedSuspension"), this)),
      memoLog(new QPlainTextEdit(this)),
      btnWorkerThread(new QPushButton(QStringLiteral("WorkerThread"), this)) {
    auto* text = new QTextDocument(memoLog);  // owned by the memo; set before the font, which then reaches it
    text->setDocumentLayout(new TLogLayout(text));
    text->documentLayout()->setPaintDevice(memoLog->viewport());  // as for the memo's own document
    memoLog->setDocument(text);
    setWindowTitle(QStringLiteral("Ravelin"));
    QFont face(QStringLiteral("Tahoma"));  // fontconfig picks the nearest face where Tahoma is absent
    face.setPixelSize(11);
    setFont(face);  // the three controls inherit it

    btnGuardedSuspension->setObjectName(QStringLiteral("btnGuardedSuspension"));
    memoLog->setObjectName(QStringLiteral("memoLog"));
    btnWorkerThread->setObjectName(QStringLiteral("btnWorkerThread"));

    // What a screen reader says. The window and the buttons are named by
    // their captions; the memo, which has none, is the "Log".
    RavelinApp::UseWindowRole(staticMetaObject);
    setAccessibleDescription(QStringLiteral(
        "Shows two multithreading patterns as they run: each button starts a run, "
        "and the log lists every step of its threads."));
    memoLog->setAccessibleName(QStringLiteral("Log"));
    memoLog->setAccessibleDescription(QStringLiteral(
        "Each line is one step of one thread; new lines are added at the end as the threads run."));
    memoLog->horizontalScrollBar()->setAccessibleName(QStringLiteral("Log, horizontal"));
    memoLog->verticalScrollBar()->setAccessibleName(QStringLiteral("Log, vertical"));
    btnGuardedSuspension->setAccessibleDescription(
        QString::fromStdU16String(uScenarioWords::GuardedSuspensionDescription()));
    btnWorkerThread->setAccessibleDescription(QString::fromStdU16String(uScenarioWords::WorkerThreadDescription()));

    memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLog->setReadOnly(false);
    memoLog->setMaximumBlockCount(0);  // no limit: lines are never dropped
    memoLog->setTabChangesFocus(true);
    memoLog->setTabStopDistance(kTabStopChars * QFontMetricsF(memoLog->font()).averageCharWidth());

    setTabOrder(btnGuardedSuspension, memoLog);
    setTabOrder(memoLog, btnWorkerThread);

    connect(btnGuardedSuspension, &QPushButton::clicked, this,
            RavelinApp::TApplication::Guarded([this] { btnGuardedSuspensionClick(); }));
    connect(btnWorkerThread, &QPushButton::clicked, this,
            RavelinApp::TApplication::Guarded([this] { btnWorkerThreadClick(); }));

    // The keys of the table (present/Keys.h) that work in this window, each
    // wherever the focus is in it.
    using uKeys::TAction, uKeys::TWhere;
    connect(&RavelinApp::AddShortcut(*this, TAction::ShowMonitors, TWhere::MainWindow), &QShortcut::activated, this,
            RavelinApp::TApplication::Guarded([this] { ShowMonitors(); }));
    connect(&RavelinApp::AddShortcut(*this, TAction::Guide, TWhere::MainWindow), &QShortcut::activated, this,
            RavelinApp::TApplication::Guarded([this] { ShowGuide(); }));
    uTimeControls::TTimeControls::Instance().AddMainWindowKeys(*this);  // pause and step
    // Step into: the thread selected in the monitors window, if it is open.
    connect(&RavelinApp::AddShortcut(*this, TAction::StepCall, TWhere::MainWindow), &QShortcut::activated, this,
            RavelinApp::TApplication::Guarded([this] {
                uTimeControls::TTimeControls::Instance().StepInto(FMonitors ? FMonitors->StepTarget() : 0);
            }));
    memoLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memoLog, &QWidget::customContextMenuRequested, this, &TfrmRavelin::memoLogContextMenu);

    // No narrower than the two buttons with the left margin on both sides, and
    // no lower than the button band under the memo's own least height: below
    // that a button or its text would be cut off.
    setMinimumSize(kWorkerThreadLeft + kButtonWidth + kGuardedSuspensionLeft,
                   kMemoBottomMargin + memoLog->minimumSizeHint().height());
    resize(kClientWidth, kClientHeight);
    Arrange();
    // Centred in the screen's work area when first shown, and cut to fit it
    // where the work area is smaller; the window system may add its frame
    // around this client area.
    if (QScreen* where = screen()) setGeometry(RavelinApp::FitInWorkArea(size(), where->availableGeometry()));

    btnGuardedSuspension->setFocus();  // taken up when the window first becomes active

    uThreadBase::SetLogSink([this](const String& line) { LogLine(line); });
}

TfrmRavelin::~TfrmRavelin() {
    // Lines still on their way go nowhere from now on.
    uThreadBase::SetLogSink(nullptr);
    if (frmRavelin == this) frmRavelin = nullptr;
}

void TfrmRavelin::ShowMonitors() {
    if (!FMonitors) {
        FMonitors = std::make_unique<ufrmMonitors::TfrmMonitors>();
        connect(FMonitors.get(), &ufrmMonitors::TfrmMonitors::GuideRequested, this,
                RavelinApp::TApplication::Guarded([this] { ShowGuide(); }));
        // Cut to fit the work area, beside this window where there is room
        // (right, else left), else against the side of the work area that
        // leaves more of this window in sight.
        if (QScreen* where = screen()) {
            const QRect work = where->availableGeometry();
            QRect place = RavelinApp::FitInWorkArea(FMonitors->size(), work);
            const QRect mine = frameGeometry();
            if (mine.right() + place.width() <= work.right())
                place.moveLeft(mine.right() + 1);
            else if (mine.left() - place.width() >= work.left())
                place.moveRight(mine.left() - 1);
            else if (work.right() - mine.right() >= mine.left() - work.left())
                place.moveRight(work.right());
            else
                place.moveLeft(work.left());
            place.moveTop(std::clamp(mine.top(), work.top(), std::max(work.top(), work.bottom() + 1 - place.height())));
            FMonitors->setGeometry(place);
        }
    }
    FMonitors->show();
    FMonitors->raise();
    FMonitors->activateWindow();
}

void TfrmRavelin::ShowGuide() {
    if (!FGuide) {
        FGuide = std::make_unique<ufrmGuide::TfrmGuide>();
        if (QScreen* where = screen()) FGuide->setGeometry(RavelinApp::FitInWorkArea(FGuide->size(), where->availableGeometry()));
    }
    FGuide->show();
    FGuide->raise();
    FGuide->activateWindow();
}

void TfrmRavelin::memoLogContextMenu(const QPoint& at) {
    // The memo's own menu, as it would show it, with one entry added at the end.
    QMenu* menu = memoLog->createStandardContextMenu(at);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* show = menu->addAction(QStringLiteral("Show monitors"));
    show->setObjectName(QStringLiteral("actShowMonitors"));
    connect(show, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] { ShowMonitors(); }));
    menu->popup(memoLog->viewport()->mapToGlobal(at));
}

void TfrmRavelin::LogLine(const String& line) {
    // The text goes in through a cursor of the document's own at its end, so
    // that the edit neither scrolls nor repaints the caret for each line. A
    // caret at the end without a selection moves along with the insertion;
    // any other caret or selection is then collapsed to the new end. Text,
    // caret and selection end as if the selection had been collapsed to the
    // end and replaced by the new text.
    QTextDocument& document = *memoLog->document();
    if (!FFollowPending) {
        FFollowPending = true;
        FFirstChangedBlock = document.lastBlock().blockNumber();
        // Queued ahead of any repaint, which Qt posts at a lower priority.
        QMetaObject::invokeMethod(this, [this] { FollowEnd(); }, Qt::QueuedConnection);
    }
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    const QString text = QString::fromStdU16String(line);
    {
        // The layout takes the change in as usual but tells the view nothing:
        // no new size (the view would refit its scroll bars at once) and no
        // lines to lay out and repaint. FollowEnd does that once for all the
        // lines of this pass, and only lines that come into view are laid out.
        const QSignalBlocker quiet(document.documentLayout());
        // The last block is empty exactly when the text is empty or ends with a line break.
        if (document.lastBlock().length() <= 1)
            end.insertText(text + QChar(u'\n'));
        else
            end.insertText(QChar(u'\n') + text);
    }
    if (const QTextCursor caret = memoLog->textCursor(); caret.hasSelection() || caret.position() != end.position())
        memoLog->setTextCursor(end);
}

void TfrmRavelin::FollowEnd() {
    FFollowPending = false;
    static_cast<TLogLayout*>(memoLog->document()->documentLayout())->AnnounceSize();
    QScrollBar& lines = *memoLog->verticalScrollBar();
    lines.setValue(lines.maximum());  // the last block, the caret's, whole at the bottom edge
    memoLog->ensureCursorVisible();   // and the caret across, should the view be scrolled sideways
    // Repaint from the first line this pass changed down to the bottom: the
    // scroll above moved the picture, but those lines were never painted.
    QWidget& view = *memoLog->viewport();
    int top = 0;
    if (const QTextBlock first = memoLog->document()->findBlockByNumber(FFirstChangedBlock); first.isValid())
        top = std::clamp(memoLog->cursorRect(QTextCursor(first)).top(), 0, view.height());
    view.update(0, top, view.width(), view.height() - top);
}

void TfrmRavelin::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

void TfrmRavelin::Arrange() {
    const int w = width();
    const int h = height();
    memoLog->setGeometry(0, 0, w, std::max(0, h - kMemoBottomMargin));
    const int top = h - kButtonBottomGap - kButtonHeight;
    btnGuardedSuspension->setGeometry(kGuardedSuspensionLeft, top, kButtonWidth, kButtonHeight);
    btnWorkerThread->setGeometry(kWorkerThreadLeft, top, kButtonWidth, kButtonHeight);
}

void TfrmRavelin::btnGuardedSuspensionClick() {
    if (BeforeStart) BeforeStart();
    uGuardedSuspension::Start(FRequestQueue);
}

void TfrmRavelin::btnWorkerThreadClick() {
    if (BeforeStart) BeforeStart();
    uWorkerThread::Start(FChannel);
}

}  // namespace ufrmRavelin
