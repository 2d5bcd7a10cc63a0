// The workbook reader of the import: CSV decoding and quoting, .xlsx written by libxlsxwriter,
// hand-made zips for the damaged and hostile inputs.
#include "grid/WorkbookReader.h"
#include "data/Errors.h"
#include "XlsFixture.h"
#include "support/StoredZip.h"
#include "support/TestFiles.h"

#include <QDate>
#include <QDateTime>
#include <QStringEncoder>
#include <QTest>
#include <xlsxwriter.h>

namespace {

// One line per row, cells joined by '|': ∅ null, n: number, b: bool, d: date, t: date-time.
QString render(const QVariant& v)
{
    // A null value shows as ∅ whatever its type, since this check comes before the type switch.
    if (v.isNull())
        return QStringLiteral("∅");
    switch (v.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits in 'g' form print whole values without an exponent, so 1e10
        // renders as n:10000000000 and 1234.5 as n:1234.5.
        return QStringLiteral("n:") + QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("b:1") : QStringLiteral("b:0");
    case QMetaType::QDate:
        return QStringLiteral("d:") + v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return QStringLiteral("t:") + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        // Strings and other types print bare, so the text 7 and the number 7 (n:7) stay apart.
        return v.toString();
    }
}

QStringList dump(TWorkbook& wb, const QString& sheet)
{
    // The first line holds the column names, so a sheet without names, such as an empty CSV, dumps
    // as a single empty string.
    QStringList out{wb.ColumnNames(sheet).join(u'|')};
    wb.ReadRows(sheet, [&](const QVariantList& row) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << render(v);
        out << cells.join(u'|');
        // Returning true asks ReadRows for the next row; csvStopsEarly shows that false ends the
        // reading.
        return true;
    });
    return out;
}


// The smallest .xlsx: one sheet "S" with the given sheetData and shared strings.
QByteArray minimalXlsx(const QByteArray& sheetData, const QByteArray& sst = {},
                       quint32 sheetDeclaredSize = 0, const QByteArray& styles = {},
                       const QByteArray& workbookPr = {})
{
    // The styles and shared-strings parts are added only when given, so rows that leave them empty
    // test sheets without those parts.
    QList<ZipEntry> e;
    if (!styles.isEmpty())
        e.append(ZipEntry{"xl/styles.xml", styles});
    // workbookPr sits before <sheets>, which lets the dates rows switch on the 1904 date system.
    e.append(ZipEntry{"xl/workbook.xml",
              "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships\">" + workbookPr + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "</workbook>"});
    e.append(ZipEntry{"xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
              "</Relationships>"});
    if (!sst.isEmpty())
        e.append(ZipEntry{"xl/sharedStrings.xml", sst});
    // sheetDeclaredSize goes to the sheet's entry; badInput uses it to declare sizes of 300 MB and
    // 150 MB that the entry's bytes do not have.
    e.append(ZipEntry{"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>",
              sheetDeclaredSize});
    return storedZip(e);
}

} // namespace

class TstWorkbook : public QObject {
    Q_OBJECT
private slots:
    void csv_data();
    void csv();
    void csvStopsEarly();
    void xlsxWritten_data();
    void xlsxWritten();
    void xlsxCrafted_data();
    void xlsxCrafted();
    void xlsxScanMatchesXmlReader_data();
    void xlsxScanMatchesXmlReader();
    void ods();
    void dates_data();
    void dates();
    void badInput_data();
    void badInput();
    void xls_data();
    void xls();
    void xlsRefused_data();
    void xlsRefused();

private:
    // One temporary directory serves the whole test object; rows reusing a file name overwrite the
    // previous file, and QTemporaryDir removes the directory when the object is destroyed.
    QTemporaryDir dir_;
    // Writes the bytes under name inside dir_ and returns the full path; rows such as 'text named
    // .xlsx' and 'text named .xls' differ only in this name.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir_.filePath(name);
        writeAll(p, bytes);
        return p;
    }
    QString writeXlsx(bool constantMemory);
};

