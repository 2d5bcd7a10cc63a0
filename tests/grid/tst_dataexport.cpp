// The export wizard's writers: delimited text with RFC 4180 quoting where needed, escaped HTML,
// byte order mark and GBK bytes, staged writing (cancel and failure leave nothing behind) and
// typed cells in the workbook.
#include "data/Errors.h"
#include "data/Gbk.h"
#include "data/MemDataSet.h"
#include "grid/DataExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// One test row: the Name text, the Price number and an optional Day. A default (invalid) QDate
// leaves the Day cell unloaded.
struct Rec {
    QString name;
    double price;
    QDate day;
};

// Fields: Id (integer), Name (text), Price (float), Day (date).
std::unique_ptr<MemDataSet> makeSet(const QList<Rec>& rows) {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, "Id", QStringLiteral("编号"));
    ds->addField(FieldKind::WideText, "Name", QStringLiteral("名称"));
    ds->addField(FieldKind::Float, "Price", QStringLiteral("单价"));
    ds->addField(FieldKind::DateTime, "Day", QStringLiteral("日期"));
    ds->beginLoad();
    // Ids are numbered from 1 in the order of `rows`, so the first Rec gets Id 1 and the second Id
    // 2. The xlsx test relies on this when it expects 2 in cell A3.
    qint64 id = 0;
    for (const Rec& r : rows) {
        ds->appendLoadRow();
        ds->loadInteger(0, ++id);
        const QByteArray n = r.name.toUtf8();
        ds->loadText(1, n.constData(), std::size_t(n.size()));
        ds->loadFloat(2, r.price);
        if (r.day.isValid()) ds->loadDateTime(3, naiveMsecsOfDate(r.day));
    }
    ds->endLoad();
    return ds;
}

// `fields` holds indices into the four fields built by makeSet, so each must be 0 to 3: `caps` has
// only four entries. Each export column takes its caption from `caps`; a test can override it
// afterwards, as the HTML test does.
TExportOptions opts(TExportFormat f, QList<int> fields,
                    TExportEncoding enc = TExportEncoding::Utf8) {
    TExportOptions o;
    o.format = f;
    o.encoding = enc;
    static const char* caps[] = {"编号", "名称", "单价", "日期"};
    for (int i : fields) o.fields.append({i, QString::fromUtf8(caps[i])});
    return o;
}

// A file that cannot be opened yields "<missing>" rather than empty bytes. That way a missing file
// never compares equal to an expected empty or short content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// UTF-8 exports start with this byte order mark. The GBK rows in encodingBytes_data expect no mark
// before the first caption.
const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

class TestDataExport : public QObject {
    Q_OBJECT

private slots:
    void delimitedQuoting_data();
    void delimitedQuoting();
    void htmlEscapedAndDeclared();
    void encodingBytes_data();
    void encodingBytes();
    void gbkImpossibleValueReported();
    void viewOrderWithoutCursorMove();
    void emptySetWritesHeader_data();
    void emptySetWritesHeader();
    void cancelLeavesNothing();
    void unwritableTargets_data();
    void unwritableTargets();
    void xlsxTypedCells();

private:
    QTemporaryDir dir_;
};

// Each `line` is the record written for `value` in Name and 3200 in Price. CSV quotes a value
// holding a comma, a quote or a line break, and doubles the quotes inside it. Text and Xls quote
// only for tab or CR here, so a comma stays plain.
void TestDataExport::delimitedQuoting_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    const int csv = int(TExportFormat::Csv), txt = int(TExportFormat::Text);
    QTest::newRow("csv ordinary") << csv << QStringLiteral("张三 A") << QByteArray("张三 A,3200,");
    QTest::newRow("csv comma") << csv << "a,b" << QByteArray("\"a,b\",3200,");
    QTest::newRow("csv quote") << csv << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\",3200,");
    QTest::newRow("csv crlf") << csv << "l1\r\nl2" << QByteArray("\"l1\r\nl2\",3200,");
    QTest::newRow("csv lf") << csv << "l1\nl2" << QByteArray("\"l1\nl2\",3200,");
    QTest::newRow("txt comma plain") << txt << "a,b" << QByteArray("a,b\t3200\t");
    QTest::newRow("txt tab") << txt << "a\tb" << QByteArray("\"a\tb\"\t3200\t");
    QTest::newRow("txt cr") << txt << "a\rb" << QByteArray("\"a\rb\"\t3200\t");
    QTest::newRow("xls same as txt") << int(TExportFormat::Xls) << "a\tb"
                                     << QByteArray("\"a\tb\"\t3200\t");
}

