// The feedback form: the ten-line text it sends, what it shows when opened, the exit prompt
// setting stored by the check box alone, and 提交 against a report endpoint on 127.0.0.1 that
// answers as scripted (the form closes whatever the answer).
#include "admin/Company.h"
#include "data/Gbk.h"
#include "data/KeyValue.h"
#include "data/Product.h"
#include "forms/kxCtrls.h"
#include "support/FakeReportEndpoint.h"
#include "support/FakeUi.h"
#include "support/Feedback.h"
#include "support/Httper.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The text a request posted: its Data field decoded byte by byte and read as GBK.
QString postedText(const ReceivedRequest& r) {
    if (!r.body.startsWith("Data="))
        return QStringLiteral("<no Data field: %1>").arg(QString::fromLatin1(r.body));
    QByteArray bytes;
    const QByteArray v = r.body.mid(5);
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '+') {
            bytes += ' ';
        } else if (v[i] == '%' && i + 2 < v.size()) {
            bytes += char(v.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            bytes += v[i];
        }
    }
    return fromGbk(bytes);
}

QString refusingUrl() {
    return QStringLiteral("http://127.0.0.1:%1/back.asp").arg(refusingPort());
}

// A program folder of its own whose cfg.ini points the report post at url.
struct ProgramHome {
    QTemporaryDir dir;
    explicit ProgramHome(const QString& url) {
        qputenv("CORVANE_HOME", dir.path().toLocal8Bit());
        QFile cfg(dir.filePath(QStringLiteral("cfg.ini")));
        if (cfg.open(QIODevice::WriteOnly))
            cfg.write("[publish]\r\nReportUrl=" + url.toLatin1() + "\r\nqq=12345678\r\n");
    }
    ~ProgramHome() { qunsetenv("CORVANE_HOME"); }
};

// CurrentCompany and KeyValues for one test; both globals are put back afterwards.
struct ProjectGlobals {
    TCompany company;
    std::unique_ptr<TKeyValue2> keyValues;
    TCompany* previousCompany = CurrentCompany;
    TKeyValue2* previousKeyValues = KeyValues;
    explicit ProjectGlobals(bool withKeyValues) {
        CurrentCompany = &company;
        if (withKeyValues) keyValues = std::make_unique<TKeyValue2>();
        KeyValues = keyValues.get();
    }
    ~ProjectGlobals() {
        CurrentCompany = previousCompany;
        KeyValues = previousKeyValues;
    }
};

void describeCompany(TCompany& c) {
    c.CompanyName = QStringLiteral("澄屿空调工程部");
    c.Manager = QStringLiteral("李经理");
    c.Tel = "0571-88886666";
    c.Fax = "0571-88886667";
    c.Address = QStringLiteral("湖滨路8号");
    c.Zip = "310000";
}

const QString rule = QString(45, u'-');

// A form that stays open after a step is cancelled, so a failed step cannot hang the test.
void closeIfOpen(QWidget* dlg) {
    if (dlg->isVisible()) QMetaObject::invokeMethod(dlg, "done", Q_ARG(int, QDialog::Rejected));
}

} // namespace

class TstFeedback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetProductIdentity(); }

    void feedbackText_data();
    void feedbackText();
    void opening_data();
    void opening();
    void checkBoxStoredAtOnce_data();
    void checkBoxStoredAtOnce();
    void failedWriteKeepsBox_data() { addEngineRows(); }
    void failedWriteKeepsBox();
    void submit_data();
    void submit();
    void typedTextCancelledOrSent();
};

void TstFeedback::feedbackText_data() {
    QTest::addColumn<QStringList>("fields"); // company, address, zip, linkman, tel, email, note
    QTest::addColumn<QString>("expected");
    QTest::newRow("all empty: still ten lines")
        << QStringList(7, QString())
        << "      Company: \r\n      Address: \r\n          Zip: \r\n      Linkman: \r\n"
           "      LinkTel: \r\n        Email: \r\n         Note: \r\n" +
               rule + "\r\n\r\n" + rule + "\r\n";
    QTest::newRow("filled, note of LF lines")
        << QStringList{QStringLiteral("澄屿空调"),
                       QStringLiteral("湖滨路 8 号"),
                       "310000",
                       QStringLiteral("李经理"),
                       "0571-1",
                       "a@b.cn",
                       QStringLiteral("第一行\n第二行\n\n第四行")}
        << QStringLiteral(
               "      Company: 澄屿空调\r\n      Address: 湖滨路 8 号\r\n          Zip: 310000\r\n"
               "      Linkman: 李经理\r\n      LinkTel: 0571-1\r\n        Email: a@b.cn\r\n"
               "         Note: \r\n") +
               rule + QStringLiteral("\r\n第一行\r\n第二行\r\n\r\n第四行\r\n") + rule + "\r\n";
    QTest::newRow("note already in CR LF is not doubled")
        << QStringList{"", "", "", "", "", "", "one\r\ntwo"}
        << "      Company: \r\n      Address: \r\n          Zip: \r\n      Linkman: \r\n"
           "      LinkTel: \r\n        Email: \r\n         Note: \r\n" +
               rule + "\r\none\r\ntwo\r\n" + rule + "\r\n";
}