void TstWorkbook::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // The GBK row's bytes come from encoding the text here, so the source holds only UTF-8.
    const QByteArray gbk = QStringEncoder("GBK").encode(QStringLiteral("姓名,电话\n张三,123\n"));
    // 0571 keeps its leading zero: every expected CSV cell is text, none in n: form.
    QTest::newRow("utf-8") << QByteArray("姓名,电话\n张三,0571\n")
                           << QStringList{"姓名|电话", "张三|0571"};
    QTest::newRow("utf-8 bom, crlf") << QByteArray("\xEF\xBB\xBF" "a,b\r\n1,2\r\n")
                                     << QStringList{"a|b", "1|2"};
    QTest::newRow("gbk") << gbk << QStringList{"姓名|电话", "张三|123"};
    // With ';' as separator, the comma in 1,5 is part of the value.
    QTest::newRow("semicolon") << QByteArray("a;b;c\n1,5;2;3\n")
                               << QStringList{"a|b|c", "1,5|2|3"};
    QTest::newRow("tab") << QByteArray("a\tb\n1\t2\n") << QStringList{"a|b", "1|2"};
    QTest::newRow("separator inside quotes does not count")
        << QByteArray("\"x,y,z\";b\n1;2\n") << QStringList{"x,y,z|b", "1|2"};
    QTest::newRow("quotes doubled, line break inside")
        << QByteArray("a,b\n\"say \"\"hi\"\"\",\"two\nlines\"\n")
        << QStringList{"a|b", "say \"hi\"|two\nlines"};
    // The empty name becomes 列 plus its column number, here 列2; since the header also holds 列2
    // literally, the generated one takes _2 while the literal keeps its name, and repeated 姓名
    // counts up _2, _3 from left to right.
    QTest::newRow("empty and duplicate names")
        << QByteArray("姓名,,姓名,列2,姓名\n1,2,3,4,5\n")
        << QStringList{"姓名|列2_2|姓名_2|列2|姓名_3", "1|2|3|4|5"};
    // Both the empty line and the line of only separators are skipped; missing and empty cells
    // become null.
    QTest::newRow("empty cells null, blank lines skipped, short rows padded")
        << QByteArray("a,b,c\n\n1,,3\n,,\n4\n") << QStringList{"a|b|c", "1|∅|3", "4|∅|∅"};
    QTest::newRow("no final line break") << QByteArray("a\nlast") << QStringList{"a", "last"};
    QTest::newRow("header only") << QByteArray("a,b\n") << QStringList{"a|b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{""};
}

void TstWorkbook::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    // The CSV's single sheet is named after the file's base name, here 客户.
    TWorkbook wb(write(QStringLiteral("客户.csv"), bytes));
    QCOMPARE(wb.SheetNames(), QStringList{QStringLiteral("客户")});
    QCOMPARE(dump(wb, QStringLiteral("客户")), expected);
}

void TstWorkbook::csvStopsEarly()
{
    TWorkbook wb(write(QStringLiteral("stop.csv"), "a\n1\n2\n3\n"));
    int seen = 0;
    // The callback stops on the second data row; seen being 2 shows the header is not passed in
    // and nothing is read after false.
    wb.ReadRows(QStringLiteral("stop"), [&](const QVariantList&) { return ++seen < 2; });
    QCOMPARE(seen, 2);
}