void TestDataExport::delimitedQuoting() {
    QFETCH(int, format);
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    auto ds = makeSet({{value, 3200, {}}});
    const QString path = dir_.filePath("q.out");
    // The return value is the number of data rows written, here the single row.
    QCOMPARE(ExportDataSet(*ds, path, opts(TExportFormat(format), {1, 2}), {}), 1);
    // Xls output is tab-separated like Text, so only Csv uses a comma.
    const char* sep = TExportFormat(format) == TExportFormat::Csv ? "," : "\t";
    // Every field, the last one included, is followed by the separator, and each line ends in
    // CRLF. For CSV the header is "名称,单价,\r\n".
    const QByteArray header = QByteArray("名称") + sep + "单价" + sep + "\r\n";
    QCOMPARE(readAll(path), kBom + header + line + "\r\n");
}

// Both the caption (overridden to "A&B") and the value go through HTML escaping of &, <, > and ".
// Each cell ends in &nbsp;, and the meta tag declares the UTF-8 charset.
void TestDataExport::htmlEscapedAndDeclared() {
    auto ds = makeSet({{"<b>&\"x\"", 2.5, {}}});
    const QString path = dir_.filePath("p.html");
    TExportOptions o = opts(TExportFormat::Html, {1, 2});
    o.fields[0].caption = "A&B";
    QCOMPARE(ExportDataSet(*ds, path, o, {}), 1);
    const QByteArray expected =
        "<html>\r\n<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "<title></title>\r\n</head>\r\n<body>\r\n<table>\r\n<tr>\r\n"
        "<td nowrap>A&amp;B&nbsp;</td>\r\n<td nowrap>单价&nbsp;</td>\r\n</tr>\r\n"
        "<tr>\r\n<td nowrap>&lt;b&gt;&amp;&quot;x&quot;&nbsp;</td>\r\n<td nowrap>2.5&nbsp;</td>\r\n"
        "</tr>\r\n</table>\r\n</body>\r\n</html>\r\n";
    QCOMPARE(readAll(path), expected);
}

void TestDataExport::encodingBytes_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("prefix");
    // The header line and one data line with the single exported field, Name. The trailing tab
    // follows the same one-separator-per-field rule as in delimitedQuoting.
    const QString text = QStringLiteral("名称\t\r\n空调\t\r\n");
    const int utf8 = int(TExportEncoding::Utf8), gbk = int(TExportEncoding::Gbk);
    QTest::newRow("txt utf8") << int(TExportFormat::Text) << utf8 << kBom + text.toUtf8();
    QTest::newRow("xls utf8") << int(TExportFormat::Xls) << utf8 << kBom + text.toUtf8();
    QTest::newRow("txt gbk") << int(TExportFormat::Text) << gbk << toGbk(text);
    QTest::newRow("csv gbk") << int(TExportFormat::Csv) << gbk
                             << toGbk(QStringLiteral("名称,\r\n空调,\r\n"));
    QTest::newRow("html gbk")
        << int(TExportFormat::Html) << gbk
        << toGbk(QStringLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" "
                                "content=\"text/html; charset=gbk\">\r\n"));
}

void TestDataExport::encodingBytes() {
    QFETCH(int, format);
    QFETCH(int, encoding);
    QFETCH(QByteArray, prefix);
    auto ds = makeSet({{QStringLiteral("空调"), 1, {}}});
    const QString path = dir_.filePath("e.out");
    ExportDataSet(*ds, path, opts(TExportFormat(format), {1}, TExportEncoding(encoding)), {});
    const QByteArray bytes = readAll(path);
    QVERIFY2(bytes.startsWith(prefix), bytes.left(120).toHex().constData());
    // For GBK, the value's bytes must appear and no '?' may occur, so the conversion did not
    // substitute unmappable characters.
    if (encoding == int(TExportEncoding::Gbk)) {
        QVERIFY(bytes.contains("\xBF\xD5\xB5\xF7")); // 空调 in GBK
        QVERIFY(!bytes.contains("?"));
    }
}

