// The company information window driven through EditCompany on both engines: what it shows,
// saving and cancelling, a refused save shown again with what was typed, the filled-in rule
// for names typed into it, and the view-only mode of the About box.
#include "admin/Company.h"
#include "admin/ui/CompanyInfo.h"
#include "data/RecordSet.h"
#include "forms/kxCtrls.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The table's one row, read past the object under test: every column but Id, in order.
QStringList tableRow(TDatabase& db) {
    TRecordSet rs;
    rs.setDatabase(&db);
    if (rs.OpenSql("select Id,CompanyName,Manager,Tel,Fax,Address,Zip,Profile,UseCount,Updated "
                   "from Company") != 1)
        return {"rows: " + QString::number(rs.DataSet()->recordCount())};
    QStringList out;
    for (int i = 0; i < 10; ++i) out << rs.DataSet()->field(i)->asString();
    rs.DataSet()->close();
    return out;
}

QString textOf(QWidget* dlg, const char* name) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(child<QWidget>(dlg, name)))
        return memo->toPlainText();
    return child<QLineEdit>(dlg, name)->text();
}

const char* const kControls[] = {"EdtCompany1", "EdtLawMan1", "EdtTel1", "EdtFax1",
                                 "EdtAddress1", "edtZip1", "MemIntrol1"};

// The row the tests start from: a company already described, Updated set and a use count.
void seedRow(TDatabase& db) {
    db.Execute("update Company set CompanyName=:N, Manager=:M, Tel='0571-1', Fax='0571-2', "
               "Address=:A, Zip='310000', Profile=:P, UseCount=7, Updated=:U where Id=1",
               {DBParam("N", QStringLiteral("澄屿空调")), DBParam("M", QStringLiteral("李经理")),
                DBParam("A", QStringLiteral("湖滨路8号")),
                DBParam("P", QStringLiteral("安装\n维修")), DBParam("U", true)});
}

// The window as EditCompany's factory; none afterwards.
struct WindowScope {
    WindowScope() { InstallCompanyInfoWindow(); }
    ~WindowScope() { SetCompanyInfoDialogFactory({}); }
};

// A dialog a step leaves open is cancelled, so a failed step cannot hang the test.
void closeIfOpen(QWidget* dlg) {
    if (dlg->isVisible()) child<QPushButton>(dlg, "CancelBtn1")->click();
}

} // namespace

class TstCompanyInfo : public QObject {
    Q_OBJECT
private slots:
    void showsAndSaves_data() { addEngineRows(); }
    void showsAndSaves();
    void cancelSavesNothing_data() { addEngineRows(); }
    void cancelSavesNothing();
    void emptyTableInsertsThenUpdates_data() { addEngineRows(); }
    void emptyTableInsertsThenUpdates();
    void refusedSaveShowsDialogAgain_data() { addEngineRows(); }
    void refusedSaveShowsDialogAgain();
    void filledInRule_data();
    void filledInRule();
    void viewOnly_data() { addEngineRows(); }
    void viewOnly();
};

