#pragma once
// Barcodes and QR codes of report designs as vector shapes (through Zint), so they print sharp
// at any resolution and stay small in a PDF.
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The kinds a design may name: "code128" (the default), "code39", "ean8", "ean13", "upca",
// "qr", "datamatrix", "pdf417" (the names TReportBarcode's types are written as).
QStringList BarcodeKinds();

// The symbol for data, scaled into size (0.1 mm, origin at 0,0): linear codes fill the box,
// a QR code keeps its square in the middle. With showText the human-readable line goes under
// the bars. An empty path and a Chinese message in *error when the data cannot be encoded
// (an EAN-13 with letters, an unknown kind, nothing to encode).
QPainterPath BarcodePath(const QString& kind, const QString& data, const QSizeF& size,
                         bool showText, QString* error);
