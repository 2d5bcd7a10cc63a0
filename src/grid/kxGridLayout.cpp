/*
 * Converts grid column layouts to and from the name/value text kept in syscols.F06, and builds the
 * title-marker sort string. BuildLayoutText writes one line per distinct field name, and
 * ApplyLayoutText parses it back through splitLines, valueOf and parseWidth. It first sets each
 * column's visibility and width, then reorders the list. LoadLayoutText and SaveLayoutText move
 * the text through the shared scratch record set, and throw AppError when no connection exists.
 */
#include "grid/kxGridLayout.h"

#include "data/Errors.h"
#include "data/RecordSet.h"

#include <algorithm>

namespace {

// hasName tells a line without '=' from a line such as "=5", whose name is empty but present.
struct Line {
    QString name; // empty when the line has no '='
    QString value;
    bool hasName = false;
};

// CR LF and a lone CR both become LF first, so "A=True1\r\nB=False2\r" gives two lines.
QList<Line> splitLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList raw = t.split(u'\n');
    // A final line break does not start another line.
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
    QList<Line> lines;
    lines.reserve(raw.size());
    for (const QString& s : raw) {
        Line l;
        const qsizetype eq = s.indexOf(u'=');
        if (eq >= 0) {
            l.name = s.left(eq);
            l.value = s.mid(eq + 1);
            l.hasName = true;
        }
        lines.append(l);
    }
    return lines;
}

// The value of the first line named name (case-insensitive); false when there is none.
bool valueOf(const QList<Line>& lines, const QString& name, QString* value) {
    for (const Line& l : lines) {
        if (l.hasName && l.name.compare(name, Qt::CaseInsensitive) == 0) {
            *value = l.value;
            return true;
        }
    }
    return false;
}

// A whole decimal number, blanks before it allowed; nothing else.
bool parseWidth(const QString& s, int* out) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    const QString digits = s.mid(i);
    if (digits.isEmpty()) return false;
    for (qsizetype k = 0; k < digits.size(); ++k) {
        const QChar c = digits[k];
        // Only ASCII digits pass, and a sign only as the first character: " 120" reads 120, while
        // "12a", "1 2" and an empty string fail.
        if (!(c.isDigit() && c.unicode() < 128) && !(k == 0 && (c == u'+' || c == u'-')))
            return false;
    }
    bool ok = false;
    const int v = digits.toInt(&ok);
    // A negative width has no meaning for a column; treat it as unreadable.
    if (!ok || v < 0) return false;
    *out = v;
    return true;
}

} // namespace

// Names are matched without regard to case. Columns a(True,10) and A(False,5) give one line
// "a=False5": the first name keeps its position, and the last values win.
QString BuildLayoutText(const QList<LayoutColumn>& columns) {
    QStringList names;
    QStringList values;
    for (const LayoutColumn& c : columns) {
        const QString value =
            (c.visible ? QStringLiteral("True") : QStringLiteral("False")) + QString::number(c.width);
        qsizetype at = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(c.fieldName, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        }
        if (at >= 0) {
            values[at] = value;
        } else {
            names.append(c.fieldName);
            values.append(value);
        }
    }
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i)
        text += names[i] + u'=' + values[i] + QStringLiteral("\r\n");
    return text;
}

bool ApplyLayoutText(QList<LayoutColumn>& columns, const QString& text) {
    if (text.isEmpty()) return true;
    const QList<Line> lines = splitLines(text);

    for (LayoutColumn& c : columns) {
        QString value;
        if (!valueOf(lines, c.fieldName, &value)) continue;
        // Visibility needs "True" in exactly that case, but both words are removed in any case. So
        // "true80" reads as hidden with width 80.
        const bool visible = value.contains(QStringLiteral("True"), Qt::CaseSensitive);
        QString rest = value;
        rest.remove(QStringLiteral("True"), Qt::CaseInsensitive);
        rest.remove(QStringLiteral("False"), Qt::CaseInsensitive);
        int width = 0;
        // An unreadable width returns at once. Columns before this one keep their new values, and
        // no reordering happens.
        if (!parseWidth(rest, &width)) return false;
        c.visible = visible;
        c.width = width;
    }

    // A line for a field that has no column any more (the field was dropped or renamed) takes
    // no position; counting it would shift every column saved after it.
    QList<Line> placed;
    placed.reserve(lines.size());
    for (const Line& l : lines) {
        const bool known =
            !l.hasName || std::any_of(columns.cbegin(), columns.cend(), [&](const LayoutColumn& c) {
                return c.fieldName.compare(l.name, Qt::CaseInsensitive) == 0;
            });
        if (known) placed.append(l);
    }
    // From the last line to the first, the column whose name equals the line's name exactly moves
    // to index i. With columns [A,B,C] and lines B,A: i=1 moves A to 1, giving [B,A,C], and i=0
    // finds B already at 0.
    for (qsizetype i = placed.size() - 1; i >= 0; --i) {
        // A line without '=' still holds a position but moves nothing, and positions past the last
        // column are skipped.
        if (!placed[i].hasName || i >= columns.size()) continue;
        for (qsizetype k = 0; k < columns.size(); ++k) {
            if (columns[k].fieldName == placed[i].name) {
                columns.move(k, i);
                break;
            }
        }
    }
    return true;
}

// Each mark appends its separator and the last two characters are chopped. A desc and B asc give
// "A DESC , B, ", which becomes "A DESC , B".
QString BuildTitleSortString(const QList<SortMark>& marks) {
    QString s;
    for (const SortMark& m : marks)
        s += m.fieldNames + (m.descending ? QStringLiteral(" DESC , ") : QStringLiteral(", "));
    if (!s.isEmpty()) s.chop(2);
    return s;
}

namespace {
// Every layout read and write goes through this, so a missing connection throws before any SQL
// runs.
TRecordSet& scratch() {
    if (!ScratchRecordSet) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *ScratchRecordSet;
}
} // namespace

// Returns the first field of the first row found, and an empty string when no row or field comes
// back.
QString LoadLayoutText(int key) {
    TRecordSet& rs = scratch();
    rs.OpenSql(QStringLiteral("select F06 from syscols where F02=:KeyId"),
               {DBParam(QStringLiteral("KeyId"), key)});
    MemDataSet* ds = rs.DataSet();
    if (ds->recordCount() > 0 && ds->fieldCount() > 0) return ds->field(0)->asString();
    return {};
}

// An OpenSql result of exactly 1 takes the update branch; any other result inserts a new row for
// the key.
bool SaveLayoutText(int key, const QString& text) {
    TRecordSet& rs = scratch();
    const int found = rs.OpenSql(QStringLiteral("select 1 from syscols where F02=:Id"),
                                 {DBParam(QStringLiteral("Id"), key)});
    TDatabase* db = rs.database();
    int affected = 0;
    if (found == 1) {
        affected = db->ExecSQL(QStringLiteral("update syscols set F06=:Value where F02=:KeyId"),
                               {DBParam(QStringLiteral("Value"), text), DBParam(QStringLiteral("KeyId"), key)});
    } else {
        affected = db->ExecSQL(QStringLiteral("insert into syscols (F02,F06) values (:Id, :S)"),
                               {DBParam(QStringLiteral("Id"), key), DBParam(QStringLiteral("S"), text)});
    }
    // A zero or multi-row result from ExecSQL is reported as false.
    return affected == 1;
}
