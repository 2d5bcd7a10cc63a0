#pragma once
// Helpers of the customer tests, for the record sets and search here and for the client
// manager in ui/: a database fixture with scripted message boxes, reads straight from the
// tables, rows inserted behind the record sets' backs, and finder values.
#include "customers/Search.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// A fresh database of the row's engine as GlobalDatabase, with its own scratch set; a box the
// code under test shows is recorded, never waited for.
struct UiDbFixture : DbFixture {
    using DbFixture::DbFixture;
    FakeUi ui;
};

// OPEN_DB() of these tests opens a UiDbFixture.
#undef OPEN_DB
#define OPEN_DB() OPEN_DB_AS(UiDbFixture)

// The first column of the first row, or null when there is none.
inline QVariant scalar(const QString& sql) {
    TRecordSet rs;
    rs.OpenSql(sql);
    return rs.DataSet()->isEmpty() ? QVariant() : rs.DataSet()->field(0)->value();
}

inline int count(const QString& sql) {
    return int(scalar(sql).toLongLong());
}

// The first column of every row, in the statement's order.
inline QList<qint64> ids(const QString& sql) {
    TRecordSet rs;
    rs.OpenSql(sql);
    QList<qint64> out;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next())
        out << ds->field(0)->asInteger();
    return out;
}

inline void addClient(TDatabase& db, int id, const QString& name = QStringLiteral("客户")) {
    db.Execute(QStringLiteral("insert into client(Id, LookId, Name) values (:Id, :LookId, :Name)"),
               {DBParam("Id", id), DBParam("LookId", QStringLiteral("L%1").arg(id)),
                DBParam("Name", name)});
}

inline void addServicing(TDatabase& db, int id, int clientId) {
    db.Execute(QStringLiteral("insert into servicing(Id, ClientId, Fixman) values (:Id, :C, 'x')"),
               {DBParam("Id", id), DBParam("C", clientId)});
}

inline void addVisit(TDatabase& db, int id, int clientId) {
    db.Execute(QStringLiteral("insert into visit(Id, ClientId, Vizman) values (:Id, :C, 'y')"),
               {DBParam("Id", id), DBParam("C", clientId)});
}

inline QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Finder values with what `set` changes, the rest as a new finder has them.
inline TClientFinderValues values(const std::function<void(TClientFinderValues&)>& set) {
    TClientFinderValues v;
    set(v);
    return v;
}
