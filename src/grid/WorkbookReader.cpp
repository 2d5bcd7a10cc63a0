/*
 * Picks a reader from the file's first bytes and its extension, then turns that reader's raw rows
 * into the column names and data rows the import uses. A zip signature leads to the .ods or .xlsx
 * reader, and an OLE signature leads to the .xls reader unless the extension marks an encrypted
 * package. Any other file, except one with a spreadsheet extension, is read whole as CSV: it is
 * decoded as UTF-8 or GBK and split into fields by ParseCsvText. ColumnNames keeps only the first
 * row and makes its names unique. ReadRows keeps that row's width, then trims, checks, normalises
 * and pads every later row before handing it on.
 */
#include "grid/WorkbookReader.h"
#include "data/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace {

// Compared with the file's first bytes to choose the reader; the extension only decides between
// readers that share a signature.
const QByteArray kZipMagic("PK\x03\x04", 4);
const QByteArray kOleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// A CSV file is read whole (it is decoded anyway); anything this large is not an import.
constexpr qint64 kMaxCsvBytes = 200LL * 1024 * 1024;

// Only null and an empty string count as empty; whitespace-only text, zero and false are values.
bool isEmptyValue(const QVariant& v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Keeps the decoded text and parses it afresh on each ReadSheet; the sheet index is ignored
// because the single sheet is named after the file's base name.
class CsvSource : public TWorkbookSource {
public:
    CsvSource(QString name, QString text) : name_(std::move(name)), text_(std::move(text)) {}
    QStringList SheetNames() override { return {name_}; }
    void ReadSheet(int, const RowFn& onRow) override { ParseCsvText(text_, onRow); }

private:
    QString name_;
    QString text_;
};

} // namespace

