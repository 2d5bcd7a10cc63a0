#pragma once
// The import wizard's model: a sheet of a workbook as a data set, and the copy of its rows into
// a target data set through a mapping of target fields to source columns.
#include "data/MemDataSet.h"

#include <QList>
#include <QString>

#include <functional>

class TWorkbook;

// done of total rows handled so far.
using TRowProgress = std::function<void(int done, int total)>;

// Closes source, declares one field per column of the sheet (named by ColumnNames, values kept
// as read: texts, numbers, dates, booleans) and loads every row. AppError from the reader.
void LoadSheet(TWorkbook& workbook, const QString& sheet, MemDataSet& source);

struct TImportColumn {
    TField* target = nullptr;
    QString source; // a source column name, compared without regard to case; empty = none
};

// Appends one row to target for each row of source's view, in order; each mapping row whose
// source names a column of source gets that cell's value converted to the target field's
// kind (dates also as 2023/1/5, 2023.1.5 or 2023年1月5日, or an Excel day number). A value
// that does not convert raises AppError naming the row, the target field and the value, e.g.
// 第 12 行 购买日期: “2023/13/45” 不是日期; the rows appended before it stay. Returns the rows
// appended.
int FillImportRows(const MemDataSet& source, MemDataSet& target,
                   const QList<TImportColumn>& mapping, const TRowProgress& progress = {});

// The value as the target field kind takes it (null for an empty cell); false when it cannot.
bool ConvertImportValue(const QVariant& value, FieldKind kind, QVariant* out);
// As ConvertImportValue for target, raising AppError "第 <row> 行 <label>: “<value>” 不是日期"
// (without the row part when row is 0) when it cannot.
QVariant ImportValueFor(const QVariant& value, const TField* target, int row);
