/*
 * Backs the Tools menu entries. TLinkSet lists every row of table link with a label for each
 * column. TLink reads one row through the scratch record set, and inserts, updates and deletes
 * rows directly on GlobalDatabase after checking text widths. RunLink decides whether an entry is
 * a web address, a program, a document or a URL, and passes it to the desktop service.
 */
#include "admin/Links.h"

#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "data/kxDesktop.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

// The field pointers let callers read the current row's columns without looking them up by name.
// GroupId is selected but has no field of its own.
TLinkSet::TLinkSet() {
    IdField = AddField(FieldKind::Integer, QStringLiteral("Id"), QStringLiteral("Id"), false);
    TitleField = AddField(FieldKind::WideText, QStringLiteral("Title"), QStringLiteral("标题"));
    FileField = AddField(FieldKind::WideText, QStringLiteral("lpFile"), QStringLiteral("文件"));
    ParametersField =
        AddField(FieldKind::WideText, QStringLiteral("lpParameters"), QStringLiteral("参数"));
    NoteField = AddField(FieldKind::WideText, QStringLiteral("Note"), QStringLiteral("说明"));
    OpenSql(
        QStringLiteral("select Id,GroupId,Title,lpFile,lpParameters,Note from link order by Id"));
}

namespace {

// The column widths of table link.
constexpr int TitleWidth = 255;
constexpr int FileWidth = 1024;
constexpr int ParametersWidth = 1024;
constexpr int NoteWidth = 255;

// A web address as typed, made absolute: one that names no scheme is an http address.
// "host:8080/..." names a port, not a scheme.
QUrl webAddress(const QString& address) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    if (scheme.match(address).hasMatch()) return QUrl(address);
    return QUrl(QStringLiteral("http://") + address);
}

// Writes use GlobalDatabase directly, while LoadLink reads through ScratchRecordSet.
TDatabase& linkDatabase() {
    if (!GlobalDatabase) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *GlobalDatabase;
}

} // namespace

bool TLink::LoadLink(int id) {
    if (!ScratchRecordSet) throw AppError(QStringLiteral("数据库连接尚未建立."));
    TRecordSet& rs = *ScratchRecordSet;
    const int rows = rs.OpenSql(QStringLiteral("select * from link where Id=:Id"),
                                {DBParam(QStringLiteral("Id"), id)});
    MemDataSet* ds = rs.DataSet();
    // Only exactly one matching row counts as found. In either case the data set is closed before
    // returning.
    const bool found = rows == 1;
    if (found) {
        ds->first();
        const auto text = [ds](const char* name) {
            return ds->fieldByName(QString::fromLatin1(name))->asString();
        };
        Id = int(ds->fieldByName(QStringLiteral("Id"))->asInteger());
        GroupId = int(ds->fieldByName(QStringLiteral("GroupId"))->asInteger());
        Title = text("Title");
        lpFile = text("lpFile");
        lpParameters = text("lpParameters");
        Note = text("Note");
    }
    ds->close();
    return found;
}

void TLink::checkWidths() const {
    // SQLite would keep an over-long text as it is and PostgreSQL refuse it in English.
    CheckTextWidth(QStringLiteral("标题"), Title, TitleWidth);
    CheckTextWidth(QStringLiteral("文件"), lpFile, FileWidth);
    CheckTextWidth(QStringLiteral("参数"), lpParameters, ParametersWidth);
    CheckTextWidth(QStringLiteral("说明"), Note, NoteWidth);
}

bool TLink::InsertLink() {
    checkWidths();
    // Id is left out so the database assigns it. The object's Id is not read back.
    return linkDatabase().ExecSQL(
               QStringLiteral("insert into link(GroupId,Title,lpFile,lpParameters,[Note])"
                              "values(:GroupId,:Title,:lpFile,:lpParameters,:Note)"),
               {DBParam(QStringLiteral("GroupId"), GroupId),
                DBParam(QStringLiteral("Title"), Title), DBParam(QStringLiteral("lpFile"), lpFile),
                DBParam(QStringLiteral("lpParameters"), lpParameters),
                DBParam(QStringLiteral("Note"), Note)}) == 1;
}

bool TLink::UpdateLink() {
    checkWidths();
    return linkDatabase().ExecSQL(
               QStringLiteral("update link set GroupId=:GroupId,Title=:Title,lpFile=:lpFile,"
                              "lpParameters=:lpParameters,[Note]=:Note where Id=:Id"),
               {DBParam(QStringLiteral("GroupId"), GroupId),
                DBParam(QStringLiteral("Title"), Title), DBParam(QStringLiteral("lpFile"), lpFile),
                DBParam(QStringLiteral("lpParameters"), lpParameters),
                DBParam(QStringLiteral("Note"), Note), DBParam(QStringLiteral("Id"), Id)}) == 1;
}

bool TLink::DeleteLink() {
    return linkDatabase().ExecSQL(QStringLiteral("delete from link where Id=:Id"),
                                  {DBParam(QStringLiteral("Id"), Id)}) == 1;
}

void TLink::RunLink() const {
    if (IsWebPage()) {
        // The address is trimmed, so an address of only spaces launches nothing.
        const QString address = lpParameters.trimmed();
        if (!address.isEmpty()) desktop().openUrl(webAddress(address));
        return;
    }
    if (lpFile.isEmpty()) return;
    // The parameters are split like a shell command line, so quotes group words: -a "b c" gives
    // the two arguments -a and b c.
    const QStringList args = QProcess::splitCommand(lpParameters);
    const QFileInfo file(lpFile);
    // Only a regular file with execute permission is started. A folder or a plain document is
    // opened by its default handler instead.
    if (file.isFile() && file.isExecutable()) {
        desktop().startDetached(file.absoluteFilePath(), args);
    } else if (file.exists()) {
        desktop().openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    } else if (const QString program = FindProgram({lpFile}); !program.isEmpty()) {
        desktop().startDetached(program, args);
    } else if (const QUrl url(lpFile); url.isValid() && url.scheme().size() > 1) {
        // An address kept as the file (mailto:, https:...); a bare name would only become a
        // made-up web address.
        desktop().openUrl(url);
    }
}

