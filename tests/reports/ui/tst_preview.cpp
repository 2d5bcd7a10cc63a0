// The report preview: pages arriving while it is open, navigation, zoom, finding text,
// printing and exporting what it shows.
#include "reports/PageSource.h"
#include "reports/ui/Preview.h"
#include "support/FakeUi.h"
#include "support/TestFiles.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Builds a page whose items are stacked one under another, each 1200 wide and 60 high at x 100,
// with the first item's top at y 100 and each next one 100 lower. Each item holds one line, the
// given text, so a three-text page has tops at 100, 200 and 300.
TLaidOutPage pageWith(const QStringList& texts) {
    TLaidOutPage page;
    int y = 100;
    for (const QString& t : texts) {
        TPageItem it;
        it.rect = QRect(100, y, 1200, 60);
        it.lines = {t};
        page.items.push_back(it);
        y += 100;
    }
    return page;
}

// Three pages, then Finish, so the source is complete before a preview opens on it. Page 2 has two
// items that contain the same name, which the find test uses to step twice within one page.
void fill(TPageSource& source) {
    source.Append(pageWith({QStringLiteral("第1页"), QStringLiteral("张三")}));
    source.Append(pageWith({QStringLiteral("第2页"), QStringLiteral("李四"), QStringLiteral("李四光")}));
    source.Append(pageWith({QStringLiteral("第3页"), QStringLiteral("王五")}));
    source.Finish();
}

// Counts the pages of a PDF by running the external pdfinfo tool and reading its "Pages:" line.
int pdfPages(const QString& path) {
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(out);
    // Gives -1 when no "Pages:" line was printed, for example when the tool could not run, so a
    // count comparison fails instead of passing by chance.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TstPreview : public QObject {
    Q_OBJECT
private slots:
    void navigation();
    void pagesArriveWhileOpen();
    void zoom();
    void find();
    void exportPdf();
    void print();
};

void TstPreview::navigation() {
    TPageSource source;
    fill(source);
    TReportPreviewFrm frm(nullptr, &source, QStringLiteral("客户清单"));
    QCOMPARE(frm.windowTitle(), QStringLiteral("预览 - 客户清单"));
    // CurrentPage counts from 0, while the page spin box counts from 1: after one step forward
    // they read 1 and 2.
    QCOMPARE(frm.CurrentPage(), 0);
    QCOMPARE(frm.lblPages1->text(), QStringLiteral("共 3 页"));
    QCOMPARE(frm.lstThumbs1->count(), 3);
    QVERIFY(!frm.tbPrior1->isEnabled() && frm.tbNext1->isEnabled());
    frm.tbNext1->click();
    QCOMPARE(frm.CurrentPage(), 1);
    QCOMPARE(frm.edtPage1->value(), 2);
    frm.tbLast1->click();
    QCOMPARE(frm.CurrentPage(), 2);
    QVERIFY(!frm.tbNext1->isEnabled());
    // Setting the spin box, choosing a thumbnail and calling GoToPage are three separate ways to
    // change the page, and each must move CurrentPage.
    frm.edtPage1->setValue(1);
    QCOMPARE(frm.CurrentPage(), 0);
    frm.lstThumbs1->setCurrentRow(2);
    QCOMPARE(frm.CurrentPage(), 2);
    frm.GoToPage(99); // clamped
    QCOMPARE(frm.CurrentPage(), 2);
}

// The first page shows at once; printing and exporting wait for the last page.
void TstPreview::pagesArriveWhileOpen() {
    TPageSource source;
    source.Append(pageWith({QStringLiteral("一")}));
    TReportPreviewFrm frm(nullptr, &source, QString());
    // Before Finish the label adds the in-progress note to the page count.
    QCOMPARE(frm.lblPages1->text(), QStringLiteral("共 1 页 (排版中...)"));
    QVERIFY(!frm.tbPrint1->isEnabled() && !frm.tbExport1->isEnabled());
    // The page on show stays valid while many more arrive (the pages move in memory).
    frm.show();
    for (int i = 0; i < 40; ++i) {
        source.Append(pageWith({QStringLiteral("二")}));
        // Grabbing renders the form after every append, so the page on show is painted again each
        // time the source's storage grows.
        frm.grab();
    }
    QCOMPARE(frm.lstThumbs1->count(), 41);
    QVERIFY(frm.tbNext1->isEnabled());
    // Finish must update the label and enable printing and exporting without any other call on the
    // form.
    source.Finish();
    QCOMPARE(frm.lblPages1->text(), QStringLiteral("共 41 页"));
    QVERIFY(frm.tbPrint1->isEnabled() && frm.tbExport1->isEnabled());
}