// Writes the same workbook either in libxlsxwriter's constant_memory mode, which the xlsxWritten
// rows call inline strings, or in the default mode with a shared-strings table.
QString TstWorkbook::writeXlsx(bool constantMemory)
{
    const QString path = dir_.filePath(constantMemory ? "inline.xlsx" : "shared.xlsx");
    lxw_workbook_options opt{};
    opt.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.toUtf8().constData(), &opt);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy/m/d hh:mm");
    lxw_format* builtin = workbook_add_format(wb);
    // Built-in index 14 is a date format the styles do not spell out as a code, unlike the three
    // custom codes.
    format_set_num_format_index(builtin, 14);
    lxw_format* money = workbook_add_format(wb);
    // A quoted word in the code; the expected n:1234.5 shows the cell still reads as a plain
    // number.
    format_set_num_format(money, "\"元\"#,##0.00");

    lxw_worksheet* ws = workbook_add_worksheet(wb, "客户");
    worksheet_write_string(ws, 0, 0, "姓名", nullptr);
    worksheet_write_string(ws, 0, 1, "金额", nullptr);
    // Column C gets no name and is expected as 列3, while this second 姓名 becomes 姓名_2.
    worksheet_write_string(ws, 0, 3, "姓名", nullptr); // C1 left empty
    worksheet_write_string(ws, 0, 4, "日期", nullptr);
    worksheet_write_string(ws, 0, 5, "时间", nullptr);
    worksheet_write_string(ws, 0, 6, "标志", nullptr);
    worksheet_write_string(ws, 1, 0, "张三", nullptr);
    worksheet_write_number(ws, 1, 1, 1234.5, money);
    // A value under the unnamed column C, expected as n:7 under 列3.
    worksheet_write_number(ws, 1, 2, 7, nullptr);
    lxw_datetime d{2024, 3, 5, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 4, &d, date);
    lxw_datetime t{2024, 3, 5, 14, 30, 0};
    worksheet_write_datetime(ws, 1, 5, &t, stamp);
    worksheet_write_boolean(ws, 1, 6, 1, nullptr);
    // Row 3 left out entirely; row 4 has only a value in E under a built-in date format.
    lxw_datetime d2{1999, 12, 31, 0, 0, 0};
    // Row index 2 is never written and no empty line appears for it in the expected dump; the
    // built-in format still makes this a date.
    worksheet_write_datetime(ws, 3, 4, &d2, builtin);

    lxw_worksheet* ws2 = workbook_add_worksheet(wb, "Sheet2");
    worksheet_write_string(ws2, 0, 0, "x", nullptr);
    worksheet_write_number(ws2, 1, 0, 0.25, nullptr);
    // QCOMPARE leaves the enclosing function with a bare return on failure, which a function
    // returning QString cannot do, so it runs inside a void lambda and the path is returned either
    // way.
    [&] { QCOMPARE(workbook_close(wb), LXW_NO_ERROR); }();
    return path;
}

void TstWorkbook::xlsxWritten_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("inline strings") << true;
}

void TstWorkbook::xlsxWritten()
{
    QFETCH(bool, constantMemory);
    TWorkbook wb(writeXlsx(constantMemory));
    QCOMPARE(wb.SheetNames(), (QStringList{QStringLiteral("客户"), QStringLiteral("Sheet2")}));
    // Both modes must give the same rows, down to the date-time cell read to the second.
    QCOMPARE(dump(wb, QStringLiteral("客户")),
             (QStringList{"姓名|金额|列3|姓名_2|日期|时间|标志",
                          "张三|n:1234.5|n:7|∅|d:2024-03-05|t:2024-03-05 14:30:00|b:1",
                          "∅|∅|∅|∅|d:1999-12-31|∅|∅"}));
    QCOMPARE(dump(wb, QStringLiteral("Sheet2")), (QStringList{"x", "n:0.25"}));
}

void TstWorkbook::xlsxCrafted_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QByteArray>("sst");
    QTest::addColumn<QStringList>("expected");

    // Cells without r take the next column; rich text runs join, phonetic rPh text is left out,
    // and a str cell reads as plain text.
    QTest::newRow("cells without r follow on; rich text runs")
        << QByteArray("<row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>b</t></is></c></row>"
                      "<row><c t=\"s\"><v>1</v></c><c t=\"str\"><v>f</v></c></row>")
        << QByteArray("<sst uniqueCount=\"2\"><si><t>a</t></si><si><r><t>x</t></r><r><t>y</t></r>"
                      "<rPh><t>ignored</t></rPh></si></sst>")
        << QStringList{"a|b", "xy|f"};
    // XFD2 is column 16384 and holds only empty text beyond the single named column; it raises no
    // error, and the r=A2 cell after it still lands in column A.
    QTest::newRow("column 16384 is the last allowed")
        << QByteArray("<row><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>"
                      "<row><c r=\"XFD2\" t=\"inlineStr\"><is><t></t></is></c><c r=\"A2\"><v>1</v></c></row>")
        << QByteArray() << QStringList{"h", "n:1"};
}

void TstWorkbook::xlsxCrafted()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(QByteArray, sst);
    QFETCH(QStringList, expected);
    TWorkbook wb(write(QStringLiteral("crafted.xlsx"), minimalXlsx(sheetData, sst)));
    QCOMPARE(dump(wb, QStringLiteral("S")), expected);
}

