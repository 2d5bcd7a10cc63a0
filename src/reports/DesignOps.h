#pragma once
// The edits of the report designer as plain operations on a design document, so every one can
// be tested without widgets and undone by keeping the document before it. Objects and bands
// are addressed by name: names are unique in a document and survive reordering, which indexes
// do not.
#include "reports/ReportDoc.h"

#include <QByteArray>
#include <QLine>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// What a report may refer to: the data sets handed to it with their fields, and the values.
struct TDesignField {
    QString name;    // the field's name, as in [d0."Name"]
    QString caption; // as the lists show it
    int width = 0;   // the list's display width in characters; 0 = unknown
};
struct TDesignDataSet {
    QString name; // "d0", "d1", ...
    QList<TDesignField> fields;
};
struct TDesignCatalog {
    QList<TDesignDataSet> dataSets;
    QStringList variables; // "u_Company", ...
    // The values every report has, whatever its data.
    static QStringList SystemValues() { return {QStringLiteral("Page"), QStringLiteral("TotalPages"), QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Line")}; }
    const TDesignField* field(const QString& dataset, const QString& name) const;
};

// Where a named object is, for changing it; null pointers when there is none.
struct TObjectPlace {
    TReportPage* page = nullptr;
    TReportBand* band = nullptr;
    TReportObject* object = nullptr;
    int index = -1; // in band->objects
    explicit operator bool() const { return object != nullptr; }
};
TObjectPlace LocateObject(TReportDoc& doc, const QString& name);
const TReportObject* FindObject(const TReportDoc& doc, const QString& name);
TReportBand* FindBand(TReportDoc& doc, const QString& name);
const TReportBand* FindBand(const TReportDoc& doc, const QString& name);
// The band holding an object; empty when there is none.
QString BandOf(const TReportDoc& doc, const QString& objectName);
// Every object and band name of the document.
QStringList AllNames(const TReportDoc& doc);
// Names of every object, page by page and band by band, in drawing order.
QStringList AllObjects(const TReportDoc& doc);

// A free name: prefix and the lowest number above every number in use with that prefix
// ("Memo" -> "Memo54").
QString NewName(const TReportDoc& doc, const QString& prefix);
// The name prefix of objects of a kind: "Memo", "Line", "Shape", "Picture", "Barcode".
QString ObjectPrefix(TReportObject::Kind kind);
// The band kind's prefix ("MasterData") and its caption in the designer ("主数据").
QString BandPrefix(TBandKind kind);
QString BandCaption(TBandKind kind);
QList<TBandKind> AllBandKinds();
// Bands that print once per row of a data set.
bool IsDataBand(TBandKind kind);

// The object's rectangle in its band, normalised (a line's negative extent turned round).
QRect ObjectRect(const TReportObject& o);

// Moves by (dx, dy) and resizes by (dw, dh) in 0.1 mm; sizes never drop below 0 (a line's
// extent may be negative) and positions never go left of or above the band.
void MoveObjects(TReportDoc& doc, const QStringList& names, int dx, int dy);
void ResizeObjects(TReportDoc& doc, const QStringList& names, int dw, int dh);
void SetObjectRect(TReportDoc& doc, const QString& name, const QRect& rect);

enum class TAlign { Left, Right, Top, Bottom, HCenter, VCenter };
// Aligns the objects to the first one named.
void AlignObjects(TReportDoc& doc, const QStringList& names, TAlign how);
// Gives the objects the first one's width or height.
void SameWidth(TReportDoc& doc, const QStringList& names);
void SameHeight(TReportDoc& doc, const QStringList& names);
// Spaces three or more objects evenly between the outermost ones (equal gaps).
void Distribute(TReportDoc& doc, const QStringList& names, Qt::Orientation orientation);
// Draws the objects last (on top) or first, keeping their order among themselves.
void BringToFront(TReportDoc& doc, const QStringList& names);
void SendToBack(TReportDoc& doc, const QStringList& names);
void DeleteObjects(TReportDoc& doc, const QStringList& names);
// Moves objects into another band (keeping their offsets); band may be the one they are in.
void MoveToBand(TReportDoc& doc, const QStringList& names, const QString& band);

// Adds an object of a kind with default settings at rect in the band; returns its name.
QString AddObject(TReportDoc& doc, const QString& band, TReportObject::Kind kind, const QRect& rect);

// Adds a band of a kind where that kind prints (a page header above the data, a footer below
// it), to the first page; data bands take `dataset`. Returns its name.
QString AddBand(TReportDoc& doc, TBandKind kind, const QString& dataset = QString());
// Deletes a band with its objects; bands naming it as master lose the master.
void DeleteBand(TReportDoc& doc, const QString& name);
void SetBandHeight(TReportDoc& doc, const QString& name, int height);

// A field dropped onto a band: a text object [dN."Field"] at (x, y) in the band, sized for the
// field and styled like the band's last text object when it has one. When the band is a master
// data band, a caption object goes into the page's column header above it (made when there is
// none), at the same x and width. Returns the names made (the field's first).
QStringList AddFieldObject(TReportDoc& doc, const QString& band, int x, int y,
                           const QString& dataset, const TDesignField& field);
// The same for a value ("u_Company", "Page", ...): a text object [Name].
QString AddValueObject(TReportDoc& doc, const QString& band, int x, int y, const QString& value);
// A field as an expression names it: d0."Name" (quotes in the name doubled), and as a text
// object prints it: [d0."Name"].
QString FieldRef(const QString& dataset, const QString& field);
QString FieldExpression(const QString& dataset, const QString& field);

// Snapping a moving or resizing rectangle (band coordinates, 0.1 mm).
struct TSnapResult {
    int dx = 0, dy = 0;
    QList<QLine> guides; // in band coordinates, the edges it lined up with
};
// The offset that brings `moving` (already offset by dx, dy) onto another object's edge or
// centre line (or the band's edge) when one is within `tolerance`, otherwise onto the grid
// (its left and top edges). A grid of 0 turns grid snapping off.
TSnapResult SnapRect(const QRect& moving, const QList<QRect>& others, const QRect& bandRect,
                     int grid, int tolerance);
int SnapToGrid(int v, int grid);

// Objects on the clipboard: a document of one page with one band holding them.
QByteArray CopyObjects(const TReportDoc& doc, const QStringList& names);
// Pastes clipboard bytes into a band, renaming any name already in use; offset moves every
// pasted object. Returns the new names; AppError when the bytes are no design.
QStringList PasteObjects(TReportDoc& doc, const QString& band, const QByteArray& bytes, int dx, int dy);
