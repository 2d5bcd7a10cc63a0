#include "admin/Links.h"

#include "data/Errors.h"

TLinkSet::TLinkSet() {
    IdField = AddField(FieldKind::Integer, QStringLiteral("Id"), QStringLiteral("Id"), false);
    TitleField = AddField(FieldKind::WideText, QStringLiteral("Title"), QStringLiteral("标题"));
    FileField = AddField(FieldKind::WideText, QStringLiteral("lpFile"), QStringLiteral("文件"));
    ParametersField =
        AddField(FieldKind::WideText, QStringLiteral("lpParameters"), QStringLiteral("参数"));
    NoteField = AddField(FieldKind::WideText, QStringLiteral("Note"), QStringLiteral("说明"));
    OpenSql(QStringLiteral("select Id,GroupId,Title,lpFile,lpParameters,Note from link order by Id"));
}

bool LoadLinkTarget(int id, TLinkTarget& target) {
    if (!ScratchRecordSet) throw AppError(QStringLiteral("数据库连接尚未建立."));
    TRecordSet& rs = *ScratchRecordSet;
    const int rows = rs.OpenSql(QStringLiteral("select * from link where Id=:Id"),
                                {DBParam(QStringLiteral("Id"), id)});
    MemDataSet* ds = rs.DataSet();
    const bool found = rows == 1;
    if (found) {
        ds->first();
        target.lpFile = ds->fieldByName(QStringLiteral("lpFile"))->asString();
        target.lpParameters = ds->fieldByName(QStringLiteral("lpParameters"))->asString();
    }
    ds->close();
    return found;
}