// The fast sheet scanner and the full XML reader give the same rows, whether the scanner reads
// the sheet itself or hands over to the reader part way.
void TstWorkbook::xlsxScanMatchesXmlReader_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("expected");
    // Each sheet starts with the names A, B, C.
    const QByteArray head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    const QByteArray names = "<row><c t=\"inlineStr\"><is><t>A</t></is></c><c t=\"inlineStr\"><is><t>B</t></is>"
                             "</c><c t=\"inlineStr\"><is><t>C</t></is></c></row>";
    // Cell references give only the column: A1 and C1 inside row 2 fill A and C of that row, the
    // empty row 3 is dropped, and B3 inside row 4 lands in B; entities decode and the preserved
    // outer blanks stay.
    QTest::newRow("entities, references, comments, spacing")
        << head + "<sheetData>" + names + "\n  <!-- x --><row r='2'>\n <c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a&amp;b&lt;&#20013;&#x6587; </t></is></c>"
                  "<!-- y --><c r=\"C1\" s=\"0\"><v>2.5</v></c></row><row r=\"3\"/>"
                  "<row r=\"4\"><c r=\"B3\" t=\"b\"><v>1</v></c></row></sheetData></worksheet>"
        << QStringList{"A|B|C", " a&b<中文 |∅|n:2.5", "∅|b:1|∅"};
    // A formula's cached <v> is the value, an empty <v/> is null, and run properties add no text.
    QTest::newRow("formulas, empty values, rich runs with properties")
        << head + "<sheetData>" + names + "<row><c><f>SUM(A2:A3)</f><v>3</v></c><c><v/></c>"
                  "<c t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t>x</t></r><r><t>y</t></r>"
                  "<rPh sb=\"0\" eb=\"1\"><t>skip</t></rPh></is></c></row></sheetData></worksheet>"
        << QStringList{"A|B|C", "n:3|∅|xy"};
    // The rows marked 'the reader's' hold forms whose expected rows must match with the scanner on
    // as well as off.
    QTest::newRow("namespace prefixes: the reader's")
        << QByteArray("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>A</x:t></x:is></x:c></x:row>"
                      "<x:row><x:c t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row>"
                      "</x:sheetData></x:worksheet>")
        << QStringList{"A", "p"};
    QTest::newRow("CDATA: the reader's")
        << head + "<sheetData>" + names + "<row><c t=\"inlineStr\"><is><t><![CDATA[<a>]]></t></is></c></row></sheetData></worksheet>"
        << QStringList{"A|B|C", "<a>|∅|∅"};
    // The unknown <odd/> element sits inside a later cell; each of the four rows must appear
    // exactly once with either setting.
    QTest::newRow("a surprise part way: rows once each")
        << head + "<sheetData>" + names + "<row><c><v>1</v></c></row><row><c><v>2</v></c></row>"
                  "<row><c><odd/><v>3</v></c></row><row><c><v>4</v></c></row></sheetData></worksheet>"
        << QStringList{"A|B|C", "n:1|∅|∅", "n:2|∅|∅", "n:3|∅|∅", "n:4|∅|∅"};
}

void TstWorkbook::xlsxScanMatchesXmlReader()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, expected);
    QList<ZipEntry> e;
    e.append(ZipEntry{"xl/workbook.xml",
              "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    e.append(ZipEntry{"xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"});
    e.append(ZipEntry{"xl/worksheets/sheet1.xml", sheet});
    const QString path = write(QStringLiteral("scan.xlsx"), storedZip(e));
    // Indexed by the bool: got[1] is the scanner run, got[0] the reader-only run.
    QStringList got[2];
    for (const bool scan : {true, false}) {
        SetXlsxSheetScan(scan);
        TWorkbook wb(path);
        got[scan] = dump(wb, QStringLiteral("S"));
    }
    // The setting is global, so it is turned back on before the comparisons, which return early on
    // failure and would otherwise leave reader-only mode for later tests.
    SetXlsxSheetScan(true);
    QCOMPARE(got[1], expected);
    QCOMPARE(got[0], expected);
}

namespace {
QByteArray odsFile(const QByteArray& body, const QByteArray& manifest = "<manifest/>")
{
    // The manifest is a parameter so the ods test can mark the package as encrypted.
    return storedZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"META-INF/manifest.xml", manifest},
                      {"content.xml",
                       "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
                       "xmlns:text=\"x\"><office:body><office:spreadsheet>"
                           + body + "</office:spreadsheet></office:body></office:document-content>"}});
}
} // namespace

