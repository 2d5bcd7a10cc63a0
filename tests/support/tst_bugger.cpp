// The error report: the error box every uncaught error ends in, the 26-line report it prepares,
// sending it (the window closes only on success) or saving it to a file, and errors raised
// while the report window is open.
#include "admin/Company.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/Gbk.h"
#include "data/Product.h"
#include "forms/Guard.h"
#include "support/Bugger.h"
#include "support/FakeReportEndpoint.h"
#include "support/FakeUi.h"
#include "support/Httper.h"
#include "support/Modal.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// The box text sending() expects after any failed post. It is shown wrapped as CR LF before and a
// tab after, like every told text.
const QString kFailed = QStringLiteral("对不起,发送失败,请检查网络后重试,如果仍不成功请与我们QQ联系800061234.");
// The box text a post that counts as a success produces, the only case in which the report window
// closes.
const QString kSent = QStringLiteral("报告成功！我们会尽快处理并与您联系，谢谢！");

// Writes the temporary home's cfg.ini with a [publish] section whose ReportUrl is url, so the
// report window posts there. It overwrites any cfg.ini already in that folder.
void pointAt(const TempHome& home, const QUrl& url) {
    writeAll(home.filePath(QStringLiteral("cfg.ini")),
             "[publish]\r\nReportUrl=" + url.toEncoded() + "\r\n");
}

// The product texts and the company as the report reads them, restored afterwards.
class ProductScope {
public:
    // Swaps the product globals with the fixed texts below, so the report's ProductName and
    // ProductVersion lines are predictable. A null company leaves CurrentCompany null, while any
    // other string, even an empty one, points it at company_.
    explicit ProductScope(const QString& company) {
        std::swap(title_, ProductTitle);
        std::swap(version_, ProductVersion);
        std::swap(build_, ProductBuild);
        company_.CompanyName = company;
        previous_ = CurrentCompany;
        CurrentCompany = company.isNull() ? nullptr : &company_;
    }
    // Swapping a second time hands the saved originals back to the globals, so the destructor
    // restores whatever the test began with.
    ~ProductScope() {
        std::swap(title_, ProductTitle);
        std::swap(version_, ProductVersion);
        std::swap(build_, ProductBuild);
        CurrentCompany = previous_;
    }

private:
    QString title_ = QStringLiteral("澄屿空调客服管理系统");
    QString version_ = QStringLiteral("单机版 1.51.120721");
    QString build_ = QStringLiteral("(Build120721A)");
    TCompany company_;
    TCompany* previous_ = nullptr;
};

// An object whose event handler fails: its error reaches the hook through the application.
class Failing : public QObject {
public:
    // The text of the AppError that event() throws.
    QString message;
    // Only QEvent::User throws; every other event goes to QObject as usual, so the object can be
    // created and destroyed normally.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw AppError(message);
        return QObject::event(e);
    }
};

// The window a test drives its report from: a dialog named like one of the program's, with a
// focused edit.
struct ActiveWindow {
    // window is declared before edit, so it already exists when edit's initializer makes it the
    // parent. The window owns and deletes the edit.
    QDialog window;
    QLineEdit* edit = new QLineEdit(&window);
    // The report's ActiveForm and ActiveControl lines are expected to read these object names once
    // the window is active and the edit holds focus.
    ActiveWindow() {
        window.setObjectName(QStringLiteral("ClientEditorFrm"));
        edit->setObjectName(QStringLiteral("edtName1"));
        window.show();
        window.activateWindow();
        edit->setFocus();
    }
};

} // namespace

