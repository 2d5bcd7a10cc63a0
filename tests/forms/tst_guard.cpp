// The guard between commands and Qt: errors of a handler reach the error report where the handler
// returns, the silent abort reaches nobody, and nothing unwinds through Qt's frames.
#include "data/Errors.h"
#include "forms/aDlg.h"
#include "forms/Guard.h"
#include "support/FakeUi.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

// A dialog whose close check fails.
class FailingDlg : public TADlgFrm {
public:
    using TADlgFrm::TADlgFrm;
    // The close check throws; dialogCloseCheckFails shows that the error is reported and the
    // dialog stays open.
    void accept() override { throw AppError(QStringLiteral("值不合法")); }
};

// An object whose own event handler fails, for the application's last net.
class FailingObject : public QObject {
public:
    // Only QEvent::User throws; every other event goes on to QObject.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw AppError(QStringLiteral("事件出错"));
        return QObject::event(e);
    }
};

} // namespace

class TstGuard : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. The empty handler restores the default error box, so a handler set in
    // one test does not leak into the next.
    void init() { SetUnhandledErrorHandler({}); }
    void errorsOfAHandler_data();
    void errorsOfAHandler();
    void handlerReplacesTheErrorBox();
    void throwingButtonClickedManyTimes();
    void dialogCloseCheckFails();
    void guardedMenuEntry();
    void applicationIsTheLastNet();
};

void TstGuard::errorsOfAHandler_data() {
    // kind picks what the handler throws: 0 nothing, 1 AppError, 2 std::runtime_error, 3
    // SilentAbort, 4 a plain int.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("completes");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("returns") << 0 << true << QStringList();
    QTest::newRow("program error") << 1 << false << QStringList{QStringLiteral("数据库连接断开")};
    QTest::newRow("standard error") << 2 << false << QStringList{QStringLiteral("bad thing")};
    QTest::newRow("silent abort") << 3 << false << QStringList();
    QTest::newRow("anything else") << 4 << false << QStringList{QStringLiteral("未知错误.")};
}

void TstGuard::errorsOfAHandler() {
    QFETCH(int, kind);
    QFETCH(bool, completes);
    QFETCH(QStringList, shown);
    FakeUi ui;
    bool ran = false;
    // RunGuarded returns true only when the handler returns normally; any throw, SilentAbort
    // included, gives false.
    const bool done = RunGuarded([&] {
        ran = true;
        switch (kind) {
        case 1: throw AppError(QStringLiteral("数据库连接断开"));
        case 2: throw std::runtime_error("bad thing");
        case 3: throw SilentAbort();
        case 4: throw 42;
        }
    });
    QVERIFY(ran);
    QCOMPARE(done, completes);
    QCOMPARE(ui.texts(), shown);
    // Every box shown is an error box titled 错误 with an OK button alone.
    for (const ShownBox& b : ui.shown) {
        QCOMPARE(b.kind, IMessageUi::Kind::Error);
        QCOMPARE(b.title, QStringLiteral("错误"));
        QCOMPARE(b.buttons, int(IMessageUi::Ok));
    }
}

void TstGuard::handlerReplacesTheErrorBox() {
    FakeUi ui;
    QStringList reported;
    SetUnhandledErrorHandler([&](const QString& m) { reported << m; });
    // With a handler set, the message goes to the handler and no box appears.
    RunGuarded([] { throw AppError(QStringLiteral("甲")); });
    // A handler that fails itself falls back to the plain box.
    SetUnhandledErrorHandler([](const QString&) { throw std::runtime_error("report failed"); });
    RunGuarded([] { throw AppError(QStringLiteral("乙")); });
    SetUnhandledErrorHandler({});
    QCOMPARE(reported, QStringList{QStringLiteral("甲")});
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("乙")});
}

// Each click reports its error once and the button stays usable; under the sanitized build the
// leak check at exit shows that no click leaves anything behind.
void TstGuard::throwingButtonClickedManyTimes() {
    FakeUi ui;
    int reports = 0;
    SetUnhandledErrorHandler([&](const QString& m) {
        QCOMPARE(m, QStringLiteral("按钮出错"));
        ++reports;
    });
    QWidget w;
    auto* b = new QPushButton(QStringLiteral("保存"), &w);
    b->setObjectName(QStringLiteral("btnSave1"));
    int clicks = 0;
    // Guarded wraps the lambda in the same net as RunGuarded, so the throw ends inside the slot
    // and never unwinds through the signal's emission.
    QObject::connect(b, &QPushButton::clicked, &w, Guarded([&] {
        ++clicks;
        throw AppError(QStringLiteral("按钮出错"));
    }));
    w.show();
    for (int i = 0; i < 2000; ++i)
        QTest::mouseClick(b, Qt::LeftButton);
    SetUnhandledErrorHandler({});
    QCOMPARE(clicks, 2000);
    QCOMPARE(reports, 2000);
    // The handler took every report, so no box was shown.
    QVERIFY(ui.shown.isEmpty());
}

void TstGuard::dialogCloseCheckFails() {
    FakeUi ui;
    FailingDlg dlg;
    dlg.show();
    QTest::mouseClick(dlg.OkBtn1, Qt::LeftButton);
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("值不合法")});
    QVERIFY(dlg.isVisible());
    // The result is still 0, QDialog's starting value, because accept never completed.
    QCOMPARE(dlg.result(), 0);
}

void TstGuard::guardedMenuEntry() {
    FakeUi ui;
    QAction a(QStringLiteral("删除"));
    int runs = 0;
    QObject::connect(&a, &QAction::triggered, &a, Guarded([&] {
        ++runs;
        throw SilentAbort();
    }));
    // The second trigger still runs, which shows the connection survives a SilentAbort.
    a.trigger();
    a.trigger();
    QCOMPARE(runs, 2);
    QVERIFY(ui.shown.isEmpty());
}

void TstGuard::applicationIsTheLastNet() {
    FakeUi ui;
    FailingObject o;
    QEvent e(QEvent::User);
    // The throw is caught by the application, which reports the message; sendEvent returns false.
    QCOMPARE(QCoreApplication::sendEvent(&o, &e), false);
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("事件出错")});
}

int main(int argc, char** argv) {
    // A TApplication is built instead of using QTEST_MAIN, because applicationIsTheLastNet relies
    // on the application catching errors thrown in event handlers.
    TApplication app(argc, argv);
    TstGuard t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_guard.moc"