void TstWorkbook::ods()
{
    // Repeated cells and rows are expanded only up to a value; the filler to the sheet's end
    // (a million empty rows, 16384 empty columns) costs nothing.
    const QByteArray body =
        "<table:table table:name=\"客户\">"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>姓名</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b</text:p>"
        "<text:p>c</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16380\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1.5\"><text:p>1.50</text:p>"
        "</table:table-cell><table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"/><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-03-05\"/><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-03-05T14:30:00\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>"
        "<table:table table:name=\"二\"><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>"
        "</table:table>";
    // Expected: the two repeated empty cells become 列2 and 列3, text:s with c=2 gives two blanks,
    // two text:p paragraphs join with a line break, and the row repeated twice gives two equal
    // rows.
    TWorkbook wb(write(QStringLiteral("a.ods"), odsFile(body)));
    QCOMPARE(wb.SheetNames(), (QStringList{QStringLiteral("客户"), QStringLiteral("二")}));
    QCOMPARE(dump(wb, QStringLiteral("客户")),
             (QStringList{"姓名|列2|列3|a  b\nc", "n:1.5|b:1|d:2024-03-05|t:2024-03-05 14:30:00",
                          "n:1.5|b:1|d:2024-03-05|t:2024-03-05 14:30:00"}));
    QCOMPARE(dump(wb, QStringLiteral("二")), QStringList{"x"});

    // The error must come from the constructor: the QFAIL right after it is reached if opening
    // succeeds.
    try {
        TWorkbook locked(write(QStringLiteral("b.ods"),
                               odsFile(body, "<manifest><manifest:encryption-data/></manifest>")));
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("受密码保护的工作簿无法读取."));
    }
}

void TstWorkbook::dates_data()
{
    // Style 0 is general and style 1 uses numFmt 164 with this code; the data cell uses style 1.
    QTest::addColumn<QByteArray>("formatCode"); // style 1 of the sheet
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Serial 45356 is 2024-03-05, and the .75 fraction adds 18 hours.
    QTest::newRow("custom date") << QByteArray("yyyy-mm-dd") << false << "45356" << "d:2024-03-05";
    QTest::newRow("custom date-time") << QByteArray("m/d/yy h:mm") << false << "45356.75"
                                      << "t:2024-03-05 18:00:00";
    // In the 1904 system serial 0 is the first day of 1904.
    QTest::newRow("1904 system") << QByteArray("yyyy-mm-dd") << true << "0" << "d:1904-01-01";
    // Serial 59 is 28 February and 61 is 1 March, the count stepping over 60.
    QTest::newRow("before the phantom 29 Feb 1900") << QByteArray("yyyy-mm-dd") << false << "59"
                                                    << "d:1900-02-28";
    QTest::newRow("after the phantom 29 Feb 1900") << QByteArray("yyyy-mm-dd") << false << "61"
                                                   << "d:1900-03-01";
    // Letters inside quotes and a bracketed colour name must not make the format count as a date,
    // so 5 stays a number.
    QTest::newRow("letters in quotes are no date") << QByteArray("\"day\" 0") << false << "5"
                                                   << "n:5";
    QTest::newRow("colour in brackets is no date") << QByteArray("[Red]0.00") << false << "5"
                                                   << "n:5";
    // A negative serial gives no date even under a date format.
    QTest::newRow("negative serial stays a number") << QByteArray("yyyy-mm-dd") << false << "-3"
                                                    << "n:-3";
}

