// The help pages: every window of the program has the page its F1 opens, every link of every
// page resolves and every page is reachable from the common questions; help pages and read-me
// texts are found in the program folder or beside the executable, and a missing one is named.
#include "data/kxPaths.h"
#include "forms/a.h"
#include "support/FakeDesktop.h"
#include "support/FakeUi.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The source tree: CTest names it; run by hand, this file's own place tells.
QString sourceDir() {
    const QString env = qEnvironmentVariable("CORVANE_SOURCE_DIR");
    if (!env.isEmpty()) return QDir(env).absolutePath();
    return QFileInfo(QStringLiteral(__FILE__))
        .absoluteDir()
        .absoluteFilePath(QStringLiteral("../.."));
}

QString helpDir() {
    return QDir(sourceDir()).absoluteFilePath(QStringLiteral("help"));
}

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QStringList sourceFiles(const QStringList& patterns) {
    QStringList files;
    QDirIterator it(QDir(sourceDir()).absoluteFilePath(QStringLiteral("src")), patterns,
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// When text[i] opens a string or character literal, the index of its last character; else -1.
// Raw strings and digit separators (100'000) are told apart from ordinary literals.
int literalEnd(const QString& text, int i) {
    const QChar c = text[i];
    if (c == u'\'' && i > 0 && text[i - 1].isDigit() && i + 1 < text.size() &&
        text[i + 1].isLetterOrNumber())
        return -1;
    if (c == u'"' && i > 0 && text[i - 1] == u'R') {
        const int open = text.indexOf(u'(', i);
        if (open < 0) return text.size() - 1;
        const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
        const int end = text.indexOf(close, open);
        return end < 0 ? text.size() - 1 : end + int(close.size()) - 1;
    }
    if (c != u'"' && c != u'\'') return -1;
    for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == u'\\') ++i;
    return qMin(i, int(text.size()) - 1);
}

// The text with its comments blanked out (literals kept), so that a commented-out call or class
// is not taken for code.
QString withoutComments(const QString& text) {
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        if (const int end = literalEnd(out, i); end >= 0) {
            i = end;
        } else if (out[i] == u'/' && i + 1 < out.size() &&
                   (out[i + 1] == u'/' || out[i + 1] == u'*')) {
            const bool line = out[i + 1] == u'/';
            int end = line ? out.indexOf(u'\n', i) : out.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? out.size() : line ? end : end + 2;
            for (int k = i; k < end; ++k)
                if (out[k] != u'\n') out[k] = u' ';
            i = end - 1;
        }
    }
    return out;
}

