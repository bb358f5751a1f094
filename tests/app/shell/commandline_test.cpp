// The command line (app/shell/CommandLine.h): what each kind of argument asks for,
// and that Qt really takes every one of its options the parser lets through,
// so that none is let through only to be ignored; and --help's keys, each as
// the key table (present/Keys.h) has it and each a key Qt reads as written.
//
// The second needs a fresh application per command line: the test runs its
// own program again as a child with --qt-leftover ARGS..., which creates the
// application from ARGS and prints what Qt left of them. So does each row's
// answer, its exit code (0 for the usage and the version, 2 for a refusal) and
// where its words go: a child with --answer ARGS... answers ARGS as the
// program does before any window, and ends with the code it would end with.
#include <QApplication>
#include <QKeySequence>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/CommandLine.h"
#include "present/Keys.h"
#include "support/WidgetTestMain.h"

using RavelinApp::TCommandAction;
using RavelinApp::TQtOption;

Q_DECLARE_METATYPE(TCommandAction)

namespace {

// The child's exit code for a command line the program runs with (no answer).
constexpr int kRuns = 99;

RavelinApp::TCommandLine Parse(const QStringList& args) {
    std::vector<std::string> storage{"ravelin"};
    for (const QString& arg : args) storage.push_back(arg.toStdString());
    std::vector<const char*> argv;
    for (const std::string& arg : storage) argv.push_back(arg.c_str());
    return RavelinApp::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

class TCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<TCommandAction>("action");
        QTest::addColumn<QString>("error");  // a part of the refusal's line
        const auto run = TCommandAction::Run, help = TCommandAction::Help, version = TCommandAction::Version,
                   refuse = TCommandAction::Refuse;
        QTest::newRow("nothing") << QStringList{} << run << "";
        QTest::newRow("Qt's options, one dash or two, value next or after =")
            << QStringList{"-platform", "offscreen", "--style", "fusion", "-reverse", "--stylesheet=a.qss",
                           "-qwindowgeometry", "300x200+0+0", "--widgetcount"}
            << run << "";
        QTest::newRow("Qt's X11 options") << QStringList{"-display", ":0", "-geometry", "10x10", "-name", "n", "-nograb"}
                                          << run << "";
        QTest::newRow("a value that looks like an option") << QStringList{"-qwindowtitle", "--help"} << run << "";
        QTest::newRow("--help") << QStringList{"--help"} << help << "";
        QTest::newRow("-h after Qt's options") << QStringList{"-platform", "offscreen", "-h"} << help << "";
        QTest::newRow("--version") << QStringList{"--version"} << version << "";
        QTest::newRow("the first of --version and --help") << QStringList{"--version", "--help"} << version << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << refuse << "unknown option '--bogus'";
        QTest::newRow("a refusal wins over --help") << QStringList{"--help", "-x"} << refuse << "'-x'";
        QTest::newRow("the first refusal is named") << QStringList{"-x", "-y"} << refuse << "'-x'";
        QTest::newRow("single-dash help") << QStringList{"-help"} << refuse << "'-help'";
        QTest::newRow("three dashes") << QStringList{"---style", "fusion"} << refuse << "'---style'";
        QTest::newRow("an option's case") << QStringList{"-Platform", "xcb"} << refuse << "'-Platform'";
        QTest::newRow("a file name") << QStringList{"trace.json"} << refuse << "unexpected argument 'trace.json'";
        QTest::newRow("a lone dash") << QStringList{"-"} << refuse << "unexpected argument '-'";
        QTest::newRow("an empty argument") << QStringList{""} << refuse << "unexpected argument ''";
        QTest::newRow("a lone double dash") << QStringList{"--"} << refuse << "'--'";
        QTest::newRow("value missing at the end") << QStringList{"-reverse", "-style"} << refuse << "'-style' needs a value";
        QTest::newRow("= where Qt wants the value next") << QStringList{"-platform=offscreen"} << refuse << "'-platform'";
        QTest::newRow("-session= is not Qt's") << QStringList{"-session=1"} << refuse << "'-session'";
        QTest::newRow("a value on a flag") << QStringList{"--reverse=yes"} << refuse << "'-reverse' takes no value";
    }

    void parse() {
        QFETCH(QStringList, args);
        QFETCH(TCommandAction, action);
        QFETCH(QString, error);
        const RavelinApp::TCommandLine line = Parse(args);
        QCOMPARE(line.Action, action);
        QVERIFY2(QString::fromStdString(line.Error).contains(error), line.Error.c_str());
        QVERIFY(line.Error.find('\n') == std::string::npos);

        // The answer, as the program gives it.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), QStringList{"--answer"} + args);
        QVERIFY2(child.waitForFinished(60000), "the child did not end within a minute");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        switch (action) {
            case TCommandAction::Run:
                QCOMPARE(child.exitCode(), kRuns);
                QCOMPARE(out + err, QString());
                break;
            case TCommandAction::Help:
            case TCommandAction::Version:
                QCOMPARE(child.exitCode(), 0);
                QVERIFY(!out.isEmpty());
                QCOMPARE(err, QString());
                break;
            case TCommandAction::Refuse:
                QCOMPARE(child.exitCode(), 2);
                QCOMPARE(out, QString());
                QVERIFY2(err.section(u'\n', 0, 0) == "ravelin: " + QString::fromStdString(line.Error), qPrintable(err));
                break;
        }
    }

