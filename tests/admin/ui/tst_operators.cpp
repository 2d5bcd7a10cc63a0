// The operators window and the operator editor, driven as the administrator drives them, on both
// engines where the table is involved.
#include "admin/Operator.h"
#include "admin/ui/OperatorEditor.h"
#include "admin/ui/OperatorList.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <functional>

namespace {

struct StoredOperator {
    bool found = false;
    QString password, name, contact, note, rights;
};

struct Fixture : DbFixture {
    using DbFixture::DbFixture;
    void addOperator(const QString& loginId, const QString& password, const QString& rights = {},
                     const QString& name = QStringLiteral("n")) {
        db.Execute("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
                   "values(:L,:P,:N,'c','x',:R)",
                   {DBParam("L", loginId), DBParam("P", password), DBParam("N", name),
                    DBParam("R", rights)});
    }
    StoredOperator stored(const QString& loginId) {
        TRecordSet rs;
        rs.OpenSql("select [Password],Name,Contact,[Note],Rights from operator where LoginId=:L",
                   {DBParam("L", loginId)});
        StoredOperator s;
        MemDataSet* ds = rs.DataSet();
        if (ds->isEmpty()) return s;
        s.found = true;
        s.password = ds->field(0)->asString();
        s.name = ds->field(1)->asString();
        s.contact = ds->field(2)->asString();
        s.note = ds->field(3)->asString();
        s.rights = ds->field(4)->asString();
        return s;
    }
};

#define OPEN_FIXTURE() OPEN_DB_AS(Fixture)

QStringList itemTexts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

void selectOperator(TOperatorsFrm& frm, const QString& loginId) {
    const QList<QListWidgetItem*> found = frm.ListView1->findItems(loginId, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(loginId));
    frm.ListView1->setCurrentItem(found.first());
}

QList<int> tickedNumbers(const TOperatorEditorFrm* ed) {
    QList<int> out;
    for (int i = 0; i < ed->CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = ed->CheckListBox1->item(i);
        if (item->checkState() == Qt::Checked)
            out << item->data(TOperatorEditorFrm::RightNumberRole).toInt();
    }
    return out;
}

// A double click as the mouse makes it: press, release, then the second press that arrives as
// the double click, and its release.
void doubleClick(QWidget* w, const QPoint& at) {
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

void setTicked(TOperatorEditorFrm* ed, int number, bool on) {
    for (int i = 0; i < ed->CheckListBox1->count(); ++i) {
        QListWidgetItem* item = ed->CheckListBox1->item(i);
        if (item->data(TOperatorEditorFrm::RightNumberRole).toInt() == number)
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// An editor with the whole check list, as the operators window builds it.
void addAllRights(TOperatorEditorFrm& ed) {
    for (const TRightInfo& r : RightTable()) ed.AddRight(r.Text, r.Number);
}

// A window with both groups of rights, as ShowOperators leaves it once shown.
void addAllRights(TOperatorsFrm& frm) {
    frm.AddRights(RightsOfGroup(TRightGroup::Application));
    frm.AddRights(RightsOfGroup(TRightGroup::General));
}

// Runs action on the operator editor once it shows. An editor the action leaves open is
// cancelled, so a failed step cannot hang the test.
void onEditor(std::function<void(TOperatorEditorFrm*)> action) {
    whenModal([action](QWidget* w) {
        auto* ed = qobject_cast<TOperatorEditorFrm*>(w);
        if (!ed) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            QFAIL("the modal window is not the operator editor");
        }
        action(ed);
        if (ed->isVisible()) ed->reject();
    });
}

const QString kNoLogin = QStringLiteral("\r\n必须填写登陆名.\t");
const QString kMismatch = QStringLiteral("\r\n两次输入的密码不一样,请重新输入.\t");

} // namespace

class TstOperators : public QObject {
    Q_OBJECT
private slots:
    void listing_data() { addEngineRows(); }
    void listing();
    void checkListBuiltAtShowing_data() { addEngineRows(); }
    void checkListBuiltAtShowing();

    void closeCheck_data();
    void closeCheck();
    void rightsText_data();
    void rightsText();
    void doubleClickToggles_data();
    void doubleClickToggles();

    void modify_data();
    void modify();
    void modifyRefusedReopens_data() { addEngineRows(); }
    void modifyRefusedReopens();
    void add_data() { addEngineRows(); }
    void add();
    void addDuplicateReopens_data() { addEngineRows(); }
    void addDuplicateReopens();
    void remove_data();
    void remove();
};

// Every operator but the super-user, "SA" being an ordinary one; 属性 and 删除 follow the
// selection.
void TstOperators::listing() {
    OPEN_FIXTURE();
    fx.addOperator("li", "p");
    fx.addOperator("SA", "p");
    fx.addOperator("wang", "p");
    TOperatorsFrm frm;
    QCOMPARE(frm.windowTitle(), QStringLiteral("操作员及权限"));
    QStringList names = itemTexts(frm.ListView1);
    names.sort();
    QCOMPARE(names, QStringList({"SA", "li", "wang"}));
    QCOMPARE(frm.ListView1->viewMode(), QListView::IconMode);
    QVERIFY(!frm.btnProp1->isEnabled());
    QVERIFY(!frm.btnDelete1->isEnabled());
    selectOperator(frm, "li");
    QVERIFY(frm.btnProp1->isEnabled());
    QVERIFY(frm.btnDelete1->isEnabled());
    frm.ListView1->clearSelection();
    QVERIFY(!frm.btnProp1->isEnabled());
    QVERIFY(!frm.btnDelete1->isEnabled());
}

// The opener's group comes first; the window adds the general group when it is shown, once.
void TstOperators::checkListBuiltAtShowing() {
    OPEN_FIXTURE();
    QList<int> offered;
    QStringList texts;
    whenModal([&](QWidget* w) {
        auto* frm = qobject_cast<TOperatorsFrm*>(w);
        if (!frm) return qobject_cast<QDialog*>(w)->reject();
        for (int i = 0; i < frm->EditorFrm()->CheckListBox1->count(); ++i) {
            const QListWidgetItem* item = frm->EditorFrm()->CheckListBox1->item(i);
            offered << item->data(TOperatorEditorFrm::RightNumberRole).toInt();
            texts << item->text();
        }
        frm->reject();
    });
    ShowOperators(nullptr, RightsOfGroup(TRightGroup::Application));
    QList<int> numbers;
    QStringList expectedTexts;
    for (const TRightInfo& r : RightTable()) {
        numbers << r.Number;
        expectedTexts << r.Text;
    }
    QCOMPARE(offered, numbers);
    QCOMPARE(texts, expectedTexts);
}

void TstOperators::closeCheck_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message"); // empty: the editor closes with OK
    QTest::addColumn<QString>("focus");
    QTest::newRow("no login name") << "" << "pw" << "pw" << kNoLogin << "edtUserId1";
    QTest::newRow("no login name, passwords differ") << "" << "a" << "b" << kNoLogin << "edtUserId1";
    QTest::newRow("passwords differ") << "li" << "pw1" << "pw2" << kMismatch << "edtPassword1";
    QTest::newRow("passwords differ in case") << "li" << "Pw" << "pw" << kMismatch << "edtPassword1";
    QTest::newRow("trailing blank") << "li" << "pw" << "pw " << kMismatch << "edtPassword1";
    QTest::newRow("one empty") << "li" << "" << "pw" << kMismatch << "edtPassword1";
    QTest::newRow("same") << "li" << "pw" << "pw" << "" << "";
    QTest::newRow("both empty") << "li" << "" << "" << "" << "";
}

// OK needs a login name and the same password twice. A mismatch empties both password edits
// and keeps everything else.
void TstOperators::closeCheck() {
    QFETCH(QString, login);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    FakeUi ui;
    TOperatorEditorFrm ed;
    QCOMPARE(ed.windowTitle(), QStringLiteral("操作员属性"));
    addAllRights(ed);
    ed.show();
    QVERIFY(QTest::qWaitForWindowActive(&ed));
    fill(&ed, "edtUserId1", login);
    fill(&ed, "edtPassword1", first);
    fill(&ed, "edtPassword2", second);
    fill(&ed, "edtName1", "王五");
    fill(&ed, "edtContact1", "555");
    fill(&ed, "edtNote1", "夜班");
    setTicked(&ed, 12, true);
    press(&ed, "OkBtn1");
    if (message.isEmpty()) {
        QVERIFY(ui.shown.isEmpty());
        QVERIFY(!ed.isVisible());
        QCOMPARE(ed.result(), int(QDialog::Accepted));
        QCOMPARE(ed.Passwd(), first);
        return;
    }
    QCOMPARE(ui.texts(), QStringList({message}));
    QVERIFY(ed.isVisible());
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(&ed, focus));
    const bool mismatch = message == kMismatch;
    QCOMPARE(ed.edtPassword1->text(), mismatch ? QString() : first);
    QCOMPARE(ed.edtPassword2->text(), mismatch ? QString() : second);
    QCOMPARE(ed.UserId(), login);
    QCOMPARE(ed.EmpName(), QStringLiteral("王五"));
    QCOMPARE(ed.EmpTel(), QStringLiteral("555"));
    QCOMPARE(ed.EmpNote(), QStringLiteral("夜班"));
    QCOMPARE(ed.Rights(), QStringLiteral(",12,"));
}

