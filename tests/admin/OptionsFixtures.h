#pragma once
// Helpers of the pick-list tests, for the record sets here and the options window in ui/.
#include "data/RecordSet.h"

#include <QMap>
#include <QString>

// The List of every row by Key, read straight from the table.
inline QMap<int, QString> tableLists() {
    TRecordSet rs;
    rs.OpenSql("select [Key], List from options order by [Key]");
    QMap<int, QString> out;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next())
        out.insert(int(ds->field(0)->asInteger()), ds->field(1)->asString());
    return out;
}
