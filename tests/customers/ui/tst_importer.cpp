// The customer import wizard on both engines: the three pages, the mapping, the preview with
// its batch change, one transaction for the store, and what bad input and a failed store do.
#include "../CustomerFixtures.h"
#include "customers/Bizobjs.h"
#include "customers/ui/ClientImporter.h"
#include "data/Errors.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace {

// A CSV sheet in a temporary folder, handed to the wizard's open dialog.
struct SheetFile {
    QTemporaryDir dir;
    QString path;
    explicit SheetFile(const QByteArray& csv, const char* name = "clients.csv")
        : path(dir.filePath(QString::fromLatin1(name))) {
        writeAll(path, csv);
    }
};

const QByteArray kSheet = "姓名,TEL,购买日期,地址\r\n"
                          "张三,13800000001,2023/1/5,\r\n"
                          "李四,13800000002,2024-02-29,中山路1号\r\n"
                          "王五,13800000003,,\r\n";

// Chooses source for the mapping row whose key is label.
void mapTo(TClientImporterFrm& frm, const QString& label, const QString& source) {
    for (int r = 0; r < frm.ValueListEditor1->rowCount(); ++r) {
        if (frm.ValueListEditor1->item(r, 0)->text() == label) {
            qobject_cast<QComboBox*>(frm.ValueListEditor1->cellWidget(r, 1))->setEditText(source);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no mapping row %1").arg(label)));
}

QString cellOf(const TClientImporterFrm& frm, int row, const QString& field) {
    MemDataSet* ds = frm.Clients()->DataSet();
    return ds->cellText(row, ds->fieldByName(field)->index());
}

int page(const TClientImporterFrm& frm) { return frm.PageControl1->currentIndex(); }

} // namespace

class TstImporter : public QObject {
    Q_OBJECT
private slots:
    void fileChoice();
    void pagesAndMapping_data() { addEngineRows(); }
    void pagesAndMapping();
    void importsRows_data() { addEngineRows(); }
    void importsRows();
    void conversionErrorNamesTheCell_data() { addEngineRows(); }
    void conversionErrorNamesTheCell();
    void failedStoreRollsBackAndRetryStoresAll_data() { addEngineRows(); }
    void failedStoreRollsBackAndRetryStoresAll();
    void emptySheetStoresNothing_data() { addEngineRows(); }
    void emptySheetStoresNothing();
    void batchChange_data() { addEngineRows(); }
    void batchChange();
    void autoMatch_data() { addEngineRows(); }
    void autoMatch();
};

// Cancelling the file choice ends the command without a word; a file that is no workbook is
// refused with a message and no window.
void TstImporter::fileChoice() {
    DbFixture fx(TestDatabase::SQLite);
    QVERIFY(fx.connect());
    FakeUi ui;
    QVERIFY_THROWS_EXCEPTION(SilentAbort, TClientImporterFrm(nullptr));
    QVERIFY(ui.shown.isEmpty());
    SheetFile bad("PK\x03\x04 not really a zip", "bad.xlsx");
    ui.fileAnswers << bad.path;
    QVERIFY_THROWS_EXCEPTION(AppError, TClientImporterFrm(nullptr));
}

void TstImporter::pagesAndMapping() {
    OPEN_DB();
    SheetFile sheet(kSheet);
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    QCOMPARE(frm.cmbTables1->count(), 1);
    QCOMPARE(frm.SourceDBGrid1->model()->rowCount(), 3);
    QCOMPARE(frm.SourceDBGrid1->model()->columnCount(), 4);
    QCOMPARE(frm.SourceDBGrid1->columnWidth(0), 80);
    QVERIFY(!frm.PriBtn1->isEnabled());
    QVERIFY(!frm.ProgressBar1->isVisible());

    frm.NextClick();
    QCOMPARE(page(frm), 1);
    QVERIFY(frm.PriBtn1->isEnabled());
    QStringList keys;
    for (int r = 0; r < frm.ValueListEditor1->rowCount(); ++r) {
        keys << frm.ValueListEditor1->item(r, 0)->text();
        auto* pick = qobject_cast<QComboBox*>(frm.ValueListEditor1->cellWidget(r, 1));
        QCOMPARE(pick->currentText(), QString()); // the mapping starts empty
        QCOMPARE(pick->count(), 5);                // a blank and the four columns
    }
    MemDataSet* ds = frm.Clients()->DataSet();
    QStringList expected;
    for (const QString& name : TClientImporterFrm::TargetFieldNames())
        expected << ds->fieldByName(name)->displayLabel();
    QCOMPARE(keys, expected);
    QCOMPARE(keys.size(), 16);

    frm.NextClick();
    QCOMPARE(page(frm), 2);
    QCOMPARE(frm.NxtBtn1->text(), QStringLiteral("完成(&N)"));
    frm.PriorClick();
    QCOMPARE(frm.NxtBtn1->text(), QStringLiteral("下一步(&N)"));
    frm.PriorClick();
    QCOMPARE(page(frm), 0);
    QVERIFY(!frm.PriBtn1->isEnabled());
}

// Mapped fields arrive converted, with letter case ignored in the source name; unmapped ones
// stay null; back and forward again holds the rows once; the store gives new ids and ten-digit
// look-up codes and reports success.
void TstImporter::importsRows() {
    OPEN_DB();
    addClient(db, 7, "老客户");
    SheetFile sheet(kSheet);
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    frm.NextClick();
    MemDataSet* ds = frm.Clients()->DataSet();
    mapTo(frm, ds->fieldByName("Name")->displayLabel(), "姓名");
    mapTo(frm, ds->fieldByName("Tel")->displayLabel(), "tel");
    mapTo(frm, ds->fieldByName("BuyDate")->displayLabel(), "购买日期");
    frm.NextClick();
    QCOMPARE(ds->recordCount(), 3);
    frm.PriorClick();
    mapTo(frm, ds->fieldByName("Name")->displayLabel(), "姓名"); // the mapping is kept on going back
    frm.NextClick();
    QCOMPARE(page(frm), 2);
    QCOMPARE(ds->recordCount(), 3); // refilled, not added
    QCOMPARE(cellOf(frm, 0, "Tel"), QStringLiteral("13800000001"));
    QCOMPARE(cellOf(frm, 0, "BuyDate"), QStringLiteral("2023-01-05"));

    frm.NxtBtn1->click();
    QCOMPARE(fx.ui.texts(), QStringList(QStringLiteral("导入非常成功,建议打开该资料表查证一下!\t\t")));
    QCOMPARE(fx.ui.shown[0].kind, IMessageUi::Kind::Information);
    QCOMPARE(frm.result(), int(QDialog::Accepted));
    QCOMPARE(ids("select Id from client order by Id"), (QList<qint64>{7, 8, 9, 10}));
    QCOMPARE(scalar("select LookId from client where Id=9").toString(), QStringLiteral("0000000009"));
    QCOMPARE(scalar("select Name from client where Id=9").toString(), QStringLiteral("李四"));
    QCOMPARE(scalar("select Tel from client where Id=10").toString(), QStringLiteral("13800000003"));
    QVERIFY(scalar("select Addr from client where Id=9").isNull()); // not mapped: null
    QVERIFY(scalar("select BuyDate from client where Id=10").isNull());
    QCOMPARE(scalar("select BuyDate from client where Id=9").toDate(), QDate(2024, 2, 29));
}

void TstImporter::conversionErrorNamesTheCell() {
    OPEN_DB();
    SheetFile sheet("姓名,购买日期\r\n张三,2023-1-5\r\n李四,2023/13/45\r\n王五,2023-1-6\r\n");
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    frm.NextClick();
    MemDataSet* ds = frm.Clients()->DataSet();
    mapTo(frm, ds->fieldByName("Name")->displayLabel(), "姓名");
    mapTo(frm, ds->fieldByName("BuyDate")->displayLabel(), "购买日期");
    frm.NxtBtn1->click();
    QCOMPARE(fx.ui.shown.size(), 1);
    QCOMPARE(fx.ui.shown[0].kind, IMessageUi::Kind::Error);
    QCOMPARE(fx.ui.shown[0].text,
             QStringLiteral("第 2 行 %1: “2023/13/45” 不是日期").arg(ds->fieldByName("BuyDate")->displayLabel()));
    QCOMPARE(page(frm), 1); // stays on the mapping page
    QVERIFY(!frm.ProgressBar1->isVisible());
    QCOMPARE(ds->recordCount(), 1); // the rows filled so far stay
    QCOMPARE(count("select count(*) from client"), 0);
}

// An empty name fails the store: nothing is stored, the wizard stays on the preview, and once
// the name is filled in a second attempt stores every row (with fresh ids, not updates).
void TstImporter::failedStoreRollsBackAndRetryStoresAll() {
    OPEN_DB();
    addClient(db, 3);
    SheetFile sheet("姓名,电话\r\n张三,1\r\n,2\r\n王五,3\r\n");
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    frm.NextClick();
    MemDataSet* ds = frm.Clients()->DataSet();
    mapTo(frm, ds->fieldByName("Name")->displayLabel(), "姓名");
    mapTo(frm, ds->fieldByName("Tel")->displayLabel(), "电话");
    frm.NextClick();
    frm.NxtBtn1->click();
    QCOMPARE(fx.ui.shown.size(), 1);
    QCOMPARE(fx.ui.shown[0].text, ds->fieldByName("Name")->displayLabel() + QStringLiteral("不能为空."));
    QCOMPARE(page(frm), 2);
    QCOMPARE(frm.result(), int(QDialog::Rejected));
    QCOMPARE(count("select count(*) from client"), 1);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(cellOf(frm, r, "Id"), QString()); // the failed attempt's ids are gone
        QCOMPARE(cellOf(frm, r, "LookId"), QString());
    }
    QCOMPARE(ds->recNo(), 2); // on the row to correct

    // Typed into the preview grid.
    QAbstractItemModel* m = frm.DBGrid1->model();
    int nameCol = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == ds->fieldByName("Name")->displayLabel()) nameCol = c;
    QVERIFY(nameCol >= 0);
    QVERIFY(m->setData(m->index(1, nameCol), QStringLiteral("李四"), Qt::EditRole));
    frm.NxtBtn1->click();
    QCOMPARE(fx.ui.shown.size(), 2);
    QCOMPARE(fx.ui.shown[1].kind, IMessageUi::Kind::Information);
    QCOMPARE(ids("select Id from client order by Id"), (QList<qint64>{3, 4, 5, 6}));
    QCOMPARE(scalar("select Name from client where Id=5").toString(), QStringLiteral("李四"));
    QCOMPARE(scalar("select LookId from client where Id=4").toString(), QStringLiteral("0000000004"));
}

