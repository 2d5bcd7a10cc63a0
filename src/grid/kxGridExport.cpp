/*
 * Both public writers pass the grid's columns to ExportDataSet with the chosen format and report
 * success as a bool. The xlsx path also sets cellsAsText. A negative result from ExportDataSet
 * becomes false.
 */
#include "grid/kxGridExport.h"

#include "grid/DataExport.h"

namespace {

bool exportColumns(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds,
                   TExportFormat format, const TGridExportProgress& progress) {
    // A null ds exports from an empty local set, so ExportDataSet always receives a set to read.
    const MemDataSet none;
    const MemDataSet& source = ds ? *ds : none;
    TExportOptions o;
    o.format = format;
    o.cellsAsText = format == TExportFormat::Xlsx;
    for (const ExportColumn& c : columns)
        o.fields.append({ds && c.fieldIndex < ds->fieldCount() ? c.fieldIndex : -1, c.caption});
    return ExportDataSet(source, path, o, progress) >= 0;
}

} // namespace

bool WriteHtmlTable(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds,
                    const TGridExportProgress& progress) {
    return exportColumns(path, columns, ds, TExportFormat::Html, progress);
}

bool WriteXlsxSheet(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds,
                    const TGridExportProgress& progress) {
    return exportColumns(path, columns, ds, TExportFormat::Xlsx, progress);
}