void TstWorkbook::dates()
{
    QFETCH(QByteArray, formatCode);
    QFETCH(bool, date1904);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The code is HTML-escaped so quotes such as those around day survive inside the formatCode
    // attribute.
    const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\""
        + QString::fromUtf8(formatCode).toHtmlEscaped().toUtf8() + "\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
        "<xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    const QByteArray sheet = "<row><c t=\"inlineStr\"><is><t>h</t></is></c></row><row><c s=\"1\"><v>"
        + value.toUtf8() + "</v></c></row>";
    TWorkbook wb(write(QStringLiteral("dates.xlsx"),
                       minimalXlsx(sheet, {}, 0, styles,
                                   date1904 ? "<workbookPr date1904=\"1\"/>" : "")));
    QCOMPARE(dump(wb, QStringLiteral("S")), (QStringList{"h", expected}));
}

// Each row names a file, its bytes and the start of the expected AppError message.
void TstWorkbook::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // start of the AppError text

    QTest::newRow("text named .xlsx") << "a.xlsx" << QByteArray("hello") << "不是有效的 Excel 文件";
    QTest::newRow("text named .xls") << "a.xls" << QByteArray("hello") << "不是有效的 Excel 文件";
    QTest::newRow("damaged xls")
        << "a.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + QByteArray(600, '\x01'))
        << "不是有效的 Excel 文件";
    // Same eight leading bytes as the damaged row, followed by zeros instead of 0x01; the row name
    // calls this an encrypted xlsx in an OLE container and expects the password message.
    QTest::newRow("encrypted xlsx (ole container)")
        << "a.xlsx" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + QByteArray(600, '\0'))
        << "受密码保护的工作簿无法读取.";
    const QByteArray good = minimalXlsx("<row><c><v>1</v></c></row>");
    // Keeping only the first half of a good zip must be reported as damage.
    QTest::newRow("truncated zip") << "a.xlsx" << good.left(good.size() / 2) << "文件已损坏";
    QByteArray flipped = good;
    // indexOf finds the '<' of '<v>1', so +3 is the digit.
    flipped[flipped.indexOf("<v>1") + 3] = '2'; // still good XML, but no longer matches its CRC
    QTest::newRow("crc mismatch") << "a.xlsx" << flipped << "文件已损坏";
    QTest::newRow("zip without workbook")
        << "a.xlsx" << storedZip({{"x.txt", "x"}}) << "不是有效的 Excel 文件";
    // 300 MB declared for the sheet exceeds the 200 MB named in the row and gives the too-large
    // message.
    QTest::newRow("entry declared over 200 MB")
        << "a.xlsx" << minimalXlsx("<row/>", {}, 300u * 1024 * 1024) << "文件太大";
    // A shared-string count far beyond the one string present is reported as damage.
    QTest::newRow("absurd shared-string count")
        << "a.xlsx" << minimalXlsx("<row><c t=\"s\"><v>0</v></c></row>",
                                   "<sst uniqueCount=\"99999999999\"><si><t>a</t></si></sst>")
        << "文件已损坏";
    QTest::newRow("shared-string index out of range")
        << "a.xlsx" << minimalXlsx("<row><c t=\"s\"><v>5</v></c></row>",
                                   "<sst uniqueCount=\"1\"><si><t>a</t></si></sst>")
        << "文件已损坏";
    // XFE is one column past XFD, the last one allowed in xlsxCrafted.
    QTest::newRow("more than 16384 columns")
        << "a.xlsx" << minimalXlsx("<row><c r=\"XFE1\"><v>1</v></c></row>") << "工作表 S 的列数超过";
    QTest::newRow("broken sheet xml")
        << "a.xlsx" << minimalXlsx("<row><c><v>1</v></row>") << "文件已损坏";
    // The data line has three values under two names; the message counts the header as row 1 and
    // names the sheet after the file, a.
    QTest::newRow("csv value right of the names")
        << "a.csv" << QByteArray("a,b\n1,2,3\n") << "工作表 a 第 2 行的数据超出了标题行的列数.";
    // 150 MB stays under the size limit but is more than the entry's bytes hold, so this is damage
    // rather than size.
    QTest::newRow("entry declaring more than its bytes hold")
        << "a.xlsx" << minimalXlsx("<row/>", {}, 150u * 1024 * 1024) << "文件已损坏";
    QTest::newRow("csv of UTF-8 and GBK lines")
        << "a.csv" << QByteArray("姓名,电话\n\xD5\xC5\xC8\xFD,1\n") << "文件中混有 UTF-8 和 GBK";
    QTest::newRow("csv in neither encoding")
        << "a.csv" << QByteArray("a,b\n\x81\x20,1\n") << "文件既不是 UTF-8 也不是 GBK";
    QTest::newRow("empty header row")
        << "a.csv" << QByteArray(",,\n张三,1,2\n") << "工作表 a 的第一行(标题行)是空的";
}

