/*
 * Reads the guide's Markdown from the program's resources and shows it in a text browser that
 * fills the window. The text is read once, in the constructor, so showing the window again reads
 * nothing.
 */
#include "app/mainwindow/ufrmGuide.h"

#include <QFile>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/shell/KeyBindings.h"
#include "app/shell/WindowRole.h"
#include "present/Keys.h"

namespace ufrmGuide {

namespace {
constexpr int kWidth = 680;
constexpr int kHeight = 720;
}  // namespace

QString GuideText() {
    QFile file(QStringLiteral(":/docs/guide.md"));
    // On failure the text is empty and the window still opens, with a blank page.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Qt::Window keeps this a separate window even when a parent is given; the parent then owns it
// without containing it.
TfrmGuide::TfrmGuide(QWidget* parent) : QWidget(parent, Qt::Window), tbGuide(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Ravelin \u2014 Guide"));
    RavelinApp::UseWindowRole(staticMetaObject);
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral("What each pattern is for and what to watch in each window, and the keys."));
    setObjectName(QStringLiteral("frmGuide"));
    // Without this, an open guide would count as a window left open and keep the application
    // running after the others close.
    setAttribute(Qt::WA_QuitOnClose, false);

    tbGuide->setObjectName(QStringLiteral("tbGuide"));
    tbGuide->setAccessibleName(QStringLiteral("Guide"));
    tbGuide->setOpenExternalLinks(false);
    tbGuide->setOpenLinks(false);  // the guide's links point into the repository, not into this window
    tbGuide->setMarkdown(GuideText());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbGuide);
    resize(kWidth, kHeight);

    // Esc, wherever the focus is in it (the key table's, present/Keys.h).
    connect(&RavelinApp::AddShortcut(*this, uKeys::TAction::CloseGuide, uKeys::TWhere::GuideWindow),
            &QShortcut::activated, this, &QWidget::close);
}

}  // namespace ufrmGuide