// Index just past the bracketed group that opens at text[open] ('(' or '{'), skipping string and
// character literals; -1 when it never closes. The text holds no comments (withoutComments).
int skipGroup(const QString& text, int open) {
    const QChar opening = text[open];
    const QChar closing = opening == u'(' ? u')' : u'}';
    int depth = 0;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (const int end = literalEnd(text, i); end >= 0) {
            i = end;
        } else if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

int skipSpace(const QString& text, int i) {
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

// The body of the constructor whose parameter list opens at text[paren], or an empty text.
QString constructorBody(const QString& text, int paren) {
    int i = skipGroup(text, paren);
    if (i < 0) return {};
    i = skipSpace(text, i);
    if (i < text.size() && text[i] == u':') {
        // Member initialisers: name(...) or name{...}, separated by commas.
        static const QRegularExpression name(QStringLiteral("\\G\\s*[\\w:<>]+\\s*"));
        for (++i;;) {
            const auto m = name.match(text, i);
            if (!m.hasMatch()) return {};
            i = m.capturedEnd();
            if (i >= text.size() || (text[i] != u'(' && text[i] != u'{')) return {};
            i = skipSpace(text, skipGroup(text, i));
            if (i <= 0 || i >= text.size() || text[i] != u',') break;
            ++i;
        }
    }
    if (i < 0 || i >= text.size() || text[i] != u'{') return {};
    const int end = skipGroup(text, i);
    return end < 0 ? QString() : text.mid(i, end - i);
}

struct Window {
    QString className;
    QString objectName; // empty when the constructor names none
};

// Every dialog class of the program (whatever derives from QDialog, through the window family
// or not) with the component name its constructor gives itself. Classes that other windows
// derive from are left out: the derived constructor renames them.
QList<Window> scanWindows() {
    QHash<QString, QString> baseOf;
    static const QRegularExpression classDecl(
        QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+(\\w+)"));
    for (const QString& file : sourceFiles({QStringLiteral("*.h"), QStringLiteral("*.cpp")})) {
        const QString text = withoutComments(readText(file));
        for (auto it = classDecl.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            baseOf.insert(m.captured(1), m.captured(2));
        }
    }
    auto isDialog = [&](QString cls) {
        for (int hops = 0; hops < 20 && baseOf.contains(cls); ++hops) {
            cls = baseOf.value(cls);
            if (cls == QLatin1String("QDialog")) return true;
        }
        return false;
    };
    QSet<QString> bases;
    for (auto it = baseOf.cbegin(); it != baseOf.cend(); ++it)
        bases.insert(it.value());

    QHash<QString, QString> names;
    static const QRegularExpression constructor(QStringLiteral("\\b(\\w+)::\\1\\s*\\("));
    // A call on the window itself, not on one of its controls (b->setObjectName, w.setObjectName).
    static const QRegularExpression ownName(QStringLiteral(
        "(?<![\\w.>])setObjectName\\(\\s*QStringLiteral\\(\\s*\"([^\"]*)\"\\s*\\)\\s*\\)"));
    for (const QString& file : sourceFiles({QStringLiteral("*.cpp")})) {
        const QString text = withoutComments(readText(file));
        for (auto it = constructor.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            if (!isDialog(m.captured(1))) continue;
            const auto own = ownName.match(constructorBody(text, m.capturedEnd() - 1));
            if (own.hasMatch()) names.insert(m.captured(1), own.captured(1));
        }
    }

    QList<Window> windows;
    for (auto it = baseOf.cbegin(); it != baseOf.cend(); ++it)
        if (isDialog(it.key()) && !bases.contains(it.key()))
            windows.append({it.key(), names.value(it.key())});
    std::sort(windows.begin(), windows.end(),
              [](const Window& a, const Window& b) { return a.className < b.className; });
    return windows;
}

QStringList helpPages() {
    return QDir(helpDir()).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
}

// The targets of every href and src attribute of a page, in order.
QStringList linksOf(const QString& html) {
    static const QRegularExpression attr(
        QStringLiteral("\\b(?:href|src)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    for (auto it = attr.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        links.append(m.captured(1).isNull() ? m.captured(2) : m.captured(1));
    }
    return links;
}

bool hasAnchor(const QString& html, const QString& anchor) {
    const QRegularExpression target(QStringLiteral("\\b(?:id|name)\\s*=\\s*[\"']%1[\"']")
                                        .arg(QRegularExpression::escape(anchor)));
    return target.match(html).hasMatch();
}

// Removes the file (and the help folder it made) when the test ends, however it ends.
class ProbeFile {
public:
    ProbeFile(const QString& dir, const QString& relativePath)
        : path_(QDir(dir).absoluteFilePath(relativePath)) {
        const QDir parent = QFileInfo(path_).absoluteDir();
        if (!parent.exists()) {
            madeDir_ = parent.absolutePath();
            QDir().mkpath(madeDir_);
        }
        QFile f(path_);
        ok_ = f.open(QIODevice::WriteOnly) && f.write("<html></html>") > 0;
    }
    ~ProbeFile() {
        QFile::remove(path_);
        if (!madeDir_.isEmpty()) QDir().rmdir(madeDir_);
    }
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;
    bool ok() const { return ok_; }
    QString path() const { return path_; }

private:
    QString path_;
    QString madeDir_;
    bool ok_ = false;
};

} // namespace

class TstHelpPages : public QObject {
    Q_OBJECT
private slots:
    void scanSeesTheWindows();
    void everyWindowHasItsPage_data();
    void everyWindowHasItsPage();
    void pageLinksResolve_data();
    void pageLinksResolve();
    void everyPageIsReachableFromTheIndex();
    void findProgramFile_data();
    void findProgramFile();
    void showHelpOpensTheFoundPage();
    void missingFileIsNamedNotOpened_data();
    void missingFileIsNamedNotOpened();
};

// The scan must see windows of every kind, or the page check below would pass on nothing.
void TstHelpPages::scanSeesTheWindows() {
    QHash<QString, QString> found;
    for (const Window& w : scanWindows())
        found.insert(w.className, w.objectName);
    const QList<std::pair<QString, QString>> known = {
        {"TmainFrm", "mainFrm"},                       // the main window, straight on TaFrm
        {"TClientEditorFrm", "ClientEditorFrm"},       // OK/Cancel/Help dialog
        {"TFrmClientServicing", "FrmClientServicing"}, // Close/Help dialog
        {"TFrmFixSum", "FrmFixSum"},                   // a summary window, two levels under TWinFrm
        {"TSortFrm", "SortFrm"},                       // a plain dialog outside the family
        {"TClientImporterFrm", "ClientImporterFrm"},   // under a plain-dialog base
        {"TDBConfigFrm", "DBConfigFrm"},               // the connection dialog
    };
    for (const auto& [cls, name] : known)
        QCOMPARE(found.value(cls, QStringLiteral("(not found)")), name);
    // Bases are renamed by the windows made from them.
    QVERIFY(!found.contains("TFrmSum"));
    QVERIFY(!found.contains("TDataImporterFrm"));
    QVERIFY(!found.contains("TADlgFrm"));
    // Not a dialog: the splash shows before any help could.
    QVERIFY(!found.contains("TSplashFrm"));
}

void TstHelpPages::everyWindowHasItsPage_data() {
    QTest::addColumn<QString>("objectName");
    for (const Window& w : scanWindows())
        QTest::newRow(qPrintable(w.className)) << w.objectName;
}

void TstHelpPages::everyWindowHasItsPage() {
    QFETCH(QString, objectName);
    QVERIFY2(!objectName.isEmpty(),
             "the window names itself in its constructor, so that F1 has a topic");
    const QString topic = HelpTopicOf(objectName);
    QVERIFY2(!topic.isEmpty(), qPrintable(objectName + " is too short to give a help topic"));
    const QString page = QDir(sourceDir()).absoluteFilePath(HelpPageFile(topic));
    QVERIFY2(QFileInfo(page).isFile(), qPrintable("no help page " + page));
}

void TstHelpPages::pageLinksResolve_data() {
    QTest::addColumn<QString>("page");
    const QStringList pages = helpPages();
    QVERIFY(pages.contains(HelpIndexTopic + ".htm"));
    for (const QString& p : pages)
        QTest::newRow(qPrintable(p)) << p;
}

// Every href and src names a file of the help folder or an anchor of its page (the help is read
// from the program folder, often without a network); the page says it is UTF-8, so the browser
// does not guess the Chinese text wrong; and it leads back to the common questions.
void TstHelpPages::pageLinksResolve() {
    QFETCH(QString, page);
    QFile f(QDir(helpDir()).absoluteFilePath(page));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8(bytes);
    QVERIFY2(!utf8.hasError(), "not UTF-8");
    QVERIFY2(html.contains(QRegularExpression(QStringLiteral("<meta\\s+charset=\"utf-8\"\\s*/?>"),
                                              QRegularExpression::CaseInsensitiveOption)),
             "no <meta charset=\"utf-8\">");
    const QStringList links = linksOf(html);
    for (const QString& link : links) {
        QVERIFY2(!link.isEmpty(), "empty link");
        QVERIFY2(!link.contains(u':') && !link.startsWith(u'/') && !link.contains(u'\\'),
                 qPrintable(link + ": not a file of the help folder"));
        const int hash = link.indexOf(u'#');
        const QString file = hash < 0 ? link : link.left(hash);
        const QString anchor = hash < 0 ? QString() : link.mid(hash + 1);
        QString target = html;
        if (!file.isEmpty()) {
            const QFileInfo info(QDir(helpDir()), file);
            QVERIFY2(info.isFile(), qPrintable(link + ": no such file"));
            QVERIFY2(info.absoluteFilePath().startsWith(helpDir() + u'/'),
                     qPrintable(link + ": outside the help folder"));
            if (!anchor.isEmpty()) target = readText(info.absoluteFilePath());
        }
        if (!anchor.isEmpty())
            QVERIFY2(hasAnchor(target, anchor), qPrintable(link + ": no such anchor"));
    }
    if (page != HelpIndexTopic + ".htm")
        QVERIFY2(links.contains(HelpIndexTopic + ".htm"), "no link back to the common questions");
}

// A page that only F1 reaches cannot be found by browsing; the index leads to all of them.
void TstHelpPages::everyPageIsReachableFromTheIndex() {
    QSet<QString> reached{HelpIndexTopic + ".htm"};
    QStringList queue{HelpIndexTopic + ".htm"};
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        for (QString link : linksOf(readText(QDir(helpDir()).absoluteFilePath(page)))) {
            link = link.section(u'#', 0, 0);
            if (link.endsWith(QLatin1String(".htm")) && !reached.contains(link)) {
                reached.insert(link);
                queue.append(link);
            }
        }
    }
    for (const QString& page : helpPages())
        QVERIFY2(reached.contains(page), qPrintable(page + " is not linked"));
}

void TstHelpPages::findProgramFile_data() {
    QTest::addColumn<bool>("inHome");
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<QString>("expected"); // "home", "program" or ""
    QTest::newRow("in the program folder") << true << false << "home";
    QTest::newRow("beside the executable only") << false << true << "program";
    QTest::newRow("both: the program folder wins") << true << true << "home";
    QTest::newRow("nowhere") << false << false << "";
}

// CORVANE_HOME names a folder of its own (a portable set-up, the tests); the pages shipped
// beside the executable are still found.
void TstHelpPages::findProgramFile() {
    QFETCH(bool, inHome);
    QFETCH(bool, besideProgram);
    QFETCH(QString, expected);
    TempHome home;
    const QString name =
        QStringLiteral("help/tst-helppages-%1.htm").arg(QCoreApplication::applicationPid());
    std::unique_ptr<ProbeFile> homeFile, programFile;
    if (inHome) homeFile = std::make_unique<ProbeFile>(home.path(), name);
    if (besideProgram) {
        programFile = std::make_unique<ProbeFile>(QCoreApplication::applicationDirPath(), name);
        if (!programFile->ok()) QSKIP("the executable's folder is not writable");
    }
    const QString want = expected == "home"      ? homeFile->path()
                         : expected == "program" ? programFile->path()
                                                 : QString();
    QCOMPARE(FindProgramFile(name), want);
    // A help topic's page is looked for in the same places; missing, it is named in the program
    // folder.
    const QString topic = QFileInfo(name).completeBaseName();
    QCOMPARE(HelpPagePath(topic), want.isEmpty() ? home.filePath(name) : want);
}

void TstHelpPages::showHelpOpensTheFoundPage() {
    TempHome home;
    FakeDesktop desk;
    FakeUi ui;
    ProbeFile page(home.path(), "help/ClientEditor.htm");
    TaFrm frm;
    frm.setObjectName("ClientEditorFrm");
    frm.ShowHelp();
    QCOMPARE(desk.opened, QList<QUrl>({QUrl::fromLocalFile(page.path())}));
    QVERIFY(ui.shown.isEmpty());
}

void TstHelpPages::missingFileIsNamedNotOpened_data() {
    QTest::addColumn<QString>("topic"); // empty: open the read-me text instead
    QTest::addColumn<QString>("named");
    QTest::newRow("help page") << "NoSuchWindow"
                               << "help/NoSuchWindow.htm";
    QTest::newRow("read-me text") << ""
                                  << "no-such-readme.txt";
}

// Before, a missing page opened a dead path or nothing at all, and the operator never learnt why.
void TstHelpPages::missingFileIsNamedNotOpened() {
    QFETCH(QString, topic);
    QFETCH(QString, named);
    TempHome home;
    FakeDesktop desk;
    FakeUi ui;
    if (topic.isEmpty()) {
        QVERIFY(!OpenProgramFile(named));
    } else {
        TaFrm frm;
        frm.ShowHelp(topic);
    }
    QVERIFY(desk.opened.isEmpty());
    QCOMPARE(ui.shown.size(), 1);
    const QString text = ui.shown.first().text;
    QVERIFY2(text.contains(QStringLiteral("找不到文件")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(named)), qPrintable(text));
    // Both folders searched are named, so whoever installs the program knows where to put it.
    QVERIFY2(text.contains(QDir::toNativeSeparators(home.path())), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())),
             qPrintable(text));
}

QTEST_MAIN(TstHelpPages)
#include "tst_helppages.moc"
