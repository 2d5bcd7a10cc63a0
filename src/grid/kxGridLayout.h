#pragma once
// The grid layout text kept in syscols.F06 and the sort order built from title markers. Pure
// text work over plain column descriptions, so both sides can be tested without widgets.
//
// Layout text: one line per column in grid order, "<field>=True120" or "<field>=False80",
// every line ending in CR LF. The lines form a name/value list keyed by field name (names
// compared without regard to case), so two columns on one field share the first column's line
// and carry the later column's values.
#include <QList>
#include <QString>
#include <QStringList>

struct LayoutColumn {
    QString fieldName;
    bool visible = true;
    int width = 0;
    int id = -1; // the caller's own tag, carried through reordering
};

QString BuildLayoutText(const QList<LayoutColumn>& columns);

// Applies a layout text to columns in place: visibility and width from the column's line, then
// the order of the lines (from the last line to the first, the first column named exactly by
// line i moves to position i; a position past the last column moves nothing). Lines for fields
// that have no column are left out before counting positions. Stops at the first unreadable
// value and returns false; what was applied before stays. An empty text changes nothing.
bool ApplyLayoutText(QList<LayoutColumn>& columns, const QString& text);

// One title marker: the field (or the key fields of a lookup field) and its direction.
struct SortMark {
    QString fieldNames;
    bool descending = false;
};

// The data set's sort order for markers in the order they were set: "A, B DESC" style, with
// the quirk that a descending last item keeps one blank after DESC ("A, B DESC "). Empty when
// nothing is marked.
QString BuildTitleSortString(const QList<SortMark>& marks);

// The layouts stored in table syscols, one row per key (F02) holding its text (F06); read and
// written through the scratch record set of the open connection.
// The text stored under key; empty when no row holds one.
QString LoadLayoutText(int key);
// Stores text under key: updates the key's row, or inserts one when there is none. True when
// exactly one row changed.
bool SaveLayoutText(int key, const QString& text);