void TstImporter::emptySheetStoresNothing() {
    OPEN_DB();
    SheetFile sheet("姓名,电话\r\n");
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    frm.NextClick();
    mapTo(frm, frm.Clients()->NameFld()->displayLabel(), "姓名");
    frm.NextClick();
    QCOMPARE(frm.Clients()->DataSet()->recordCount(), 0);
    frm.NxtBtn1->click();
    QCOMPARE(fx.ui.texts(), QStringList(QStringLiteral("导入非常成功,建议打开该资料表查证一下!\t\t")));
    QCOMPARE(count("select count(*) from client"), 0);
}

// N1 writes the entered text into the current column of the selected rows only; nothing
// selected or a cancelled input changes nothing; a value the field cannot take changes nothing.
void TstImporter::batchChange() {
    OPEN_DB();
    SheetFile sheet(kSheet);
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    frm.NextClick();
    mapTo(frm, frm.Clients()->NameFld()->displayLabel(), "姓名");
    mapTo(frm, frm.Clients()->TelFld()->displayLabel(), "TEL");
    frm.NextClick();
    QAbstractItemModel* m = frm.DBGrid1->model();
    int telCol = -1, qtyCol = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString h = m->headerData(c, Qt::Horizontal).toString();
        if (h == frm.Clients()->TelFld()->displayLabel()) telCol = c;
        if (h == frm.Clients()->QtyFld()->displayLabel()) qtyCol = c;
    }
    QVERIFY(telCol >= 0 && qtyCol >= 0);
    auto tels = [&] {
        return QStringList{cellOf(frm, 0, "Tel"), cellOf(frm, 1, "Tel"), cellOf(frm, 2, "Tel")};
    };
    const QStringList before = tels();
    QItemSelectionModel* sel = frm.DBGrid1->selectionModel();

    sel->setCurrentIndex(m->index(1, telCol), QItemSelectionModel::NoUpdate);
    fx.ui.textAnswers << "999";
    frm.N1->trigger(); // nothing selected
    QCOMPARE(tels(), before);

    for (int r : {0, 2})
        sel->select(m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    frm.N1->trigger(); // input cancelled (no answer left)
    QCOMPARE(tels(), before);
    QCOMPARE(fx.ui.prompts.last(), frm.Clients()->TelFld()->displayLabel());

    fx.ui.textAnswers << "999";
    frm.N1->trigger();
    QCOMPARE(tels(), (QStringList{"999", before[1], "999"}));

    sel->setCurrentIndex(m->index(0, qtyCol), QItemSelectionModel::NoUpdate);
    fx.ui.textAnswers << "很多";
    frm.N1->trigger();
    QCOMPARE(fx.ui.shown.size(), 1);
    QVERIFY2(fx.ui.shown[0].text.contains(QStringLiteral("不是整数")), qPrintable(fx.ui.shown[0].text));
    QCOMPARE(cellOf(frm, 0, "Qty"), QString());
}

