// TfrmGuide: "Ravelin — Guide", what the windows show, for each pattern: what
// it is for, its roles and shared object, what to watch in the log, the
// monitors tree, the timeline and the code view, and the keys. The text is
// docs/guide.md, built into the program as a resource (:/docs/guide.md) and
// shown as formatted text in a read-only browser that a screen reader reads.
//
// F1 in either window opens it (the main window owns it and makes it on
// first use); Esc in it closes it. It never keeps the application alive. Main thread only.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace ufrmGuide {

// The guide's text as built in (Markdown).
QString GuideText();

class TfrmGuide : public QWidget {
    Q_OBJECT

public:
    explicit TfrmGuide(QWidget* parent = nullptr);

    QTextBrowser* const tbGuide;
};

}  // namespace ufrmGuide
