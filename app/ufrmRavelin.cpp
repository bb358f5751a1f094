#include "app/ufrmRavelin.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "app/Application.h"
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

// The memo's document layout: Qt's plain-text layout, but an insertion that
// ends with a line break just before the empty last line (a log line going in,
// or the user pressing Enter at the end) repaints only the line it filled and
// the new last line. Qt's own layout does so when the insertion reaches into
// the last line, and repaints the whole view otherwise.
class TLogLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    void documentChanged(int from, int charsRemoved, int charsAdded) override {
        // The empty last line is new as well: count it into the change.
        if (charsRemoved == 0 && charsAdded > 0 && from + charsAdded == document()->lastBlock().position())
            ++charsAdded;
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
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

    resize(kClientWidth, kClientHeight);
    Arrange();
    // Centred in the screen's work area when first shown; the window system may
    // add its frame around this client area.
    if (QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));

    btnGuardedSuspension->setFocus();  // taken up when the window first becomes active

    uThreadBase::SetLogSink([this](const String& line) { LogLine(line); });
}

TfrmRavelin::~TfrmRavelin() {
    // Lines still on their way go nowhere from now on.
    uThreadBase::SetLogSink(nullptr);
    if (frmRavelin == this) frmRavelin = nullptr;
}

void TfrmRavelin::LogLine(const String& line) {
    // The text goes in through a cursor of the document's own at its end, so
    // that the edit neither scrolls nor repaints the caret for each line. A
    // caret at the end without a selection moves along with the insertion;
    // any other caret or selection is then collapsed to the new end. Text,
    // caret and selection end as if the selection had been collapsed to the
    // end and replaced by the new text.
    QTextDocument& document = *memoLog->document();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    const QString text = QString::fromStdU16String(line);
    // The last block is empty exactly when the text is empty or ends with a line break.
    if (document.lastBlock().length() <= 1)
        end.insertText(text + QChar(u'\n'));
    else
        end.insertText(QChar(u'\n') + text);
    if (const QTextCursor caret = memoLog->textCursor(); caret.hasSelection() || caret.position() != end.position())
        memoLog->setTextCursor(end);
    // One scroll for all the lines of this pass, queued ahead of the repaint
    // their insertion asked for, which Qt posts at a lower priority.
    if (!FFollowPending) {
        FFollowPending = true;
        QMetaObject::invokeMethod(this, [this] { FollowEnd(); }, Qt::QueuedConnection);
    }
}

void TfrmRavelin::FollowEnd() {
    FFollowPending = false;
    QScrollBar& lines = *memoLog->verticalScrollBar();
    lines.setValue(lines.maximum());  // the last block, the caret's, whole at the bottom edge
    memoLog->ensureCursorVisible();   // and the caret across, should the view be scrolled sideways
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
