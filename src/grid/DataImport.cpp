/*
 * Loads a workbook sheet into a data set of untyped columns and copies its rows into a typed
 * target. LoadSheet gives source one Variant field per sheet column. FillImportRows first matches
 * each mapping entry to a source column by case-insensitive name. Then, for each row, it appends
 * to target and sets every linked field through ImportValueFor. That function relies on
 * ConvertImportValue for parsing by kind and turns a failure into an AppError naming the row,
 * field and value.
 */
#include "grid/DataImport.h"

#include "data/Errors.h"
#include "grid/WorkbookReader.h"

#include <QRegularExpression>

#include <cmath>

void LoadSheet(TWorkbook& workbook, const QString& sheet, MemDataSet& source) {
    source.clearFields();
    const QStringList names = workbook.ColumnNames(sheet);
    for (const QString& n : names) source.addField(FieldKind::Variant, n, n, true, 12);
    source.beginLoad();
    workbook.ReadRows(sheet, [&](const QVariantList& row) {
        source.appendLoadRow();
        // Cells beyond the named columns are dropped, and null cells are left unset.
        for (int c = 0; c < row.size() && c < names.size(); ++c)
            if (!row[c].isNull()) source.loadVariant(c, row[c]);
        return true;
    });
    source.endLoad();
}

namespace {

// Shops type dates in many ways; these are the unambiguous ones (year first).
QString normalisedDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?\\s*(.*)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return text.trimmed();
    // For example, 2023年1月5日 8:30 becomes 2023-1-5 8:30 and 2023/01/05 becomes 2023-01-05. The two
    // separators need not match, and text not starting with a four-digit year is only trimmed.
    QString out = m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
    const QString rest = m.captured(4).trimmed();
    if (!rest.isEmpty()) out += u' ' + rest;
    return out;
}

QString kindNoun(FieldKind kind) {
    switch (kind) {
    case FieldKind::Integer: return QStringLiteral("整数");
    case FieldKind::Float: return QStringLiteral("数字");
    case FieldKind::DateTime: return QStringLiteral("日期");
    case FieldKind::Boolean: return QStringLiteral("是/否值");
    default: return QStringLiteral("有效的值");
    }
}

QString shownValue(const QVariant& v) {
    QString s = v.toString();
    // Long values are cut to 60 characters plus an ellipsis for the message.
    if (s.size() > 60) s = s.left(60) + QStringLiteral("…");
    return s;
}

} // namespace