void TestDataExport::gbkImpossibleValueReported() {
    // The emoji in row 2 has no GBK form, while row 1 converts fine. The failure must therefore
    // name the row and the field caption.
    auto ds = makeSet({{QStringLiteral("空调"), 1, {}}, {QStringLiteral("笑😀"), 2, {}}});
    const QString path = dir_.filePath("gbk.txt");
    // dir_ is shared by every test, so a file left from an earlier run could make the later exists
    // check pass or fail for the wrong reason.
    QFile::remove(path);
    try {
        ExportDataSet(*ds, path, opts(TExportFormat::Csv, {1}, TExportEncoding::Gbk), {});
        QFAIL("no error for a value GBK cannot hold");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("第 2 行")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("名称")), qPrintable(e.message()));
    }
    // The glob also catches staged files named after the target, so a failed export leaves neither
    // the file nor a partial copy.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir_.path()).entryList({"gbk.txt*"}, QDir::Files), QStringList());
}

void TestDataExport::viewOrderWithoutCursorMove() {
    // Sorting by Price descending and filtering Price > 2 leaves d(9), b(5) and c(3); a(1) is
    // filtered out. The export must follow this view order.
    auto ds = makeSet({{"a", 1, {}}, {"b", 5, {}}, {"c", 3, {}}, {"d", 9, {}}});
    ds->setSort("Price DESC");
    ds->setFilterText("Price > 2");
    ds->setFiltered(true);
    ds->setRecNo(2);
    const QString path = dir_.filePath("order.csv");
    TExportOptions o = opts(TExportFormat::Csv, {1});
    o.headerLine = false;
    QCOMPARE(ExportDataSet(*ds, path, o, {}), 3);
    QCOMPARE(readAll(path), kBom + "d,\r\nb,\r\nc,\r\n");
    // Record number 2 is unchanged after the export, so walking the rows does not move the data
    // set's cursor.
    QCOMPARE(ds->recNo(), 2);
}

void TestDataExport::emptySetWritesHeader_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("csv") << int(TExportFormat::Csv) << kBom + "名称,单价,\r\n";
    QTest::newRow("txt") << int(TExportFormat::Text) << kBom + "名称\t单价\t\r\n";
}

void TestDataExport::emptySetWritesHeader() {
    QFETCH(int, format);
    QFETCH(QByteArray, expected);
    auto ds = makeSet({});
    const QString path = dir_.filePath("empty.out");
    // An empty data set returns 0 rows but still writes the mark and the header line.
    QCOMPARE(ExportDataSet(*ds, path, opts(TExportFormat(format), {1, 2}), {}), 0);
    QCOMPARE(readAll(path), expected);
}

void TestDataExport::cancelLeavesNothing() {
    QList<Rec> rows;
    // 20000 rows give the export enough work for the progress callback to be called at least
    // twice.
    for (int i = 0; i < 20000; ++i) rows.append({QString::number(i), double(i), {}});
    auto ds = makeSet(rows);
    QTemporaryDir d;
    for (const TExportFormat f : {TExportFormat::Csv, TExportFormat::Xlsx}) {
        const QString fresh = d.filePath("new.out");
        const QString existing = d.filePath("old.out");
        {
            QFile old(existing);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("previous export");
        }
        qint64 lastTotal = 0;
        int calls = 0;
        // The callback returns true on its first call and false on its second, so each export is
        // cancelled at the second progress report. `total` is the row count, 20000.
        auto cancelSecond = [&](qint64, qint64 total) {
            lastTotal = total;
            return ++calls < 2;
        };
        QCOMPARE(ExportDataSet(*ds, fresh, opts(f, {0, 1}), cancelSecond), -1);
        QCOMPARE(lastTotal, 20000);
        // The counter is reset so the export to the existing file is also cancelled at its second
        // call.
        calls = 0;
        QCOMPARE(ExportDataSet(*ds, existing, opts(f, {0, 1}), cancelSecond), -1);
        QVERIFY(!QFile::exists(fresh));
        QCOMPARE(readAll(existing), QByteArray("previous export"));
        // A cancelled export must leave no new file and no staged file, and must keep the earlier
        // content of an existing target.
        QCOMPARE(QDir(d.path()).entryList(QDir::Files), QStringList{"old.out"});
    }
}