void TstOperators::rightsText_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("written");
    QTest::newRow("10 and 11") << ",10,,11," << QList<int>{10, 11} << ",10,,11,";
    QTest::newRow("1 is not inside 10") << ",10," << QList<int>{10} << ",10,";
    QTest::newRow("10000 is not 10") << ",10000," << QList<int>{10000} << ",10000,";
    QTest::newRow("7 is not offered") << ",7,,10," << QList<int>{10} << ",10,";
    QTest::newRow("list order, not text order") << ",10004,,2,,10," << QList<int>{10, 2, 10004}
                                               << ",10,,2,,10004,";
    QTest::newRow("twice in the text") << ",5,,5," << QList<int>{5} << ",5,";
    QTest::newRow("empty") << "" << QList<int>{} << "";
    QTest::newRow("only unknown numbers") << ",7,,99," << QList<int>{} << "";
}

// Reading ticks exactly the entries whose item the text holds; writing walks the list.
void TstOperators::rightsText() {
    QFETCH(QString, given);
    QFETCH(QList<int>, ticked);
    QFETCH(QString, written);
    TOperatorEditorFrm ed;
    addAllRights(ed);
    setTicked(&ed, 8, true); // a tick from before must not survive
    ed.SetRights(given);
    QCOMPARE(tickedNumbers(&ed), ticked);
    QCOMPARE(ed.Rights(), written);
    ed.ClearEditor();
    QCOMPARE(tickedNumbers(&ed), QList<int>());
    QCOMPARE(ed.Rights(), QString());
}