// Every label is 15 characters, every line ends with CR LF, the note sits between the rules.
void TstFeedback::feedbackText() {
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    const FeedbackContents c{fields[0], fields[1], fields[2], fields[3],
                             fields[4], fields[5], fields[6]};
    QCOMPARE(FeedbackText(c), expected);
}

void TstFeedback::opening_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("prompt");
    for (const auto& [name, e] : engineList()) {
        QTest::addRow("%s: exit prompt on", name.constData()) << e << true;
        QTest::addRow("%s: exit prompt off", name.constData()) << e << false;
    }
}

// The box follows the stored setting; the contact fields come from the company, the user's
// text and the e-mail start empty.
void TstFeedback::opening() {
    OPEN_DB();
    QFETCH(bool, prompt);
    FakeUi ui;
    ProjectGlobals globals(true);
    describeCompany(globals.company);
    {
        TKeyValue2 earlier; // what an earlier run left
        earlier.SetFeedbackPrompt(prompt);
    }
    TFeedbackFrm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("用户反馈表"));
    QCOMPARE(child<QPushButton>(&form, "OkBtn1")->text(), QStringLiteral("提交(&S)"));
    auto* box = child<QCheckBox>(&form, "CheckBox1");
    QCOMPARE(box->text(), QStringLiteral("退出系统时请显示此反馈表单"));
    QCOMPARE(box->isChecked(), prompt);
    QCOMPARE(child<QLineEdit>(&form, "edtCompany1")->text(), QStringLiteral("澄屿空调工程部"));
    QCOMPARE(child<QLineEdit>(&form, "edtAddress1")->text(), QStringLiteral("湖滨路8号"));
    QCOMPARE(child<QLineEdit>(&form, "edtZip1")->text(), "310000");
    QCOMPARE(child<QLineEdit>(&form, "edtLinkman1")->text(), QStringLiteral("李经理"));
    QCOMPARE(child<QLineEdit>(&form, "edtLinkTel1")->text(), "0571-88886666");
    QCOMPARE(child<QLineEdit>(&form, "edtEmail1")->text(), QString());
    QCOMPARE(child<QPlainTextEdit>(&form, "MmNote1")->toPlainText(), QString());
    // Each field is announced by its caption.
    QStringList captions;
    for (const char* name :
         {"edtCompany1", "edtAddress1", "edtZip1", "edtLinkman1", "edtLinkTel1", "edtEmail1"})
        for (const QLabel* l : form.findChildren<QLabel*>())
            if (l->buddy() == child<QWidget>(&form, name)) captions << l->text();
    QCOMPARE(captions, (QStringList{"用户名称：", "通信地址：", "邮政编码：", "联系人：",
                                    "联系电话：", "E-mail："}));
    QVERIFY(ui.shown.isEmpty());
}

void TstFeedback::checkBoxStoredAtOnce_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("submit"); // else cancel
    for (const auto& [name, e] : engineList()) {
        QTest::addRow("%s: untick, cancel", name.constData()) << e << true << false;
        QTest::addRow("%s: tick, cancel", name.constData()) << e << false << false;
        QTest::addRow("%s: untick, submit fails", name.constData()) << e << true << true;
    }
}

// The click alone stores the setting: cancelling or a failed post keeps the new state, and the
// next run reads it. The other key's row is left alone.
void TstFeedback::checkBoxStoredAtOnce() {
    OPEN_DB();
    QFETCH(bool, before);
    QFETCH(bool, submit);
    FakeUi ui;
    ProgramHome home(refusingUrl());
    ProjectGlobals globals(true);
    {
        TKeyValue2 earlier;
        earlier.SetFeedbackPrompt(before);
        earlier.SetDailyTipPrompt(true);
    }
    int result = -1;
    whenModal([&](QWidget* dlg) {
        press(dlg, "CheckBox1");
        press(dlg, submit ? "OkBtn1" : "CancelBtn1");
        closeIfOpen(dlg);
    });
    {
        TFeedbackFrm form;
        result = form.exec();
    }
    QCOMPARE(result, submit ? int(QDialog::Accepted) : int(QDialog::Rejected));
    TKeyValue2 nextRun;
    QCOMPARE(nextRun.FeedbackPrompt(), !before);
    QVERIFY(nextRun.DailyTipPrompt());
    QCOMPARE(ui.shown.size(), submit ? 1 : 0);
}

// A click whose write fails is reported and the box goes back to what is stored.
void TstFeedback::failedWriteKeepsBox() {
    OPEN_DB();
    FakeUi ui;
    ProjectGlobals globals(true);
    KeyValues->SetFeedbackPrompt(true);
    TFeedbackFrm form;
    db.Execute(QStringLiteral("drop table keyvalue"));
    press(&form, "CheckBox1");
    QVERIFY(child<QCheckBox>(&form, "CheckBox1")->isChecked());
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Error);
}

