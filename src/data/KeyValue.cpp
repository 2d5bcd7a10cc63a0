/*
 * Maps each key number to one row of table keyvalue and exposes the row's boolean column as the
 * feedback and daily-tip prompts. Reads go through Seek, which makes the key's row current and
 * creates the row when it is absent. Writes go to the database first, then are mirrored into that
 * current row.
 */
#include "data/KeyValue.h"

#include "data/Errors.h"

TKeyValue2* KeyValues = nullptr;

TKeyValue2::TKeyValue2() {
    KeyIdFld = AddField(FieldKind::Integer, QStringLiteral("KeyId"));
    VintFld = AddField(FieldKind::Integer, QStringLiteral("Vint"));
    VstrFld = AddField(FieldKind::LongText, QStringLiteral("Vstr"));
    VfloatFld = AddField(FieldKind::Float, QStringLiteral("Vfloat"));
    VboolFld = AddField(FieldKind::Boolean, QStringLiteral("Vbool"));
}

void TKeyValue2::OpenAll() { OpenSql(QStringLiteral("select * from keyvalue")); }

// The first round opens the set and looks for the row; a miss closes the set and inserts a row.
// After two misses it reopens once more and throws if the row is still missing.
void TKeyValue2::Seek(int key) {
    // Two rounds at most: the second open must find the row the first round inserted.
    for (int round = 0; round < 2; ++round) {
        if (!DataSet()->active()) OpenAll();
        if (DataSet()->locate(QStringLiteral("KeyId"), key)) return;
        DataSet()->close();
        database()->Execute(QStringLiteral("insert into keyvalue(KeyId) values (:KeyId)"),
                            {DBParam(QStringLiteral("KeyId"), key)});
    }
    OpenAll();
    if (!DataSet()->locate(QStringLiteral("KeyId"), key))
        throw AppError(QStringLiteral("设置项 %1 无法读取.").arg(key));
}

// Tries an update first. An update that changes any number of rows other than one falls through to
// an insert, and the result is true only when that insert changes exactly one row.
bool TKeyValue2::WriteValues(int key, const QString& text, int integer, double real,
                             bool boolean) {
    const TDBParameters params = {
        DBParam(QStringLiteral("Vstr"), text),     DBParam(QStringLiteral("Vint"), integer),
        DBParam(QStringLiteral("Vfloat"), real),   DBParam(QStringLiteral("Vbool"), boolean),
        DBParam(QStringLiteral("KeyId"), key),
    };
    if (database()->ExecSQL(QStringLiteral("update keyvalue set Vstr=:Vstr, Vint=:Vint, "
                                           "Vfloat=:Vfloat, Vbool=:Vbool where KeyId=:KeyId"),
                            params) == 1)
        return true;
    return database()->ExecSQL(QStringLiteral("insert into keyvalue(Vstr, Vint, Vfloat, Vbool, "
                                              "KeyId)values(:Vstr, :Vint, :Vfloat, :Vbool, :KeyId)"),
                               params) == 1;
}

void TKeyValue2::SetValues(int key, const QString& text, int integer, double real, bool boolean) {
    // Only a successful database write is mirrored. edit/post change the current row, so that row
    // must be key's.
    if (!WriteValues(key, text, integer, real, boolean)) return;
    MemDataSet* ds = DataSet();
    ds->edit();
    VstrFld->setString(text);
    VintFld->setInteger(integer);
    VfloatFld->setFloat(real);
    VboolFld->setBoolean(boolean);
    ds->post();
}

bool TKeyValue2::boolValue(int key) {
    Seek(key);
    return VboolFld->asBoolean();
}

void TKeyValue2::setBoolValue(int key, bool on) {
    Seek(key);
    // Writes an empty string and zeros together with the flag, so the row's other values are
    // replaced.
    SetValues(key, QString(), 0, 0.0, on);
}