void TstWorkbook::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = write(name, bytes);
    try {
        // An error may come on opening or only when a sheet is read, so every sheet is dumped
        // inside the try.
        TWorkbook wb(path);
        for (const QString& s : wb.SheetNames())
            dump(wb, s);
        QFAIL("no error");
    } catch (const AppError& e) {
        // Only the start of the message is checked; a different message fails the row and shows
        // the one received.
        if (!e.message().startsWith(message))
            QFAIL(qPrintable(e.message()));
    }
}

// .xls files come from XlsFixture.h: a BIFF8 stream in a compound file, written here since
// nothing on the build machine writes .xls.
void TstWorkbook::xls_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("expected"); // dump(): names, then the rows

    // Each XlsSheet holds a name and its rows, the first row being the column names.
    const XlsSheet first{QStringLiteral("Customers"),
                         {{"名称", "数量"}, {"甲", 2.0}}};
    const XlsSheet second{QStringLiteral("客户 2"),
                          {{"姓名", "电话"}, {"张三", "13800138000"}, {"Li Si", QVariant()}}};
    QTest::newRow("second sheet, Chinese name")
        << xlsFile({first, second}) << QStringList{"Customers", "客户 2"} << "客户 2"
        << QStringList{"姓名|电话", "张三|13800138000", "Li Si|∅"};
    QTest::newRow("first of two sheets")
        << xlsFile({first, second}) << QStringList{"Customers", "客户 2"} << "Customers"
        << QStringList{"名称|数量", "甲|n:2"};

    // Name matching ignores case here: A repeats a and becomes A_2, the empty third name becomes
    // 列3, and the second a becomes a_3.
    QTest::newRow("duplicate and empty column names")
        << xlsFile({{"S", {{"a", "A", QVariant(), "b", "a"}, {1.0, 2.0, 3.0, 4.0, 5.0}}}})
        << QStringList{"S"} << "S" << QStringList{"a|A_2|列3|b|a_3", "n:1|n:2|n:3|n:4|n:5"};

    // Whole, fractional, large and negative numbers must all read back exactly in n: form.
    QTest::newRow("texts and numbers")
        << xlsFile({{"S", {{"t", "n1", "n2", "n3", "n4"},
                           {"plain ASCII", 42.0, 3.25, -7.0, -0.5},
                           {"空调 维修", 123456789.0, 1e10, -536870912.0, 0.1},
                           {"plain ASCII", 0.0, 536870912.0, -536870913.0, 1234567.891}}}})
        << QStringList{"S"} << "S"
        << QStringList{"t|n1|n2|n3|n4", "plain ASCII|n:42|n:3.25|n:-7|n:-0.5",
                       "空调 维修|n:123456789|n:10000000000|n:-536870912|n:0.1",
                       "plain ASCII|n:0|n:536870912|n:-536870913|n:1234567.891"};

    // Serial 60, Excel's 29 February 1900, reads as 1 March as in .xlsx; a year past 9999
    // arrives as FreeXL's text rather than as an invalid date.
    const QList<XlsSheet> dated{
        {"S",
         {{"d", "n", "t"},
          {QDate(2024, 3, 5), 45356.0, QDateTime(QDate(2024, 3, 5), QTime(18, 0))},
          {QDate(1900, 3, 1), 45356.75, QVariant()},
          {QDate(1900, 2, 28), QVariant::fromValue(XlsSerial{60}), QVariant::fromValue(XlsSerial{60.5, true})},
          {QVariant::fromValue(XlsSerial{3000000}), QVariant(), QVariant()}}}};
    // Column n has no date format, so its serials stay numbers; the XlsSerial built with true
    // reads as a date-time, 60.5 giving noon of 1 March.
    const QStringList datedRows{"d|n|t", "d:2024-03-05|n:45356|t:2024-03-05 18:00:00",
                                "d:1900-03-01|n:45356.75|∅",
                                "d:1900-02-28|d:1900-03-01|t:1900-03-01 12:00:00",
                                "10113-07-20|∅|∅"};
    QTest::newRow("date, custom format") << xlsFile(dated) << QStringList{"S"} << "S" << datedRows;
    // The same rows under built-in format 14 must read identically.
    XlsOptions builtin;
    builtin.builtinDateFormat = true;
    QTest::newRow("date, built-in format 14")
        << xlsFile(dated, builtin) << QStringList{"S"} << "S" << datedRows;

    // The empty row {} leaves no line in the expected dump, while partial rows are padded with
    // nulls.
    QTest::newRow("empty cells null, short rows padded, empty rows skipped")
        << xlsFile({{"S", {{"a", "b", "c"}, {QVariant(), "x"}, {"only"}, {}, {QVariant(), QVariant(), 9.0}}}})
        << QStringList{"S"} << "S" << QStringList{"a|b|c", "∅|x|∅", "only|∅|∅", "∅|∅|n:9"};

    // FreeXL reports a BOOLERR cell as the integer 1/0, so .xls booleans arrive as numbers.
    QTest::newRow("boolean arrives as a number")
        << xlsFile({{"S", {{"b", "c"}, {true, false}}}}) << QStringList{"S"} << "S"
        << QStringList{"b|c", "n:1|n:0"};

    QList<QVariantList> many{{"i", "s"}};
    for (int i = 0; i < 2000; ++i)
        many.append({double(i), QStringLiteral("第%1行").arg(i)});
    QStringList manyRows{"i|s"};
    for (int i = 0; i < 2000; ++i)
        manyRows << QStringLiteral("n:%1|第%1行").arg(i);
    // Over 8224 bytes of shared strings (SST + CONTINUE) and more than one FAT sector.
    QTest::newRow("large sheet")
        << xlsFile({{"S", many}}) << QStringList{"S"} << "S" << manyRows;
}

