// The About box: the product identity, the program's folder opened by a click, the database
// address of either engine, and the company information shown view only.
#include "admin/Company.h"
#include "data/Product.h"
#include "support/About.h"
#include "support/FakeDesktop.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A program folder of its own, without cfg.ini.
struct ProgramHome {
    QTemporaryDir dir;
    ProgramHome() { qputenv("CORVANE_HOME", dir.path().toLocal8Bit()); }
    ~ProgramHome() { qunsetenv("CORVANE_HOME"); }
};

// The label shown beside caption (the next label in the same grid row).
QString valueBeside(QWidget* form, const QString& caption, QLabel** valueLabel = nullptr) {
    for (QLabel* l : form->findChildren<QLabel*>()) {
        if (l->text() != caption) continue;
        auto* grid = form->findChild<QGridLayout*>();
        if (!grid) return QStringLiteral("<no grid>");
        int row = -1, col = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(l), &row, &col, &rs, &cs);
        QLayoutItem* item = grid->itemAtPosition(row, col + 1);
        auto* value = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (!value) return QStringLiteral("<nothing beside>");
        if (valueLabel) *valueLabel = value;
        return value->text();
    }
    return QStringLiteral("<no caption %1>").arg(caption);
}

// The company window as the About box drives it: records how it was set up.
class FakeCompanyWindow : public ICompanyInfoDialog {
public:
    struct Log {
        int shown = 0;
        bool okEnabled = true;
        QString name;
    };
    explicit FakeCompanyWindow(Log& log) : log_(log) {}
    QString CompanyName() const override { return name_; }
    void SetCompanyName(const QString& v) override { name_ = v; }
    QString Lawman() const override { return {}; }
    void SetLawman(const QString&) override {}
    QString Tel() const override { return {}; }
    void SetTel(const QString&) override {}
    QString Address() const override { return {}; }
    void SetAddress(const QString&) override {}
    QString Zip() const override { return {}; }
    void SetZip(const QString&) override {}
    QString Fax() const override { return {}; }
    void SetFax(const QString&) override {}
    QString Profile() const override { return {}; }
    void SetProfile(const QString&) override {}
    void SetOkEnabled(bool on) override { log_.okEnabled = on; }
    bool execute() override {
        ++log_.shown;
        log_.name = name_;
        return false; // the view-only window can only be closed
    }

private:
    Log& log_;
    QString name_;
};

} // namespace

class TstAbout : public QObject {
    Q_OBJECT
private slots:
    void identity();
    void dataAddress_data() { addEngineRows(); }
    void dataAddress();
    void folderOpensOnClick();
    void companyViewOnly();
};

// Name, version with build, code and the program's folder beside their captions; a dialog
// border without a close box, and 确定, Esc and Ctrl+Enter all close it.
void TstAbout::identity() {
    ProgramHome home;
    SetProductIdentity(); // without cfg.ini: the plain build
    FakeUi ui;
    TaboutFrm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("关于..."));
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(valueBeside(&form, QStringLiteral("产品名称:")),
             QStringLiteral("澄屿空调客服管理系统"));
    QCOMPARE(valueBeside(&form, QStringLiteral("产品版本:")),
             QStringLiteral("单机版 1.51.120721 Build120721"));
    QCOMPARE(valueBeside(&form, QStringLiteral("产品代码:")), QStringLiteral("CORVANESA"));
    QCOMPARE(valueBeside(&form, QStringLiteral("安装路径:")),
             QDir::toNativeSeparators(home.dir.path()));
    QCOMPARE(child<QPushButton>(&form, "UserInfoBtn1")->text(), QStringLiteral("用户信息"));
    QVERIFY(child<QPushButton>(&form, "UserInfoBtn1")->isEnabled());
    QCOMPARE(child<QPushButton>(&form, "OkBtn1")->text(), QStringLiteral("确定"));

    enum How { Ok, Esc, CtrlEnter };
    for (const How how : {Ok, Esc, CtrlEnter}) {
        bool open = true;
        whenModal([&](QWidget* w) {
            if (how == Ok)
                press(w, "OkBtn1");
            else if (how == Esc)
                QTest::keyClick(w, Qt::Key_Escape);
            else
                QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
            open = w->isVisible();
            if (open) w->close();
        });
        form.exec();
        QVERIFY2(!open, qPrintable(QStringLiteral("way %1 left it open").arg(int(how))));
    }
    QVERIFY(ui.shown.isEmpty());
}

// 数据地址: the database file's full path on SQLite, the server name on PostgreSQL, each as
// the connection string names it.
void TstAbout::dataAddress() {
    OPEN_DB();
    QString expected = fx.tdb.path();
    if (fx.tdb.engine() == TestDatabase::PostgreSQL) {
        const auto m = QRegularExpression(QStringLiteral("Data Source=([^;]*)"))
                           .match(fx.tdb.connectionString());
        QVERIFY(m.hasMatch());
        expected = m.captured(1);
    } else {
        QVERIFY(QDir::isAbsolutePath(expected));
    }
    QVERIFY(!expected.isEmpty());
    TaboutFrm form;
    QCOMPARE(valueBeside(&form, QStringLiteral("数据地址:")), expected);
}

// Clicking the underlined folder hands that folder to the desktop's file browser.
void TstAbout::folderOpensOnClick() {
    ProgramHome home;
    FakeUi ui;
    FakeDesktop desktop;
    TaboutFrm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel* path = nullptr;
    valueBeside(&form, QStringLiteral("安装路径:"), &path);
    QVERIFY(path);
    QVERIFY(path->font().underline());
    QCOMPARE(path->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(path, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(home.dir.path())});
    QVERIFY(ui.shown.isEmpty());
}

// 用户信息 shows the current company in the company window with OK disabled, and the About box
// stays open.
void TstAbout::companyViewOnly() {
    FakeUi ui;
    FakeCompanyWindow::Log log;
    const CompanyInfoDialogFactory previous =
        SetCompanyInfoDialogFactory([&log]() -> std::unique_ptr<ICompanyInfoDialog> {
            return std::make_unique<FakeCompanyWindow>(log);
        });
    TCompany company;
    company.CompanyName = QStringLiteral("澄屿空调工程部");
    TCompany* previousCompany = CurrentCompany;
    CurrentCompany = &company;
    {
        TaboutFrm form;
        form.show();
        press(&form, "UserInfoBtn1");
        QVERIFY(form.isVisible());
    }
    CurrentCompany = previousCompany;
    SetCompanyInfoDialogFactory(previous);
    QCOMPARE(log.shown, 1);
    QVERIFY(!log.okEnabled);
    QCOMPARE(log.name, QStringLiteral("澄屿空调工程部"));
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
}

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