// The row's values in the seven controls under their labels; OK saves what was typed, keeps
// Updated and UseCount, and leaves the object holding the saved values.
void TstCompanyInfo::showsAndSaves() {
    OPEN_DB();
    FakeUi ui;
    WindowScope window;
    seedRow(db);
    TCompany company;
    company.LoadCompany();
    QStringList shown, labels;
    QString title;
    bool okEnabled = false;
    whenModal([&](QWidget* dlg) {
        title = dlg->windowTitle();
        for (const char* name : kControls) {
            shown << textOf(dlg, name);
            const QWidget* control = child<QWidget>(dlg, name);
            for (const QLabel* l : dlg->findChildren<QLabel*>())
                if (l->buddy() == control) labels << l->text();
        }
        okEnabled = child<QPushButton>(dlg, "OkBtn1")->isEnabled();
        fill(dlg, "EdtCompany1", QStringLiteral("澄屿空调工程部"));
        fill(dlg, "EdtLawMan1", QStringLiteral("王经理"));
        fill(dlg, "EdtTel1", "0571-88886666");
        fill(dlg, "EdtFax1", "0571-88886667");
        fill(dlg, "EdtAddress1", QStringLiteral("湖滨路 9 号"));
        fill(dlg, "edtZip1", "310001");
        child<QPlainTextEdit>(dlg, "MemIntrol1")->setPlainText(QStringLiteral("安装、维修\n第二行"));
        press(dlg, "OkBtn1");
        closeIfOpen(dlg);
    });
    company.EditCompany(false);

    QCOMPARE(title, QStringLiteral("公司信息"));
    QCOMPARE(labels, (QStringList{"企业名称", "负责人", "联系电话", "传真号码", "地址", "邮编",
                                  "公司简介"}));
    QCOMPARE(shown, (QStringList{"澄屿空调", "李经理", "0571-1", "0571-2", "湖滨路8号", "310000",
                                 "安装\n维修"}));
    QVERIFY(okEnabled);
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
    const QStringList saved = {"1", "澄屿空调工程部", "王经理", "0571-88886666", "0571-88886667",
                               "湖滨路 9 号", "310001", "安装、维修\n第二行", "7", "True"};
    QCOMPARE(tableRow(db), saved);
    QCOMPARE(company.CompanyName, QStringLiteral("澄屿空调工程部"));
    QCOMPARE(company.Profile, QStringLiteral("安装、维修\n第二行"));
    QVERIFY(company.Updated);
}

void TstCompanyInfo::cancelSavesNothing() {
    OPEN_DB();
    FakeUi ui;
    WindowScope window;
    seedRow(db);
    const QStringList before = tableRow(db);
    TCompany company;
    company.LoadCompany();
    whenModal([](QWidget* dlg) {
        fill(dlg, "EdtCompany1", QStringLiteral("别的名字"));
        press(dlg, "CancelBtn1");
    });
    company.EditCompany(false);
    QCOMPARE(tableRow(db), before);
    QCOMPARE(company.CompanyName, QStringLiteral("澄屿空调"));
    QVERIFY(ui.shown.isEmpty());
}

// Without a row the first OK inserts one with Id 0; the second finds and updates it.
void TstCompanyInfo::emptyTableInsertsThenUpdates() {
    OPEN_DB();
    FakeUi ui;
    WindowScope window;
    db.Execute("delete from Company");
    TCompany company;
    company.LoadCompany();
    for (const QString& name : {QStringLiteral("第一次保存"), QStringLiteral("第二次保存")}) {
        whenModal([name](QWidget* dlg) {
            fill(dlg, "EdtCompany1", name);
            press(dlg, "OkBtn1");
            closeIfOpen(dlg);
        });
        company.EditCompany(false);
        const QStringList row = tableRow(db);
        QCOMPARE(row.value(0), "0");
        QCOMPARE(row.value(1), name);
        QCOMPARE(row.value(9), "False");
    }
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
}

// A name longer than the column: the message names the field, the object goes back to the
// table's state and the dialog comes again with what was typed; a fixed name then saves.
void TstCompanyInfo::refusedSaveShowsDialogAgain() {
    OPEN_DB();
    FakeUi ui;
    WindowScope window;
    seedRow(db);
    TCompany company;
    company.LoadCompany();
    const QString tooLong = QString(256, QChar(u'空'));
    QStringList secondShowing;
    whenModal([&](QWidget* dlg) {
        fill(dlg, "EdtCompany1", tooLong);
        fill(dlg, "EdtTel1", "0571-99");
        whenModal([&](QWidget* again) {
            secondShowing << textOf(again, "EdtCompany1") << textOf(again, "EdtTel1");
            fill(again, "EdtCompany1", QString(255, QChar(u'空')));
            press(again, "OkBtn1");
            closeIfOpen(again);
        });
        press(dlg, "OkBtn1");
    });
    company.EditCompany(false);

    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Information);
    QVERIFY2(ui.shown[0].text.contains(QStringLiteral("企业名称")), qPrintable(ui.shown[0].text));
    QCOMPARE(secondShowing, (QStringList{tooLong, "0571-99"}));
    const QStringList row = tableRow(db);
    QCOMPARE(row.value(1), QString(255, QChar(u'空')));
    QCOMPARE(row.value(3), "0571-99");
    QCOMPARE(row.value(9), "True");
}