void TstOperators::doubleClickToggles_data() {
    QTest::addColumn<bool>("onBox");
    QTest::newRow("on the text") << false;
    QTest::newRow("on the box") << true;
}

// A double click anywhere on an entry turns its tick over once; a click on the box still ticks.
void TstOperators::doubleClickToggles() {
    QFETCH(bool, onBox);
    TOperatorEditorFrm ed;
    addAllRights(ed);
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    QListWidget* list = ed.CheckListBox1;
    QListWidgetItem* item = list->item(2);
    const QRect row = list->visualItemRect(item);
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = row;
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    const QPoint at = onBox ? box.center() : QPoint(row.right() - 20, row.center().y());
    QVERIFY(onBox == box.contains(at));

    doubleClick(list->viewport(), at);
    QCOMPARE(item->checkState(), Qt::Checked);
    doubleClick(list->viewport(), at);
    QCOMPARE(item->checkState(), Qt::Unchecked);
    QCOMPARE(tickedNumbers(&ed), QList<int>());
    if (onBox) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(item->checkState(), Qt::Checked);
    }
}

void TstOperators::modify_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("legacy");    // the row holds a plain password from an older database
    QTest::addColumn<QString>("typed");  // null: the masked edits are left alone
    QTest::addColumn<QString>("password"); // what the stored value must verify
    for (const auto& [n, e] : engineList()) {
        QTest::newRow(n + " untouched") << e << false << QString() << "old";
        QTest::newRow(n + " new password") << e << false << QStringLiteral("n3w") << "n3w";
        QTest::newRow(n + " both cleared") << e << false << QStringLiteral("") << "";
        QTest::newRow(n + " untouched plain") << e << true << QString() << "old";
        QTest::newRow(n + " plain replaced") << e << true << QStringLiteral("n3w") << "n3w";
    }
}