class TstBugger : public QObject {
    Q_OBJECT
private slots:
    // Clearing the handler before and after each test keeps one test's InstallErrorReporting from
    // reaching the next.
    void init() { SetUnhandledErrorHandler({}); }
    void cleanup() {
        SetUnhandledErrorHandler({});
        // Puts the timeout back to 0 after sending() shortened it to 400 ms.
        SetReportTimeoutMs(0);
    }
    void reportLines_data();
    void reportLines();
    void osDescription_data();
    void osDescription();
    void errorBoxAndNo();
    void yesOpensTheReport_data();
    void yesOpensTheReport();
    void sending_data();
    void sending();
    void noClosingWhileSending();
    void cancelSendsNothing();
    void saveToFile_data();
    void saveToFile();
    void errorWhileTheReportIsOpen();
};

// Two rows: every context value known, or every one null, in which case the matching lines end
// right after their padded label.
void TstBugger::reportLines_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::newRow("all known") << QStringLiteral("广州澄屿制冷设备有限公司") << QStringLiteral("mainFrm")
                               << QStringLiteral("ToolButton5");
    QTest::newRow("no company, window or control") << QString() << QString() << QString();
}

void TstBugger::reportLines() {
    QFETCH(QString, company);
    QFETCH(QString, form);
    QFETCH(QString, control);
    ProductScope product(company);
    // A fixed moment makes the ExceptionTime line predictable. The date is written as yyyy-MM-dd
    // and the time in the system locale's long format.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QStringList lines = ErrorReportLines(
        {form, control, QStringLiteral("DbConnectionLost"), QStringLiteral("与服务器的连接已断开"), when});

    // Rules of 41 '=' frame the facts block, and rules of 41 '-' sit under the two headings
    // addressed to the user.
    const QString eq(41, u'='), hy(41, u'-');
    const QStringList expected = {
        QStringLiteral("运行期异常："),
        eq,
        QStringLiteral("ProductName：      澄屿空调客服管理系统"),
        QStringLiteral("ProductVersion：   单机版 1.51.120721 (Build120721A)"),
        QStringLiteral("OS：               ") + OsDescription(),
        QStringLiteral("CompanyName：      ") + company,
        QStringLiteral("ActiveForm：       ") + form,
        QStringLiteral("ActiveControl：    ") + control,
        QStringLiteral("ExceptionClass：   DbConnectionLost"),
        QStringLiteral("ExceptionDescribe：与服务器的连接已断开"),
        QStringLiteral("ExceptionTime：    2024-03-05 ") +
            QLocale::system().toString(when.time(), QLocale::LongFormat),
        eq,
        QString(),
        QStringLiteral("请您选择描述以下问题："),
        hy,
        QStringLiteral("1.出现以异常时,您曾做过哪些操作?"),
        QStringLiteral("2.您认为是什么原因导致此异常的发生?"),
        QStringLiteral("3.此异常是否经常发生,是否有规律性?"),
        QStringLiteral("4.以及其他您需要描述的问题："),
        QString(),
        QStringLiteral("请留下联系方式,以便我们能及时与您联系并请教："),
        hy,
        QStringLiteral("电话："),
        QStringLiteral("电子邮件："),
        QStringLiteral("QQ："),
        QStringLiteral("MSN："),
    };
    // Comparing the size first and then line by line makes a mismatch name the line that differs,
    // not just the whole list.
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) QCOMPARE(lines[i], expected[i]);
    // The labels above are the padded ones: each value starts at GBK byte 19.
    QCOMPARE(toGbk(lines[9]).mid(19), toGbk(QStringLiteral("与服务器的连接已断开")));
    // With no arguments, OsDescription reads the running system, and the result still follows the
    // name-then-Version pattern.
    QVERIFY(OsDescription().contains(QStringLiteral(" Version ")));
}