void TstFeedback::submit_data() {
    QTest::addColumn<int>("status"); // 0: nothing listens
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    const QString failed =
        QStringLiteral("对不起,发送失败,请检查网络后重试,如果仍不成功请与我们QQ联系12345678.");
    QTest::newRow("ok") << 200 << QByteArray("ok") << QStringLiteral(":) 反馈成功！谢谢您的支持！");
    QTest::newRow("OK in capitals is shown") << 200 << QByteArray("OK") << QStringLiteral("OK");
    QTest::newRow("ok and a line break is shown")
        << 200 << QByteArray("ok\r\n") << QStringLiteral("ok\r\n");
    QTest::newRow("server's own message")
        << 200 << QByteArray("busy, try later") << QStringLiteral("busy, try later");
    QTest::newRow("server error") << 500 << QByteArray("ok") << failed;
    QTest::newRow("nothing listens") << 0 << QByteArray() << failed;
}

// 提交 posts what the fields hold (all empty here, still the ten lines), shows one plain box
// and closes the form with OK whatever the answer; the busy cursor shows only while waiting.
void TstFeedback::submit() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    FakeUi ui;
    FakeReportEndpoint endpoint;
    endpoint.setReply(FakeReportEndpoint::response(status, reply));
    bool busyWhileWaiting = false;
    endpoint.onRequest = [&](const ReceivedRequest&) {
        const QCursor* c = QGuiApplication::overrideCursor();
        busyWhileWaiting = c && c->shape() == Qt::WaitCursor;
    };
    ProgramHome home(status ? endpoint.url().toString() : refusingUrl());
    ProjectGlobals globals(false);
    bool cursorDuringBox = true;
    ui.onShow = [&](const ShownBox&) {
        cursorDuringBox = QGuiApplication::overrideCursor() != nullptr;
    };
    int result = -1;
    whenModal([](QWidget* dlg) {
        press(dlg, "OkBtn1");
        closeIfOpen(dlg);
    });
    {
        TFeedbackFrm form;
        result = form.exec();
    }
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Plain);
    QCOMPARE(ui.shown[0].text, message);
    QVERIFY(!cursorDuringBox);
    QVERIFY(!QGuiApplication::overrideCursor());
    if (status) {
        QCOMPARE(endpoint.requests.size(), 1);
        QVERIFY(busyWhileWaiting);
        QCOMPARE(postedText(endpoint.requests[0]),
                 "      Company: \r\n      Address: \r\n          Zip: \r\n      Linkman: \r\n"
                 "      LinkTel: \r\n        Email: \r\n         Note: \r\n" +
                     rule + "\r\n\r\n" + rule + "\r\n");
    }
}

// What the user typed reaches the endpoint as typed; Cancel sends nothing and says nothing.
void TstFeedback::typedTextCancelledOrSent() {
    FakeUi ui;
    FakeReportEndpoint endpoint;
    endpoint.setReply(FakeReportEndpoint::response(200, "ok"));
    ProgramHome home(endpoint.url().toString());
    ProjectGlobals globals(false);
    describeCompany(globals.company);
    whenModal([](QWidget* dlg) {
        child<QPlainTextEdit>(dlg, "MmNote1")
            ->setPlainText(QStringLiteral("希望增加短信提醒\n谢谢"));
        press(dlg, "CancelBtn1");
        closeIfOpen(dlg);
    });
    {
        TFeedbackFrm form;
        QCOMPARE(form.exec(), int(QDialog::Rejected));
    }
    QVERIFY(endpoint.requests.isEmpty());
    QVERIFY(ui.shown.isEmpty());

    whenModal([](QWidget* dlg) {
        child<QPlainTextEdit>(dlg, "MmNote1")
            ->setPlainText(QStringLiteral("希望增加短信提醒\n谢谢"));
        fill(dlg, "edtEmail1", "li@example.cn");
        press(dlg, "OkBtn1");
        closeIfOpen(dlg);
    });
    ShowFeedbackForm(nullptr);
    QCOMPARE(endpoint.requests.size(), 1);
    QCOMPARE(
        postedText(endpoint.requests[0]),
        QStringLiteral(
            "      Company: 澄屿空调工程部\r\n      Address: 湖滨路8号\r\n          Zip: 310000\r\n"
            "      Linkman: 李经理\r\n      LinkTel: 0571-88886666\r\n"
            "        Email: li@example.cn\r\n         Note: \r\n") +
            rule + QStringLiteral("\r\n希望增加短信提醒\r\n谢谢\r\n") + rule + "\r\n");
    QCOMPARE(ui.texts(), QStringList{QStringLiteral(":) 反馈成功！谢谢您的支持！")});
}

QTEST_MAIN(TstFeedback)
#include "tst_feedback.moc"