void TstCompanyInfo::filledInRule_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("filled");
    const struct {
        const char* row;
        const char* name;
        bool filled;
    } cases[] = {
        {"three Chinese (6 bytes)", "澄屿店", false},
        {"four Chinese (8 bytes)", "澄屿空调", true},
        {"seven letters", "Chengyu", false},
        {"eight letters", "ChengyuA", true},
        {"mixed, 7 bytes", "澄屿abc", false},
        {"mixed, 8 bytes", "澄屿abcd", true},
    };
    for (const auto& [engineName, e] : engineList())
        for (const auto& c : cases)
            QTest::addRow("%s: %s", engineName.constData(), c.row)
                << e << QString::fromUtf8(c.name) << c.filled;
}

// A name typed into the window counts as the company being described from eight GBK bytes on,
// also after it went through the table.
void TstCompanyInfo::filledInRule() {
    OPEN_DB();
    QFETCH(QString, name);
    QFETCH(bool, filled);
    FakeUi ui;
    WindowScope window;
    TCompany company;
    company.LoadCompany();
    QVERIFY(!company.IsCompanyFilled());
    whenModal([name](QWidget* dlg) {
        fill(dlg, "EdtCompany1", name);
        press(dlg, "OkBtn1");
        closeIfOpen(dlg);
    });
    company.EditCompany(false);
    QCOMPARE(company.IsCompanyFilled(), filled);
    TCompany reread;
    reread.LoadCompany();
    QCOMPARE(reread.CompanyName, name);
    QCOMPARE(reread.IsCompanyFilled(), filled);
}

// From the About box: the data shows, OK is disabled, neither OK nor Ctrl+Enter closes the
// window, Cancel does, and nothing is written.
void TstCompanyInfo::viewOnly() {
    OPEN_DB();
    FakeUi ui;
    WindowScope window;
    seedRow(db);
    const QStringList before = tableRow(db);
    TCompany company;
    company.LoadCompany();
    QString name;
    bool okEnabled = true, cancelEnabled = false, openAfterOk = false;
    whenModal([&](QWidget* dlg) {
        name = textOf(dlg, "EdtCompany1");
        auto* ok = child<QPushButton>(dlg, "OkBtn1");
        okEnabled = ok->isEnabled();
        cancelEnabled = child<QPushButton>(dlg, "CancelBtn1")->isEnabled();
        fill(dlg, "EdtCompany1", QStringLiteral("改过的名字"));
        ok->click();
        QTest::keyClick(child<QWidget>(dlg, "EdtCompany1"), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(child<QWidget>(dlg, "EdtCompany1"), Qt::Key_Return);
        QMetaObject::invokeMethod(dlg, "accept");
        openAfterOk = dlg->isVisible();
        press(dlg, "CancelBtn1");
    });
    company.EditCompany(true);
    QCOMPARE(name, QStringLiteral("澄屿空调"));
    QVERIFY(!okEnabled);
    QVERIFY(cancelEnabled);
    QVERIFY(openAfterOk);
    QCOMPARE(tableRow(db), before);
    QCOMPARE(company.CompanyName, QStringLiteral("澄屿空调"));
    QVERIFY(ui.shown.isEmpty());
}

QTEST_MAIN(TstCompanyInfo)
#include "tst_companyinfo.moc"