    // --help ends with "Keys:" after an empty line, then one line per binding
    // of the table, in its order, the key first; tools/check-keys reads the
    // documents' keys against these lines.
    void helpEndsWithTheKeys() {
        const QStringList lines = QString::fromStdString(RavelinApp::HelpText()).split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("Usage: ravelin [OPTION]..."));
        const qsizetype keysAt = lines.indexOf(QStringLiteral("Keys:"));
        QVERIFY2(keysAt > 0, "no \"Keys:\" line");
        QCOMPARE(lines.at(keysAt - 1), QString());
        QCOMPARE(lines.last(), QString());  // the text ends with a newline
        const QStringList keyLines = lines.mid(keysAt + 1, lines.size() - keysAt - 2);
        const auto bindings = uKeys::Bindings();
        QCOMPARE(keyLines.size(), qsizetype(bindings.size()));
        for (qsizetype i = 0; i < keyLines.size(); ++i) {
            const uKeys::TBinding& binding = bindings[std::size_t(i)];
            const QString& line = keyLines.at(i);
            const QString key = QString::fromLatin1(binding.Key);
            QVERIFY2(line.startsWith(QStringLiteral("  ") + key + QStringLiteral("  ")), qPrintable(line));
            QCOMPARE(line.split(u' ', Qt::SkipEmptyParts).first(), key);
            QVERIFY2(line.mid(2 + key.size()).trimmed().startsWith(QString::fromLatin1(uKeys::WhereWords(binding.Where))),
                     qPrintable(line));
            QVERIFY2(line.endsWith(QStringLiteral("  ") + QString::fromUtf8(binding.What)), qPrintable(line));
        }
    }

    // Each key of the table is one key Qt reads from its portable text and
    // writes back the same, so a window's shortcut is the key the lists name.
    void everyKeyIsOneQtKeyAsWritten() {
        for (const uKeys::TBinding& binding : uKeys::Bindings()) {
            const QString written = QString::fromLatin1(binding.Key);
            const QKeySequence key = QKeySequence::fromString(written, QKeySequence::PortableText);
            QVERIFY2(key.count() == 1 && key[0].key() != Qt::Key_unknown, binding.Key);
            QCOMPARE(key.toString(QKeySequence::PortableText), written);
        }
    }

    // Every option that is not X11's alone, in each form the parser takes,
    // on the offscreen platform. (The X11 ones need an X server: the package
    // test starts the installed program with some of them under Xvfb.)
    void qtTakesWhatIsLetThrough() {
        QStringList args;
        for (const TQtOption& option : RavelinApp::QtOptions()) {
            if (option.X11Only) continue;
            const QString name = QString::fromLatin1(option.Name.data(), qsizetype(option.Name.size()));
            switch (option.Value) {
                case TQtOption::TValue::None:
                    args << "-" + name << "--" + name;
                    break;
                case TQtOption::TValue::NextOrEquals:
                    args << "--" + name + "=x";
                    [[fallthrough]];
                case TQtOption::TValue::Next:
                    args << "-" + name << (name == "platform" ? "offscreen" : "x");
                    break;
            }
        }
        QCOMPARE(Parse(args).Action, TCommandAction::Run);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), QStringList{"--qt-leftover"} + args);
        QVERIFY2(child.waitForFinished(60000), "the child did not end within a minute");
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed(), QStringLiteral("left:"));
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--answer") == 0) {
        argv[1] = argv[0];
        const auto answered = RavelinApp::AnswerCommandLine(argc - 1, argv + 1);
        std::fflush(nullptr);
        return answered ? *answered : kRuns;
    }
    if (argc > 1 && std::strcmp(argv[1], "--qt-leftover") == 0) {
        argv[1] = argv[0];
        int qtArgc = argc - 1;
        QApplication application(qtArgc, argv + 1);
        std::printf("left:");
        for (int i = 1; i < qtArgc; ++i) std::printf(" [%s]", argv[1 + i]);
        std::printf("\n");
        std::fflush(nullptr);
        std::_Exit(0);
    }
    QCoreApplication application(argc, argv);
    TCommandLineTest test;
    RavelinTest::ExitWidgetTests(test, argc, argv);
}

#include "commandline_test.moc"
