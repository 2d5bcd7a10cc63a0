// corvane-sheet FILE          lists the sheets, one a line
// corvane-sheet FILE SHEET    prints the sheet as tab-separated UTF-8, column names first
// Tabs, line breaks and backslashes inside a value are written as \t, \n, \r and \\ so every
// row stays one line.
#include "grid/WorkbookReader.h"
#include "data/Errors.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <cstdio>

namespace {

// Null gives an empty cell. Doubles keep 15 significant digits, e.g. 0.1 prints "0.1" and 1e20
// prints "1e+20". Booleans print TRUE or FALSE, and dates use ISO form. Only other types are
// escaped.
QString cellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        break;
    }
    QString s = v.toString();
    // Backslashes are doubled first, so the backslashes added by the later replacements are not
    // doubled again; a tab becomes \t, not \\t.
    s.replace(u'\\', QLatin1String("\\\\"));
    s.replace(u'\t', QLatin1String("\\t"));
    s.replace(u'\n', QLatin1String("\\n"));
    s.replace(u'\r', QLatin1String("\\r"));
    return s;
}

void printLine(const QStringList& cells)
{
    // Writes the cells as one UTF-8 line with fwrite, without any formatting or conversion of the
    // bytes.
    const QByteArray line = cells.join(u'\t').toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Exit code 2 marks wrong usage, kept apart from 1 for a read or write failure.
    if (args.isEmpty() || args.size() > 2) {
        std::fputs("usage: corvane-sheet FILE [SHEET]\n", stderr);
        return 2;
    }
    try {
        TWorkbook wb(args[0]);
        if (args.size() == 1) {
            for (const QString& s : wb.SheetNames())
                printLine({s});
            return 0;
        }
        // Column names go through the same escaping as cells, so a tab inside a name cannot split
        // the header line.
        QStringList names = wb.ColumnNames(args[1]);
        for (QString& n : names)
            n = cellText(n);
        printLine(names);
        wb.ReadRows(args[1], [](const QVariantList& row) {
            QStringList cells;
            cells.reserve(row.size());
            for (const QVariant& v : row)
                cells << cellText(v);
            printLine(cells);
            return true;
        });
        // A failed write to standard output, such as a closed pipe, turns into exit code 1.
        return std::ferror(stdout) ? 1 : 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