// Tries a UTF-8 byte-order mark first, whose three bytes are dropped, then strict UTF-8 on the
// whole file, then GBK once a mix has been ruled out. A decoder error at each step moves on to the
// next one or, at the last, throws.
QString DecodeCsvBytes(const QByteArray& bytes)
{
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.sliced(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Not UTF-8 as a whole. A line that is UTF-8 with Chinese in it (three-byte sequences,
    // which GBK text hardly ever forms) beside lines that are not means the file was put
    // together from both encodings: read as either, part of it would come out garbled.
    bool utf8Line = false, otherLine = false;
    // Lines are split at the line feed only, so a carriage return stays at a line's end; being
    // ASCII it changes neither test. A line that decodes as UTF-8 but has no byte whose top four
    // bits are 1110 counts as neither kind.
    for (qsizetype at = 0; at < body.size();) {
        qsizetype nl = body.indexOf('\n', at);
        if (nl < 0)
            nl = body.size();
        const QByteArrayView line = body.sliced(at, nl - at);
        bool wide = false;
        for (const char c : line)
            if ((uchar(c) & 0xF0) == 0xE0) {
                wide = true;
                break;
            }
        // Empty lines are left out of both counts.
        if (!line.isEmpty()) {
            QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(check.decode(line));
            if (check.hasError())
                otherLine = true;
            else if (wide)
                utf8Line = true;
        }
        // Checked after every line, so the error comes as soon as both kinds have been seen.
        if (utf8Line && otherLine)
            throw AppError(QStringLiteral("文件中混有 UTF-8 和 GBK 两种编码的文字, 无法正确读取. "
                                          "请在表格程序中打开它, 另存为 CSV (UTF-8) 后再导入."));
        at = nl + 1;
    }
    // The codec may be missing from the platform's converters, hence the validity test before use.
    QStringDecoder gbk("GBK");
    if (!gbk.isValid())
        throw AppError(QStringLiteral("无法读取 GBK 编码的文本文件."));
    text = gbk.decode(body);
    if (gbk.hasError())
        throw AppError(QStringLiteral("文件既不是 UTF-8 也不是 GBK 编码的文本, 无法正确读取. "
                                      "请在表格程序中打开它, 另存为 CSV (UTF-8) 后再导入."));
    return text;
}

// Fields end in endField and rows in endRow; a false from the callback stops the parse at once and
// leaves the rest unread.
void ParseCsvText(const QString& text, const TWorkbookSource::RowFn& onRow)
{
    const QChar* p = text.constData();
    const qsizetype n = text.size();

    // The separator is the most frequent of comma, semicolon and tab in the first line, outside
    // quotes; a one-column file has none and the comma does no harm.
    QChar sep = u',';
    {
        int comma = 0, semi = 0, tab = 0;
        bool quoted = false;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = p[i];
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && (c == u'\n' || c == u'\r'))
                break;
            else if (!quoted && c == u',')
                ++comma;
            else if (!quoted && c == u';')
                ++semi;
            else if (!quoted && c == u'\t')
                ++tab;
        }
        // Ties go to the comma, and the tab must beat both others strictly. Example: a first line
        // a;b;c,d has 2 semicolons against 1 comma, so the semicolon is the separator.
        if (semi > comma && semi >= tab)
            sep = u';';
        else if (tab > comma && tab > semi)
            sep = u'\t';
    }

    QVariantList row;
    QString field;
    bool fieldQuoted = false;
    auto endField = [&] {
        // An unquoted empty field becomes null and a quoted empty one an empty string; ReadRows
        // later turns that empty string into null as well.
        if (field.isEmpty() && !fieldQuoted)
            row.append(QVariant());
        else
            row.append(field);
        field.clear();
        fieldQuoted = false;
    };
    auto endRow = [&]() -> bool {
        endField();
        bool ok = onRow(row);
        row.clear();
        return ok;
    };

    qsizetype i = 0;
    // Keeps a trailing line end from producing an extra empty row: the last row is sent only if
    // something was read after the last line end.
    bool any = false; // something since the last line end
    while (i < n) {
        const QChar c = p[i];
        // A quote opens a quoted field only at the start of a field and is an ordinary character
        // elsewhere; text after the closing quote joins the same field, so "ab"c gives abc.
        if (c == u'"' && field.isEmpty() && !fieldQuoted) {
            // Quoted field: up to the lone closing quote; a doubled quote is one quote.
            fieldQuoted = true;
            any = true;
            ++i;
            // Separators and line ends inside the quotes stay in the field; a missing closing
            // quote runs the field to the end of the text.
            while (i < n) {
                if (p[i] == u'"') {
                    if (i + 1 < n && p[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += p[i++];
            }
            continue;
        }
        if (c == sep) {
            endField();
            any = true;
            ++i;
            continue;
        }
        // A carriage return followed by a line feed counts as one line end; a blank line yields a
        // row with one null field, which ReadRows skips as empty.
        if (c == u'\r' || c == u'\n') {
            ++i;
            if (c == u'\r' && i < n && p[i] == u'\n')
                ++i;
            if (!endRow())
                return;
            any = false;
            continue;
        }
        field += c;
        any = true;
        ++i;
    }
    if (any)
        endRow();
}

std::unique_ptr<TWorkbookSource> OpenCsvSource(const QString& path, const QByteArray& bytes)
{
    return std::make_unique<CsvSource>(QFileInfo(path).completeBaseName(), DecodeCsvBytes(bytes));
}

TWorkbook::TWorkbook(const QString& path) : path_(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件: %1").arg(path));
    // Eight bytes, enough for the longer signature; a shorter file matches neither and goes on to
    // the extension checks.
    const QByteArray head = f.read(8);
    const QString ext = QFileInfo(path).suffix().toLower();

    if (head.startsWith(kZipMagic)) {
        f.close();
        if (ext == u"ods")
            src_ = OpenOdsSource(path);
        else
            src_ = OpenXlsxSource(path);
    } else if (head.startsWith(kOleMagic)) {
        f.close();
        // Office stores an encrypted .xlsx inside an OLE container.
        if (ext == u"xlsx" || ext == u"xlsm" || ext == u"ods")
            throw AppError(QStringLiteral("受密码保护的工作簿无法读取."));
        src_ = OpenXlsSource(path);
    } else if (ext == u"xlsx" || ext == u"xlsm" || ext == u"xls" || ext == u"ods") {
        throw AppError(QStringLiteral("不是有效的 Excel 文件: %1").arg(path));
    } else {
        // The size is checked before reading, so an oversized file is never loaded; the position
        // is then rewound past the eight bytes already read.
        if (f.size() > kMaxCsvBytes)
            throw AppError(QStringLiteral("文件太大, 无法导入: %1").arg(path));
        f.seek(0);
        const QByteArray bytes = f.readAll();
        // A short read is reported as an error rather than parsed in part.
        if (bytes.size() != f.size())
            throw AppError(QStringLiteral("无法读取文件: %1").arg(path));
        src_ = OpenCsvSource(path, bytes);
    }
    // The names are cached once, and sheetIndex searches this copy, so a repeated sheet name
    // always maps to its first index.
    sheets_ = src_->SheetNames();
}

TWorkbook::~TWorkbook() = default;

int TWorkbook::sheetIndex(const QString& sheet) const
{
    const int i = sheets_.indexOf(sheet);
    if (i < 0)
        throw AppError(QStringLiteral("工作表不存在: %1").arg(sheet));
    return i;
}

// taken holds every non-empty header, trimmed and lower-cased, so a generated 列<n> name never
// clashes with a real header later in the row; used holds the names already given out. Case is
// ignored throughout. Example: Name, name and an empty header give Name, name_2, 列3.
QStringList TWorkbook::UniqueNames(const QVariantList& header)
{
    QStringList names;
    QSet<QString> taken;
    for (const QVariant& v : header)
        if (!isEmptyValue(v))
            taken.insert(v.toString().trimmed().toLower());
    QSet<QString> used;
    for (int c = 0; c < header.size(); ++c) {
        QString base = header[c].toString().trimmed();
        QString name = base;
        if (base.isEmpty()) {
            name = QStringLiteral("列%1").arg(c + 1);
            for (int k = 2; taken.contains(name.toLower()) || used.contains(name.toLower()); ++k)
                name = QStringLiteral("列%1_%2").arg(c + 1).arg(k);
        } else {
            for (int k = 2; used.contains(name.toLower()); ++k)
                name = QStringLiteral("%1_%2").arg(base).arg(k);
        }
        used.insert(name.toLower());
        names.append(name);
    }
    return names;
}

QStringList TWorkbook::ColumnNames(const QString& sheet)
{
    QVariantList header;
    // The callback keeps the first row and returns false, so only that row is read from the
    // source.
    src_->ReadSheet(sheetIndex(sheet), [&](QVariantList& row) {
        header = row;
        return false;
    });
    // Trailing empty cells are dropped so padding in the first row does not add generated columns;
    // a sheet without rows gives an empty list.
    while (!header.isEmpty() && isEmptyValue(header.last()))
        header.removeLast();
    return UniqueNames(header);
}

// The first row only sets the width after its trailing empties are cut and is never passed to
// onRow. line counts every row the source hands out, header included, and that count is the row
// number in the width error.
void TWorkbook::ReadRows(const QString& sheet, const RowFn& onRow)
{
    const int index = sheetIndex(sheet);
    qsizetype width = -1;
    qint64 line = 0;
    src_->ReadSheet(index, [&](QVariantList& row) {
        ++line;
        while (!row.isEmpty() && isEmptyValue(row.last()))
            row.removeLast();
        if (width < 0) {
            width = row.size();
            return true;
        }
        if (row.isEmpty())
            return true;
        // An empty header only fails once a non-empty data row appears; a sheet that is empty
        // throughout reads as no rows.
        if (width == 0)
            throw AppError(QStringLiteral("工作表 %1 的第一行(标题行)是空的. 第一行应填写各列的名称, "
                                          "例如 姓名、电话、地址, 数据从第二行开始.")
                               .arg(sheet));
        if (row.size() > width)
            throw AppError(QStringLiteral("工作表 %1 第 %2 行的数据超出了标题行的列数.")
                               .arg(sheet)
                               .arg(line));
        // Empty strings become null, so each reader's empty cells reach onRow the same way.
        for (QVariant& v : row)
            if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                v = QVariant();
        // Pads short rows so each row passed on has exactly width values.
        while (row.size() < width)
            row.append(QVariant());
        return onRow(row);
    });
}
