#pragma once
// A laid-out report page: what every output draws, in 0.1 mm from the page's top left corner.
// The layout fills it once; the preview, the printer, PDF, pictures, HTML and XLSX all read it.
#include "reports/ReportText.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

struct TPageItem {
    enum class Kind { Text, Line, Rect, Picture, Vector };
    Kind kind = Kind::Text;
    QRect rect;         // 0.1 mm; for a line, its two ends are rect's top left and bottom right
    QString name;       // the design object's name, for finding and for messages
    // Text
    QStringList lines;  // already broken: every output draws exactly these lines
    TFontSpec font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    double lineHeight = 0; // 0.1 mm
    QVariant value;     // the value behind a single-expression text (typed cells in XLSX)
    // Drawing
    QColor color = Qt::black;
    QColor fill;        // invalid: none
    int penWidth = 3;   // 0.1 mm; 0 draws nothing
    unsigned frame = 0; // text and rectangle frames: 1 left, 2 top, 4 right, 8 bottom
    QByteArray picture; // PNG or JPEG bytes
    QPainterPath path;  // Vector: barcodes and QR codes, in 0.1 mm inside rect
    int padding = 0;    // text: room left and right between the lines and the frame
    int pendingTotal = -1; // layout only: a page count still to be written in

    QString text() const { return lines.join(u'\n'); }
};

enum : unsigned { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8 };

struct TLaidOutPage {
    int width = 2100;  // 0.1 mm
    int height = 2970;
    std::vector<TPageItem> items;
};

// The page as canonical text, one item a line: kind, rectangle, font, alignment and the lines
// (joined with "⏎"). For golden-file tests and for finding text in the preview.
QString DumpPage(const TLaidOutPage& page);
