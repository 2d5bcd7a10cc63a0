#pragma once
// The property list of the report designer: which properties a selection has, their values in
// the units the user types (millimetres, points, colours, the captions of choices), and the
// checked change of one property. The editor widget only shows these and reports edits; every
// rule about what may be stored lives here, so it holds for any way a value comes in.
#include "reports/DesignOps.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct TDesignProp {
    QString key;
    QString caption;
    enum class Type { Mm, Int, Text, Expr, Font, Color, OptColor, Bool, Choice, Image };
    Type type;
    QStringList choices; // Choice: the values offered, as shown
    bool readOnly = false; // shown but not editable (a named paper's width and height)
};

// The properties of a selection: `names` are object names (one or many), or exactly one band
// name, or empty for the first page. Several objects show only the keys all of them have.
// An unknown name, or a band together with other names, has no properties.
QList<TDesignProp> DesignProps(const TReportDoc& doc, const QStringList& names,
                               const TDesignCatalog& catalog);

// The value of a property, nullopt when the selected objects disagree or do not have it.
// Mm: double in millimetres; Text, Expr, Choice: QString; Font: "family|size|flags" as
// FontSpecToString writes it (size in points); Color: QColor; OptColor: QColor, an invalid one
// for none; Bool: bool; Image: QByteArray.
std::optional<QVariant> GetDesignProp(const TReportDoc& doc, const QStringList& names,
                                      const QString& key);

// Sets a property on every selected object (or the band, or the first page). Throws AppError
// with the reason and leaves the document unchanged when the value cannot be taken. A band's
// new name is carried into the bands that name it as master.
void SetDesignProp(TReportDoc& doc, const QStringList& names, const QString& key,
                   const QVariant& value);

// The page rules of SetDesignProp, for dialogs that edit a page as a whole: a size within
// 10 to 3000 mm, no negative margin, and at least 10 mm left to print on across and down.
// Throws AppError.
void CheckDesignPage(const TReportPage& page);

// Empty when the text parses and every field and variable it names is in the catalog;
// otherwise the error message ("第 N 个字符: ...").
QString CheckDesignText(const TDesignCatalog& catalog, const QString& text);