bool ConvertImportValue(const QVariant& value, FieldKind kind, QVariant* out) {
    *out = QVariant();
    // out is cleared first, so every false return leaves it null. Null, invalid and blank-text
    // values convert to null for any kind.
    if (!value.isValid() || value.isNull()) return true;
    const int t = value.typeId();
    const bool isText = t == QMetaType::QString;
    if (isText && value.toString().trimmed().isEmpty()) return true;

    switch (kind) {
    case FieldKind::Integer: {
        if (isText) {
            bool ok = false;
            // Text must be a whole integer here: 12.0 or 1e3 as text fail, though the same values
            // as doubles pass below.
            const qint64 v = value.toString().trimmed().toLongLong(&ok);
            if (!ok) return false;
            *out = v;
            return true;
        }
        if (t == QMetaType::Double) {
            const double d = value.toDouble();
            // Doubles must be whole and under about 9.2e18 in size, so the qint64 cast cannot
            // overflow; 12.0 gives 12, while 12.5 fails.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18 || d != std::floor(d)) return false;
            *out = qint64(d);
            return true;
        }
        if (t == QMetaType::Bool) {
            *out = qint64(value.toBool() ? 1 : 0);
            return true;
        }
        if (t == QMetaType::LongLong || t == QMetaType::Int) {
            *out = value.toLongLong();
            return true;
        }
        return false;
    }
    case FieldKind::Float: {
        if (isText) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(d)) return false;
            *out = d;
            return true;
        }
        if (t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int) {
            const double d = value.toDouble();
            if (!std::isfinite(d)) return false;
            *out = d;
            return true;
        }
        return false;
    }
    case FieldKind::DateTime: {
        if (t == QMetaType::QDateTime || t == QMetaType::QDate) {
            *out = value;
            return true;
        }
        if (t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int) {
            // An Excel day number whose cell carried no date format: 1 is 1900-01-01, with the
            // sheet's phantom 29 February 1900 counted.
            const double d = value.toDouble();
            if (!std::isfinite(d) || d < 1 || d >= 2958466) return false;
            const qint64 days = qint64(std::floor(d));
            // Day 1 gives 1900-01-01 and day 59 gives 1900-02-28 from the first base. From day 60
            // the base is a day earlier, so day 60 also yields 1900-02-28 and day 61 gives
            // 1900-03-01. A value of 61.5 adds 43,200,000 ms, which is 12:00.
            const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
            const qint64 ms = qint64(std::llround((d - double(days)) * 86400000.0));
            *out = QDateTime(base.addDays(days), QTime(0, 0)).addMSecs(ms);
            return true;
        }
        if (isText) {
            const QString s = normalisedDate(value.toString());
            // Tried from date only up to milliseconds; M, d, H and m each accept one or two
            // digits.
            for (const QString& fmt : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy-M-d H:m"),
                                       QStringLiteral("yyyy-M-d H:m:s"), QStringLiteral("yyyy-M-d H:m:s.z")}) {
                const QDateTime dt = QDateTime::fromString(s, fmt);
                if (dt.isValid()) {
                    *out = dt;
                    return true;
                }
            }
        }
        return false;
    }
    case FieldKind::Boolean: {
        if (t == QMetaType::Bool) {
            *out = value;
            return true;
        }
        // Numbers reach here through their text form, so 1 and 0 match as well as the words.
        const QString s = value.toString().trimmed().toLower();
        static const QStringList yes = {QStringLiteral("1"), QStringLiteral("true"),
                                        QStringLiteral("是"), QStringLiteral("yes")};
        static const QStringList no = {QStringLiteral("0"), QStringLiteral("false"),
                                       QStringLiteral("否"), QStringLiteral("no")};
        if (yes.contains(s)) *out = true;
        else if (no.contains(s)) *out = false;
        else return false;
        return true;
    }
    case FieldKind::Text:
    case FieldKind::WideText:
    case FieldKind::LongText:
        // A date becomes yyyy-MM-dd text, for example 2023-01-05.
        if (t == QMetaType::QDate) {
            *out = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            return true;
        }
        *out = value; // the field's own conversion writes numbers without exponent or locale
        return true;
    default:
        *out = value;
        return true;
    }
}

QVariant ImportValueFor(const QVariant& value, const TField* target, int row) {
    QVariant converted;
    if (!ConvertImportValue(value, target->kind(), &converted)) {
        // A row of 0 leaves out the row prefix.
        const QString where = row > 0 ? QStringLiteral("第 %1 行 ").arg(row) : QString();
        throw AppError(QStringLiteral("%1%2: “%3” 不是%4")
                           .arg(where, target->displayLabel(), shownValue(value),
                                kindNoun(target->kind())));
    }
    return converted;
}

int FillImportRows(const MemDataSet& source, MemDataSet& target,
                   const QList<TImportColumn>& mapping, const TRowProgress& progress) {
    struct Link {
        TField* target;
        int column;
    };
    std::vector<Link> links;
    for (const TImportColumn& m : mapping) {
        // Entries without a target or a source name are skipped, and so is a name that no source
        // column matches.
        if (!m.target || m.source.isEmpty()) continue;
        for (int k = 0; k < source.fieldCount(); ++k) {
            // When names repeat, the first matching column wins.
            if (source.field(k)->fieldName().compare(m.source, Qt::CaseInsensitive) == 0) {
                links.push_back({m.target, k});
                break;
            }
        }
    }
    const int total = source.active() ? source.recordCount() : 0;
    for (int r = 0; r < total; ++r) {
        // Reported before the row is converted, counting from 1.
        if (progress) progress(r + 1, total);
        target.append();
        try {
            for (const Link& l : links) {
                l.target->setValue(ImportValueFor(source.cellValue(r, l.column), l.target, r + 1));
            }
        } catch (...) {
            target.cancel();
            throw;
        }
        target.post();
    }
    return total;
}