void TstPreview::zoom() {
    TPageSource source;
    fill(source);
    TReportPreviewFrm frm(nullptr, &source, QString());
    frm.show();
    frm.cmbZoom1->setCurrentText(QStringLiteral("100%"));
    // At 100% one unit becomes logicalDpiX / 254 pixels, so a unit is a tenth of a millimetre:
    // 25.4 mm is 254 units, one inch of screen.
    QCOMPARE(frm.Scale(), frm.logicalDpiX() / 254.0);
    frm.cmbZoom1->setCurrentText(QStringLiteral("200%"));
    QCOMPARE(frm.Scale(), 2 * frm.logicalDpiX() / 254.0);
    frm.cmbZoom1->setCurrentText(QStringLiteral("页宽"));
    const int room = frm.Scroll1->viewport()->width();
    // For fit-to-width the 2100-unit A4 width must fill the viewport width less a 16-pixel
    // allowance, to within 2 pixels of rounding.
    QVERIFY(qAbs(2100 * frm.Scale() - (room - 16)) < 2);
    frm.cmbZoom1->setCurrentText(QStringLiteral("整页"));
    // For whole page the 2970-unit A4 height must fit the viewport height.
    QVERIFY(2970 * frm.Scale() <= frm.Scroll1->viewport()->height());
}

// Matches come in page order and wrap around; a text on no page says so.
void TstPreview::find() {
    FakeUi ui;
    TPageSource source;
    fill(source);
    TReportPreviewFrm frm(nullptr, &source, QString());
    QVERIFY(frm.FindNext(QStringLiteral("李四")));
    QCOMPARE(frm.CurrentPage(), 1);
    // The second search for the same text goes on after the first match, so it finds the longer
    // name that starts with it on the same page.
    QVERIFY(frm.FindNext(QStringLiteral("李四"))); // 李四光, same page
    QCOMPARE(frm.CurrentPage(), 1);
    QVERIFY(frm.FindNext(QStringLiteral("王五")));
    QCOMPARE(frm.CurrentPage(), 2);
    // No message has been shown while every search succeeded.
    QVERIFY(ui.shown.isEmpty());
    QVERIFY(!frm.FindNext(QStringLiteral("赵六")));
    // A failed search shows exactly one message, and the test fixes its whole text, including the
    // leading line break and the trailing tab.
    QCOMPARE(ui.texts(), QStringList(QStringLiteral("\r\n找不到 \"赵六\".\t")));
}

void TstPreview::exportPdf() {
    QTemporaryDir dir;
    FakeUi ui;
    ui.fileAnswers << dir.filePath("清单"); // no ending: the format's is added
    TPageSource source;
    fill(source);
    TReportPreviewFrm frm(nullptr, &source, QString());
    frm.ExportClick("pdf");
    // The extension comes from the chosen format, so the file is looked for under the name with
    // ".pdf" added.
    QCOMPARE(pdfPages(dir.filePath("清单.pdf")), 3);
    ui.fileAnswers.clear(); // cancelled dialog: nothing
    frm.ExportClick("html");
    // Only the PDF from the first export is in the directory, so the cancelled HTML export wrote
    // no file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Printing goes through the print dialog (replaced here by one that prints pages 2 to 3 to a
// PDF file).
void TstPreview::print() {
    QTemporaryDir dir;
    const QString out = dir.filePath("printed.pdf");
    // The dialog hook is static and so shared by every form; the old one is kept here and put back
    // below.
    auto saved = TReportPreviewFrm::PrintDialog();
    TReportPreviewFrm::PrintDialog() = [&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        // Page numbers in setFromTo count from 1, so 2 to 3 selects the last two of the three
        // pages.
        printer.setFromTo(2, 3);
        return true;
    };
    TPageSource source;
    fill(source);
    TReportPreviewFrm frm(nullptr, &source, QString());
    frm.PrintClick();
    // Restored before any comparison, because a failing QCOMPARE returns from the function and
    // would leave the replacement dialog in place.
    TReportPreviewFrm::PrintDialog() = saved;
    QCOMPARE(pdfPages(out), 2);
    QProcess p;
    p.start("pdftotext", {out, "-"});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The printed text is shown on failure; it must hold page 2's heading and not page 1's.
    QVERIFY2(text.contains(QStringLiteral("第2页")) && !text.contains(QStringLiteral("第1页")), qPrintable(text));
}

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