// Each row passes os-release text and a kernel release. The name comes from PRETTY_NAME, else
// NAME, else the system name "Linux". The release becomes "Version a.b Build c." followed by the
// rest, with missing numbers as 0. For example, "6.1.0-18-amd64" gives Version 6.1 Build
// 0.-18-amd64.
void TstBugger::osDescription_data() {
    QTest::addColumn<QString>("osRelease");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("description");
    QTest::newRow("Debian kernel")
        << QStringLiteral("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n")
        << QStringLiteral("6.1.0-18-amd64")
        << QStringLiteral("Debian GNU/Linux 12 (bookworm) Version 6.1 Build 0.-18-amd64");
    QTest::newRow("name only, single quotes, escapes")
        << QStringLiteral("# vendor file\nNAME='Fedora \\'Linux\\''\nVERSION_ID=40\n")
        << QStringLiteral("6.8.5-301.fc40.x86_64")
        << QStringLiteral("Fedora 'Linux' Version 6.8 Build 5.-301.fc40.x86_64");
    QTest::newRow("no os-release, two numbers")
        << QString() << QStringLiteral("5.15") << QStringLiteral("Linux Version 5.15 Build 0.");
    QTest::newRow("release without numbers")
        << QStringLiteral("PRETTY_NAME=Gentoo\n") << QStringLiteral("custom")
        << QStringLiteral("Gentoo Version 0.0 Build 0.custom");
    // The report keeps one line per item whatever the files hold.
    QTest::newRow("control characters")
        << QStringLiteral("PRETTY_NAME=\"Odd\tOS\r\"\n") << QStringLiteral("6.1.0\n-x")
        << QStringLiteral("Odd OS  Version 6.1 Build 0. -x");
}

// Calls the three-argument overload, so the rows never depend on the machine running the test.
void TstBugger::osDescription() {
    QFETCH(QString, osRelease);
    QFETCH(QString, release);
    QFETCH(QString, description);
    QCOMPARE(OsDescription(osRelease, QStringLiteral("Linux"), release), description);
}

// No: the box said everything, the command ends and the program goes on without a report.
void TstBugger::errorBoxAndNo() {
    TempHome home;
    FakeUi ui;
    // The one queued answer: the error box is answered No.
    ui.answers = {IMessageUi::No};
    InstallErrorReporting();
    // Polls every 20 ms. Any modal window found is recorded and closed, so a wrongly shown report
    // fails the check below instead of blocking the test.
    QTimer watch; // would close a report window that must not appear
    bool reportShown = false;
    watch.callOnTimeout([&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            reportShown = true;
            w->close();
        }
    });
    watch.start(20);

    // RunGuarded returns false when its command throws and true when it completes. The second call
    // shows that commands still run after the error.
    QVERIFY(!RunGuarded([] { throw AppError(QStringLiteral("客户编号不能为空")); }));
    bool later = false;
    QVERIFY(RunGuarded([&] { later = true; }));
    // 60 ms gives the watch timer about three ticks to catch a report window that opened late.
    QTest::qWait(60);

    QVERIFY(later);
    QVERIFY(!reportShown);
    QCOMPARE(ui.shown.size(), 1);
    const ShownBox& box = ui.shown.first();
    QCOMPARE(box.kind, IMessageUi::Kind::Error);
    QCOMPARE(box.buttons, IMessageUi::Yes | IMessageUi::No);
    // The box text starts with a CR LF, separates its paragraphs with blank CR LF lines, and
    // quotes the error message on its own.
    const QString head = QStringLiteral(
        "\r\n非常抱歉,系统遇到如下异常:\r\n\r\n客户编号不能为空\r\n\r\n"
        "您可以点击\"是\"将此问题作为Bug发送到我们的网站上!\r\n\r\n");
    QVERIFY2(box.text.startsWith(head), qPrintable(box.text));
    // The last paragraph is one line naming the support's QQ number and mail address.
    const QString last = box.text.mid(head.size());
    QVERIFY(!last.isEmpty() && !last.contains(u'\n') && !last.contains(u'\r'));
    QVERIFY(last.contains(MakerSupportNumber()));
    QVERIFY(last.contains(MakerSupportMail()));
    // The silent abort reaches no box at all.
    QVERIFY(!RunGuarded([] { throw SilentAbort(); }));
    // The count is still the single box from the first error.
    QCOMPARE(ui.shown.size(), 1);
}