void TstWorkbook::xls()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sheets);
    QFETCH(QString, sheet);
    QFETCH(QStringList, expected);
    TWorkbook wb(write(QStringLiteral("a.xls"), bytes));
    QCOMPARE(wb.SheetNames(), sheets);
    QCOMPARE(dump(wb, sheet), expected);
}

void TstWorkbook::xlsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // start of the AppError text

    const QList<XlsSheet> sheets{{"S", {{"a", "b"}, {"x", 1.0}}}, {"T", {{"c"}, {2.5}}}};
    XlsOptions xorPass;
    xorPass.filePass = XlsFilePass::Xor;
    // Both the XOR and the RC4 file-password options must be refused with the password message.
    QTest::newRow("password (XOR)") << xlsFile(sheets, xorPass) << "受密码保护的工作簿无法读取.";
    XlsOptions rc4Pass;
    rc4Pass.filePass = XlsFilePass::Rc4;
    QTest::newRow("password (RC4)") << xlsFile(sheets, rc4Pass) << "受密码保护的工作簿无法读取.";

    const QByteArray good = xlsFile(sheets);
    // Cutting the good file at half, after 512 bytes, or 200 bytes before its end must each give
    // the invalid-file message.
    QTest::newRow("truncated to half") << good.left(good.size() / 2) << "不是有效的 Excel 文件";
    QTest::newRow("header only") << good.left(512) << "不是有效的 Excel 文件";
    QTest::newRow("directory cut short") << good.left(good.size() - 200) << "不是有效的 Excel 文件";
}

void TstWorkbook::xlsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // As in badInput, an error may surface while opening or while reading a sheet.
    try {
        TWorkbook wb(write(QStringLiteral("r.xls"), bytes));
        for (const QString& s : wb.SheetNames())
            dump(wb, s);
        QFAIL("no error");
    } catch (const AppError& e) {
        if (!e.message().startsWith(message))
            QFAIL(qPrintable(e.message()));
    }
}

// Creates a QCoreApplication before running the slots, unlike the layout test's appless main.
QTEST_GUILESS_MAIN(TstWorkbook)
#include "tst_workbook.moc"