// 属性 shows the operator with the login name locked and the password masked; OK writes the
// details and the ticked rights (a number the list does not offer is dropped). A stored hash
// left alone is kept byte for byte; anything typed is stored hashed.
void TstOperators::modify() {
    QFETCH(bool, legacy);
    QFETCH(QString, typed);
    QFETCH(QString, password);
    OPEN_FIXTURE();
    const QString before = legacy ? QStringLiteral("old") : HashPassword("old");
    fx.addOperator("li", before, ",7,,10,,10004,", "李四");
    fx.addOperator("wang", "p");
    FakeUi ui;
    TOperatorsFrm frm;
    addAllRights(frm);
    selectOperator(frm, "li");
    onEditor([&](TOperatorEditorFrm* ed) {
        QCOMPARE(ed->UserId(), QStringLiteral("li"));
        QVERIFY(!ed->edtUserId1->isEnabled());
        for (QLineEdit* e : {ed->edtPassword1, ed->edtPassword2}) {
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            QCOMPARE(e->text(), TOperatorEditorFrm::PasswordMask());
        }
        QCOMPARE(ed->EmpName(), QStringLiteral("李四"));
        QCOMPARE(tickedNumbers(ed), QList<int>({10, 10004}));
        if (!typed.isNull()) {
            fill(ed, "edtPassword1", typed);
            fill(ed, "edtPassword2", typed);
        }
        fill(ed, "edtName1", "李四四");
        setTicked(ed, 10, false);
        setTicked(ed, 1, true);
        press(ed, "OkBtn1");
    });
    press(&frm, "btnProp1");
    QCOMPARE(ui.texts(), QStringList());
    const StoredOperator s = fx.stored("li");
    QCOMPARE(s.name, QStringLiteral("李四四"));
    QCOMPARE(s.rights, QStringLiteral(",1,,10004,"));
    if (typed.isNull() && !legacy) QCOMPARE(s.password, before);
    else QVERIFY(IsPasswordHash(s.password));
    QVERIFY(PasswordMatches(s.password, password));
    if (password != "old") QVERIFY(!PasswordMatches(s.password, "old"));
    QCOMPARE(fx.stored("wang").password, QStringLiteral("p"));

    // The window's rows follow the table: a second 属性 left alone keeps what the first stored.
    onEditor([](TOperatorEditorFrm* ed) { press(ed, "OkBtn1"); });
    press(&frm, "btnProp1");
    QCOMPARE(fx.stored("li").password, s.password);
}

// A change the table refuses (the operator was deleted at another desk) shows the error and
// brings the editor back with what was typed.
void TstOperators::modifyRefusedReopens() {
    OPEN_FIXTURE();
    fx.addOperator("li", "p");
    FakeUi ui;
    TOperatorsFrm frm;
    addAllRights(frm);
    selectOperator(frm, "li");
    db.Execute("delete from operator where LoginId='li'");
    QStringList steps;
    onEditor([&](TOperatorEditorFrm* ed) {
        fill(ed, "edtName1", "typed");
        setTicked(ed, 12, true);
        steps << "first";
        onEditor([&](TOperatorEditorFrm* again) {
            steps << "again";
            QCOMPARE(again->EmpName(), QStringLiteral("typed"));
            QCOMPARE(again->Rights(), QStringLiteral(",12,"));
            QCOMPARE(again->UserId(), QStringLiteral("li"));
            press(again, "CancelBtn1");
        });
        press(ed, "OkBtn1");
    });
    press(&frm, "btnProp1");
    QCOMPARE(steps, QStringList({"first", "again"}));
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Information);
    QVERIFY(!fx.stored("li").found);
}

// 添加 starts from an empty, unlocked editor even after 属性 locked it; the new operator is
// stored with a hashed password and an empty rights text when nothing is ticked, and gets a
// list item at the end.
void TstOperators::add() {
    OPEN_FIXTURE();
    fx.addOperator("li", HashPassword("old"), ",10,");
    FakeUi ui;
    TOperatorsFrm frm;
    addAllRights(frm);
    selectOperator(frm, "li");
    onEditor([](TOperatorEditorFrm* ed) {
        QVERIFY(!ed->edtUserId1->isEnabled());
        press(ed, "CancelBtn1");
    });
    press(&frm, "btnProp1");

    onEditor([&](TOperatorEditorFrm* ed) {
        QVERIFY(ed->edtUserId1->isEnabled());
        for (QLineEdit* e : {ed->edtUserId1, ed->edtPassword1, ed->edtPassword2, ed->edtName1,
                             ed->edtContact1, ed->edtNote1})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(tickedNumbers(ed), QList<int>());
        fill(ed, "edtUserId1", "zhao");
        fill(ed, "edtPassword1", "pw");
        fill(ed, "edtPassword2", "pw");
        fill(ed, "edtName1", "赵六");
        fill(ed, "edtContact1", "123");
        fill(ed, "edtNote1", "新人");
        press(ed, "OkBtn1");
    });
    press(&frm, "Button2");
    QCOMPARE(ui.texts(), QStringList());
    const StoredOperator s = fx.stored("zhao");
    QVERIFY(s.found);
    QCOMPARE(s.rights, QString());
    QCOMPARE(s.name, QStringLiteral("赵六"));
    QCOMPARE(s.contact, QStringLiteral("123"));
    QCOMPARE(s.note, QStringLiteral("新人"));
    QVERIFY(IsPasswordHash(s.password));
    QVERIFY(PasswordMatches(s.password, "pw"));
    QCOMPARE(itemTexts(frm.ListView1), QStringList({"li", "zhao"}));

    // The new operator can be opened at once, and OK left alone keeps its password.
    selectOperator(frm, "zhao");
    onEditor([](TOperatorEditorFrm* ed) {
        QCOMPARE(ed->EmpName(), QStringLiteral("赵六"));
        QVERIFY(!ed->edtUserId1->isEnabled());
        press(ed, "OkBtn1");
    });
    press(&frm, "btnProp1");
    QCOMPARE(fx.stored("zhao").password, s.password);
}