// kind picks what the command throws: 0 AppError, 1 DbConnectionLost, 2 std::runtime_error.
// className is the name the ExceptionClass line must show for it.
void TstBugger::yesOpensTheReport_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");
    QTest::newRow("program error") << 0 << QStringLiteral("AppError") << QStringLiteral("值不合法");
    QTest::newRow("its subclass") << 1 << QStringLiteral("DbConnectionLost") << QStringLiteral("连接断开");
    QTest::newRow("standard error") << 2 << QStringLiteral("std::runtime_error") << QStringLiteral("bad thing");
    // A message over several lines (an SQL error and its statement) stays several lines.
    QTest::newRow("message over lines")
        << 0 << QStringLiteral("AppError") << QStringLiteral("语句出错\r\nselect * from Client");
}

void TstBugger::yesOpensTheReport() {
    QFETCH(int, kind);
    QFETCH(QString, className);
    QFETCH(QString, message);
    TempHome home;
    ProductScope product(QStringLiteral("澄屿制冷"));
    FakeUi ui;
    InstallErrorReporting();
    ActiveWindow active;
    QVERIFY(QTest::qWaitForWindowActive(&active.window));

    QString title, text, sentText;
    QSize size;
    bool saveOffered = false;
    // Runs once the report window is modal. It records what the window shows, then rejects it, so
    // nothing is sent. Any other modal window is simply closed.
    whenModal([&](QWidget* w) {
        auto* frm = qobject_cast<TBuggerFrm*>(w);
        if (!frm) {
            w->close();
            return;
        }
        title = frm->windowTitle();
        size = frm->size();
        text = child<QPlainTextEdit>(frm, QStringLiteral("Memo1"))->toPlainText();
        sentText = frm->ReportText();
        auto* save = child<QPushButton>(frm, QStringLiteral("btnSave1"));
        saveOffered = save && save->isVisible() && save->isEnabled() && save->text() == QStringLiteral("保存到文件...");
        frm->reject();
    });
    // The command always throws. The FakeUi's answer to the error box is what opens the report
    // window that the callback above inspects.
    QVERIFY(!RunGuarded([&] {
        switch (kind) {
        case 0: throw AppError(message);
        case 1: throw DbConnectionLost(message);
        default: throw std::runtime_error(message.toStdString());
        }
    }));

    QCOMPARE(ui.shown.size(), 1); // the error box, answered 是
    QCOMPARE(title, QStringLiteral("错误与缺陷报告"));
    QCOMPARE(size, QSize(516, 351));
    QVERIFY(saveOffered);
    // The memo holds plain \n breaks, so the message's CR LF is compared in that form.
    QString oneLine = message;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(u'\n');
    // Zero-based: index 6 is the seventh report line, the first one after the company line.
    QCOMPARE(lines.value(6), QStringLiteral("ActiveForm：       ClientEditorFrm"));
    QCOMPARE(lines.value(7), QStringLiteral("ActiveControl：    edtName1"));
    QCOMPARE(lines.value(8), QStringLiteral("ExceptionClass：   ") + className);
    QVERIFY2(text.contains(QStringLiteral("\nExceptionDescribe：") + oneLine + QStringLiteral("\nExceptionTime：")),
             qPrintable(text));
    // What is sent has CR LF between all lines, and nothing else.
    QCOMPARE(sentText, QString(text).replace(u'\n', QStringLiteral("\r\n")));
    // This guards against a line break that already held CR becoming CR CR LF in the sent text.
    QVERIFY(!sentText.contains(QStringLiteral("\r\r")));
}