void TestDataExport::unwritableTargets_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory name") << "dir";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("read-only folder") << "readonly";
}

// Three targets that cannot be written: a folder bearing the file's name, a path under folders
// that do not exist, and a folder without write permission. Each must raise an error that names
// the path in native form.
void TestDataExport::unwritableTargets() {
    QFETCH(QString, kind);
    QTemporaryDir d;
    QString path;
    if (kind == "dir") {
        QVERIFY(QDir(d.path()).mkdir("target.csv"));
        path = d.filePath("target.csv");
    } else if (kind == "missing") {
        path = d.filePath("no/such/target.csv");
    } else {
        // Root ignores the permission bits, so the read-only case could not fail and is skipped.
        if (::geteuid() == 0) QSKIP("root writes into read-only folders");
        QVERIFY(QDir(d.path()).mkdir("ro"));
        QFile::setPermissions(d.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        path = d.filePath("ro/target.csv");
    }
    auto ds = makeSet({{"a", 1, {}}});
    bool thrown = false;
    try {
        ExportDataSet(*ds, path, opts(TExportFormat::Csv, {1}), {});
    } catch (const AppError& e) {
        thrown = true;
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
    QVERIFY(thrown);
    // isFile rather than exists, because in the "dir" case the path exists as a folder.
    QVERIFY(!QFileInfo(path).isFile());
    // Write permission is restored so QTemporaryDir can delete the folder when it goes out of
    // scope.
    if (kind == "readonly")
        QFile::setPermissions(d.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
}

void TestDataExport::xlsxTypedCells() {
    auto ds = makeSet({{QStringLiteral("张三"), 3200, QDate(2012, 7, 21)},
                       {"<x&y>", 2.5, {}}});
    const QString path = dir_.filePath("book.xlsx");
    // All four fields are exported. Row 1 holds the captions, so data starts at row 2, with
    // columns A to D being Id, Name, Price and Day.
    QCOMPARE(ExportDataSet(*ds, path, opts(TExportFormat::Xlsx, {0, 1, 2, 3}), {}), 2);
    QProcess list;
    // The external unzip tool lists the archive so the test can check that the worksheet entry
    // exists before reading it.
    list.start("unzip", {"-l", path});
    QVERIFY(list.waitForFinished());
    if (list.error() == QProcess::FailedToStart) QSKIP("unzip is not installed");
    QVERIFY(list.readAllStandardOutput().contains("xl/worksheets/sheet1.xml"));
    QProcess sheet;
    sheet.start("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
    QVERIFY(sheet.waitForFinished());
    const QString xml = QString::fromUtf8(sheet.readAllStandardOutput());
    // Numbers and dates carry no type attribute (t="..." would make them text).
    QVERIFY2(xml.contains(QRegularExpression(R"(<c r="C2"(?![^>]*\bt=)[^>]*><v>3200</v></c>)")),
             qPrintable(xml));
    QVERIFY(xml.contains(QRegularExpression(R"(<c r="A3"(?![^>]*\bt=)[^>]*><v>2</v></c>)")));
    // 2012-07-21 is day 41111 of the spreadsheet calendar, with a date format (s=).
    QVERIFY(xml.contains(QRegularExpression(R"(<c r="D2" s="\d+"(?![^>]*\bt=)[^>]*><v>41111</v>)")));
    QVERIFY(xml.contains(QStringLiteral("张三")));
    // Text cells are XML-escaped like the HTML export.
    QVERIFY(xml.contains("&lt;x&amp;y&gt;"));
    QVERIFY(xml.contains("<pane ")); // header row frozen
    QVERIFY(xml.contains("<cols>"));
    // No staged file derived from the target name remains after a successful export.
    QCOMPARE(QDir(dir_.path()).entryList({"book.xlsx.*"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestDataExport)
#include "tst_dataexport.moc"