// A login name that exists already: the database's error in the information box, the editor
// back with what was typed, and nothing stored or listed.
void TstOperators::addDuplicateReopens() {
    OPEN_FIXTURE();
    fx.addOperator("li", "p", ",10,", "李四");
    FakeUi ui;
    TOperatorsFrm frm;
    addAllRights(frm);
    QStringList steps;
    onEditor([&](TOperatorEditorFrm* ed) {
        fill(ed, "edtUserId1", "li");
        fill(ed, "edtPassword1", "a");
        fill(ed, "edtPassword2", "a");
        fill(ed, "edtName1", "另一个");
        steps << "first";
        onEditor([&](TOperatorEditorFrm* again) {
            steps << "again";
            QCOMPARE(again->UserId(), QStringLiteral("li"));
            QVERIFY(again->edtUserId1->isEnabled());
            QCOMPARE(again->edtPassword1->text(), QStringLiteral("a"));
            QCOMPARE(again->edtPassword2->text(), QStringLiteral("a"));
            QCOMPARE(again->EmpName(), QStringLiteral("另一个"));
            press(again, "CancelBtn1");
        });
        press(ed, "OkBtn1");
    });
    press(&frm, "Button2");
    QCOMPARE(steps, QStringList({"first", "again"}));
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Information);
    QCOMPARE(ui.shown[0].title, QStringLiteral("信息"));
    QVERIFY(ui.shown[0].text.size() > 4);
    const StoredOperator s = fx.stored("li");
    QCOMPARE(s.name, QStringLiteral("李四"));
    QCOMPARE(s.password, QStringLiteral("p"));
    QCOMPARE(itemTexts(frm.ListView1), QStringList({"li"}));
}

void TstOperators::remove_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("answer");
    for (const auto& [n, e] : engineList()) {
        QTest::newRow(n + " OK") << e << int(IMessageUi::Ok);
        QTest::newRow(n + " Cancel") << e << int(IMessageUi::Cancel);
    }
}

// 删除 asks first; only OK removes the row and the item.
void TstOperators::remove() {
    QFETCH(int, answer);
    OPEN_FIXTURE();
    fx.addOperator("li", "p");
    fx.addOperator("wang", "p");
    FakeUi ui;
    ui.answers << answer;
    TOperatorsFrm frm;
    selectOperator(frm, "wang");
    press(&frm, "btnDelete1");
    QCOMPARE(ui.texts(), QStringList({QStringLiteral("\r您确定要删除 wang 吗?\t\t")}));
    QCOMPARE(ui.shown[0].buttons, int(IMessageUi::Ok | IMessageUi::Cancel));
    QVERIFY(fx.stored("li").found);
    if (answer == IMessageUi::Ok) {
        QVERIFY(!fx.stored("wang").found);
        QCOMPARE(itemTexts(frm.ListView1), QStringList({"li"}));
        QVERIFY(frm.ListView1->selectedItems().isEmpty());
        QVERIFY(!frm.btnDelete1->isEnabled());
        QVERIFY(!frm.btnProp1->isEnabled());
    } else {
        QVERIFY(fx.stored("wang").found);
        QCOMPARE(itemTexts(frm.ListView1), QStringList({"li", "wang"}));
    }
}

QTEST_MAIN(TstOperators)
#include "tst_operators.moc"