// Only status 200 with the exact body "ok" counts as sent and closes the window. Any other 200
// body is shown to the user as it came. Other statuses, a redirect, no answer before the timeout,
// and a refused connection all give kFailed.
void TstBugger::sending_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("told");
    using E = FakeReportEndpoint;
    QTest::newRow("ok") << E::response(200, "ok") << false << true << kSent;
    QTest::newRow("capitals") << E::response(200, "OK") << false << false << QStringLiteral("OK");
    QTest::newRow("ok and a line break") << E::response(200, "ok\r\n") << false << false << QStringLiteral("ok\r\n");
    QTest::newRow("server's message") << E::response(200, "Data is empty") << false << false
                                      << QStringLiteral("Data is empty");
    QTest::newRow("server error") << E::response(500, "ok") << false << false << kFailed;
    QTest::newRow("redirect") << E::response(301, "ok", "Location: /new.asp\r\n") << false << false << kFailed;
    QTest::newRow("no answer in time") << QByteArray() << false << false << kFailed;
    QTest::newRow("connection refused") << QByteArray() << true << false << kFailed;
}

void TstBugger::sending() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, refused);
    QFETCH(bool, closes);
    QFETCH(QString, told);
    TempHome home;
    FakeUi ui;
    FakeReportEndpoint server;
    server.setReply(answer);
    QUrl url = server.url();
    // A port from refusingPort, so the post is turned away and the server never receives it.
    if (refused) url.setPort(refusingPort());
    pointAt(home, url);
    // 400 ms is enough for the local fake server and keeps the empty-reply row quick.
    SetReportTimeoutMs(400);

    TBuggerFrm frm;
    // The memo starts with the prepared lines. The appended line plays the part of what the user
    // types below them.
    frm.SetReportLines({QStringLiteral("甲 b"), QStringLiteral("c")});
    frm.Memo1->appendPlainText(QStringLiteral("电话：1"));
    frm.show();
    QTest::mouseClick(frm.OkBtn1, Qt::LeftButton);

    if (!refused) {
        QCOMPARE(server.requests.size(), 1);
        // The posted form body holds a single Data field: the memo's three lines joined by CR LF
        // with no trailing break, percent-encoded, with the space sent as '+'.
        QCOMPARE(server.requests.first().body, QByteArray("Data=%BC%D7+b%0D%0Ac%0D%0A%B5%E7%BB%B0%A3%BA1"));
    }
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown.first().kind, IMessageUi::Kind::Information);
    QCOMPARE(ui.shown.first().text, QStringLiteral("\r\n") + told + QStringLiteral("\t"));
    QCOMPARE(frm.isVisible(), !closes);
    // A window that stays open has not been accepted or rejected yet, so its result is still 0.
    QCOMPARE(frm.result(), closes ? int(QDialog::Accepted) : 0);
    // After a failure the text is still there to send again or save.
    QCOMPARE(frm.Memo1->toPlainText(), QStringLiteral("甲 b\nc\n电话：1"));
    // Whatever the outcome, the busy cursor set for the post has been removed.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Cancel, Esc or the title bar's close while the post waits would end the window under it.
void TstBugger::noClosingWhileSending() {
    TempHome home;
    FakeUi ui;
    FakeReportEndpoint server;
    server.setReply(FakeReportEndpoint::response(500, ""));
    pointAt(home, server.url());
    TBuggerFrm frm;
    frm.SetReportLines({QStringLiteral("x")});
    frm.show();
    // Called while the post is still pending, so the Cancel click and close() arrive in the middle
    // of sending and must be ignored.
    server.onRequest = [&](const ReceivedRequest&) {
        frm.CancelBtn1->click();
        frm.close();
    };
    QTest::mouseClick(frm.OkBtn1, Qt::LeftButton);
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(frm.isVisible());
    // The fake server answers 500, so the single box shows the failure text.
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("\r\n") + kFailed + QStringLiteral("\t")});
    // Once the post is over, Cancel closes as always.
    frm.CancelBtn1->click();
    QVERIFY(!frm.isVisible());
    QCOMPARE(frm.result(), int(QDialog::Rejected));
}