// 自动匹配 fills the empty rows whose target's label or name equals a source column, ignoring
// letter case and blanks; a row already chosen is left alone.
void TstImporter::autoMatch() {
    OPEN_DB();
    TClientSet probe;
    probe.OpenById(-1);
    const QString nameLabel = probe.NameFld()->displayLabel();
    const QString addrLabel = probe.AddrFld()->displayLabel();
    SheetFile sheet((QStringLiteral(" %1 , tel ,%2,Shop\r\n甲,1,乙,丙\r\n").arg(nameLabel, addrLabel)).toUtf8());
    fx.ui.fileAnswers << sheet.path;
    TClientImporterFrm frm(nullptr);
    frm.NextClick();
    mapTo(frm, probe.ShopFld()->displayLabel(), "tel");
    frm.AutoMatchBtn1->click();
    QMap<QString, QString> chosen;
    for (const TImportColumn& c : frm.Mapping()) chosen.insert(c.target->fieldName(), c.source);
    QCOMPARE(chosen.value("Name").trimmed(), nameLabel);
    QCOMPARE(chosen.value("Tel"), QStringLiteral("tel"));
    QCOMPARE(chosen.value("Addr"), addrLabel);
    QCOMPARE(chosen.value("Shop"), QStringLiteral("tel")); // chosen by hand: kept
    QCOMPARE(chosen.value("Zip"), QString());
}

QTEST_MAIN(TstImporter)
#include "tst_importer.moc"
