/*
 * Builds small in-memory data sets for the data-set tests and reads values back from them. makeSet
 * adds one field per column definition and then hands the rows to fill. fill calls beginLoad,
 * appendLoadRow once per row, loadValue for each cell, and endLoad, in that order. The reading
 * helpers return a column's values in view order, or the message of an AppError thrown by a
 * callable.
 */
#pragma once
// Small hand-made data sets for the data-set tests, loaded the way the record-set layer loads
// them, and the helpers that read them back.
#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "data/NaiveDate.h"

#include <QList>
#include <QString>
#include <QTest>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// The position of each definition in the list sets its field's column index, and the values in
// each row must follow the same order.
struct ColDef {
    FieldKind kind;
    const char* name;
};
using Rows = std::vector<QVariantList>;

// Loads one value the way the record-set layer does: typed calls, dates from their text.
inline void loadValue(MemDataSet& ds, int col, FieldKind kind, const QVariant& v) {
    // An invalid QVariant, as used for null cells, loads nothing and leaves the cell as
    // appendLoadRow created it.
    if (!v.isValid()) return;
    switch (kind) {
    case FieldKind::Integer:
        ds.loadInteger(col, v.toLongLong());
        break;
    case FieldKind::Float:
        ds.loadFloat(col, v.toDouble());
        break;
    case FieldKind::Boolean:
        ds.loadBoolean(col, v.toBool());
        break;
    case FieldKind::Variant:
        ds.loadVariant(col, v);
        break;
    // Date and date-time texts such as "2011-03-05" and "2012-07-21 10:19:00" are parsed to
    // milliseconds. A text that cannot be parsed fails the test, and the function returns before
    // anything is loaded.
    case FieldKind::DateTime: {
        const QByteArray u = v.toString().toUtf8();
        NaiveMsecs ms = 0;
        QVERIFY2(parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms), u.constData());
        ds.loadDateTime(col, ms);
        break;
    }
    // Text kinds receive UTF-8 bytes. A QByteArray value is passed through unchanged.
    default: {
        const QByteArray u =
            v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        ds.loadText(col, u.constData(), std::size_t(u.size()));
    }
    }
}

inline void fill(MemDataSet& ds, const Rows& rows) {
    ds.beginLoad(rows.size());
    for (const QVariantList& row : rows) {
        ds.appendLoadRow();
        // The kind comes from the data set's own field. A row shorter than the field list leaves
        // its remaining cells unloaded.
        for (int c = 0; c < int(row.size()); ++c)
            loadValue(ds, c, ds.field(c)->kind(), row[c]);
    }
    ds.endLoad();
}

inline std::unique_ptr<MemDataSet> makeSet(const std::vector<ColDef>& cols, const Rows& rows) {
    auto ds = std::make_unique<MemDataSet>();
    for (const ColDef& c : cols)
        ds->addField(c.kind, QString::fromUtf8(c.name));
    fill(*ds, rows);
    return ds;
}

// The customer-like fixture used by the filter, sort and editing tests.
inline std::unique_ptr<MemDataSet> customers() {
    // A default-constructed QVariant is invalid, so every cell given this value is skipped by
    // loadValue.
    const QVariant null;
    return makeSet(
        {{FieldKind::Integer, "Id"},
         {FieldKind::WideText, "Name"},
         {FieldKind::Text, "Tel"},
         {FieldKind::Integer, "Qty"},
         {FieldKind::Float, "Price"},
         {FieldKind::DateTime, "BuyDate"},
         {FieldKind::Boolean, "Vip"},
         {FieldKind::LongText, "Note"}},
        {
            {1, "王伟", "13812345678", 2, 1999.5, "2012-07-21 10:19:00", true, "Blue unit"},
            {2, "李娜", "02188886666", 1, 2999.0, "2011-03-05", false, null},
            {3, "Zhang San", "13013013013", null, 1500.25, "2012-07-21", null, "blue remote"},
            {4, "王小明", null, 3, -20.0, null, true, "客户要求周末上门"},
            {5, "alice", "15900001313", 1, 2999.0, "2010-12-31 23:59:59", false, "BLUE"},
            {6, "Émile", "139", 2, 0.5, "2012-07-22", false, "café"},
        });
}

// Values of one column over the view, in view order.
inline QList<qint64> column(const MemDataSet& ds, int col = 0) {
    QList<qint64> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.cellValue(r, col).toLongLong();
    return out;
}

inline QList<qint64> idList(std::initializer_list<qint64> ids) {
    return QList<qint64>(ids);
}

// Returns an empty string when f throws nothing. Exceptions other than AppError pass through to
// the caller.
inline QString message(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}