void TstBugger::cancelSendsNothing() {
    TempHome home;
    FakeUi ui;
    FakeReportEndpoint server;
    server.setReply(FakeReportEndpoint::response(200, "ok"));
    pointAt(home, server.url());
    TBuggerFrm frm;
    frm.SetReportLines({QStringLiteral("x")});
    frm.show();
    QTest::mouseClick(frm.CancelBtn1, Qt::LeftButton);
    // 50 ms gives any stray post time to reach the server before the check that it never did.
    QTest::qWait(50);
    QVERIFY(!frm.isVisible());
    QVERIFY(server.requests.isEmpty());
    QVERIFY(ui.shown.isEmpty());
}

void TstBugger::saveToFile_data() {
    QTest::addColumn<QString>("pick"); // relative to a temporary folder; empty: cancelled
    QTest::addColumn<bool>("written");
    QTest::newRow("picked") << QStringLiteral("报告.txt") << true;
    QTest::newRow("cancelled") << QString() << false;
    // The subfolders do not exist, so the write fails and an error box names the path.
    QTest::newRow("folder missing") << QStringLiteral("no/such/folder/报告.txt") << false;
}

void TstBugger::saveToFile() {
    QFETCH(QString, pick);
    QFETCH(bool, written);
    QTemporaryDir dir;
    FakeUi ui;
    // The file dialog's queued answer. It is empty for the cancelled row, and QFile::exists of an
    // empty path is false.
    const QString path = pick.isEmpty() ? QString() : dir.filePath(pick);
    ui.fileAnswers = {path};
    TBuggerFrm frm;
    frm.SetReportLines({QStringLiteral("甲 b"), QStringLiteral("c")});
    frm.show();
    press(&frm, QStringLiteral("btnSave1"));

    // Saving never closes the window, whether it succeeded, failed or was cancelled.
    QVERIFY(frm.isVisible());
    QCOMPARE(QFile::exists(path), written);
    if (written) {
        // The file holds the report lines joined by CR LF with no trailing break.
        QCOMPARE(readAll(path), QByteArray("\xE7\x94\xB2 b\r\nc"));
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown.first().kind, IMessageUi::Kind::Information);
        QVERIFY(ui.shown.first().text.contains(path));
    } else if (pick.isEmpty()) {
        QVERIFY(ui.shown.isEmpty());
    } else {
        // Told why, and the window stays for another try.
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown.first().kind, IMessageUi::Kind::Error);
        QVERIFY(ui.shown.first().text.contains(path));
    }
}

// The report window is no shelter: an error raised while it is open gets its own error box.
void TstBugger::errorWhileTheReportIsOpen() {
    TempHome home;
    FakeUi ui;
    // Yes to the first error box opens the report window. No to the second box, raised inside that
    // window, stops a second report from opening.
    ui.answers = {IMessageUi::Yes, IMessageUi::No};
    InstallErrorReporting();
    Failing second;
    second.message = QStringLiteral("第二个错误");
    int boxesWhileOpen = -1;
    bool stillOpen = false;
    whenModal([&](QWidget* w) {
        // sendEvent delivers the event right away, so the second error's box appears while the
        // report window is still shown.
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&second, &e);
        boxesWhileOpen = int(ui.shown.size());
        stillOpen = w->isVisible();
        w->close();
    });
    QVERIFY(!RunGuarded([] { throw AppError(QStringLiteral("第一个错误")); }));

    // Two boxes while the report was open means the second error got its own box before the first
    // report closed.
    QCOMPARE(boxesWhileOpen, 2);
    QVERIFY(stillOpen);
    QVERIFY(ui.shown[0].text.contains(QStringLiteral("第一个错误")));
    QVERIFY(ui.shown[1].text.contains(QStringLiteral("第二个错误")));
    QCOMPARE(ui.shown[1].buttons, IMessageUi::Yes | IMessageUi::No);
}

// Runs under TApplication rather than QTEST_MAIN, so an error thrown out of an event handler, as
// Failing's is, reaches the installed error hook.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TstBugger t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_bugger.moc"
