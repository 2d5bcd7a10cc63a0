/*
 * Draws the tool-bar pictures in code with QPainter and keeps them as icons in two lists. Each
 * draw function paints on a 32 by 32 grid. DrawPicture scales the painter to the wanted size and
 * picks the function by the Picture value. The constructor calls it once per value, at 32 and at
 * 16 pixels. The global PubFrm pointer starts null here and is set by whoever creates the module.
 */
#include "app/Pub.h"

#include <QPainter>
#include <QPainterPath>

TPubFrm* PubFrm = nullptr;

namespace {

// Every picture is drawn on a 32-unit grid and scaled, so both lists come from one drawing.
void drawFind(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(QPen(QColor(120, 80, 30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Arc angles are in sixteenths of a degree: a start of 90 degrees and a span of 90 degrees
    // give a white highlight along the upper-left quarter of the circle.
    p.drawArc(QRectF(8, 8, 10, 10), 90 * 16, 90 * 16);
}

void drawPage(QPainter& p, const QColor& line) {
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(20, 3);
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(6, 29);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(line, 1.5));
    // Draws four lines, at y 12, 16, 20 and 24.
    for (int y = 12; y <= 24; y += 4) p.drawLine(QPointF(10, y), QPointF(22, y));
}

void drawModify(QPainter& p) {
    drawPage(p, QColor(170, 170, 170));
    // save and restore limit the translation and the 45-degree rotation about (20, 14) to the
    // pencil, so only the caller's scale remains afterwards.
    p.save();
    p.translate(20, 14);
    p.rotate(45);
    p.setPen(QPen(QColor(80, 60, 20), 1));
    p.setBrush(QColor(240, 190, 40));
    p.drawRect(QRectF(-2.5, -10, 5, 16));
    p.setBrush(QColor(250, 220, 170));
    QPainterPath tip;
    tip.moveTo(-2.5, 6);
    tip.lineTo(2.5, 6);
    tip.lineTo(0, 11);
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
}

void drawDelete(QPainter& p) {
    drawPage(p, QColor(170, 170, 170));
    p.setPen(QPen(QColor(210, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13, 13), QPointF(27, 27));
    p.drawLine(QPointF(27, 13), QPointF(13, 27));
}

void drawExport(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(250, 230, 150));
    p.drawRect(QRectF(3, 14, 20, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 140, 50));
    QPainterPath arrow;
    arrow.moveTo(12, 20);
    arrow.lineTo(20, 12);
    arrow.lineTo(16, 8);
    arrow.lineTo(29, 4);
    arrow.lineTo(25, 17);
    arrow.lineTo(21, 13);
    arrow.lineTo(14, 22);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

void drawHelp(QPainter& p) {
    p.setPen(QPen(QColor(20, 70, 160), 1.5));
    p.setBrush(QColor(60, 130, 220));
    p.drawEllipse(QPointF(16, 16), 13, 13);
    QFont f = p.font();
    f.setFamily(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // The pixel size is in grid units and scales with the painter, so 20 becomes 10 pixels in the
    // 16-pixel list. Qt substitutes another family if this one is missing.
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
}

void drawExit(QPainter& p) {
    p.setPen(QPen(QColor(90, 60, 30), 1.5));
    p.setBrush(QColor(150, 100, 50));
    p.drawRect(QRectF(5, 3, 14, 26));
    p.setBrush(QColor(250, 220, 80));
    p.drawEllipse(QPointF(16, 17), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 40, 40));
    QPainterPath arrow;
    arrow.moveTo(17, 14);
    arrow.lineTo(24, 14);
    arrow.lineTo(24, 9);
    arrow.lineTo(31, 17);
    arrow.lineTo(24, 25);
    arrow.lineTo(24, 20);
    arrow.lineTo(17, 20);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

void drawPrint(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 20, 14, 9));
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawLine(QPointF(11, 24), QPointF(21, 24));
    p.drawLine(QPointF(11, 27), QPointF(21, 27));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 200, 60));
    p.drawEllipse(QPointF(25, 16), 1.5, 1.5);
}

void drawAdd(QPainter& p) {
    drawPage(p, QColor(170, 170, 170));
    p.setPen(QPen(QColor(20, 110, 30), 1));
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(QPointF(22, 22), 8, 8);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(22, 17), QPointF(22, 27));
    p.drawLine(QPointF(17, 22), QPointF(27, 22));
}

} // namespace

QPixmap TPubFrm::DrawPicture(Picture which, int size) {
    QPixmap pm(size, size);
    // The transparent fill lets the tool bar show through wherever the drawing leaves pixels
    // untouched.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps the 32-unit grid onto size pixels. At 16 the factor is 0.5, so drawFind's circle at
    // (13, 13) lands at (6.5, 6.5).
    p.scale(size / 32.0, size / 32.0);
    switch (which) {
    case picFind: drawFind(p); break;
    case picModify: drawModify(p); break;
    case picDelete: drawDelete(p); break;
    case picExport: drawExport(p); break;
    case picHelp: drawHelp(p); break;
    case picExit: drawExit(p); break;
    case picPrint: drawPrint(p); break;
    case picAdd: drawAdd(p); break;
    // PictureCount is only a count and draws nothing, which leaves an empty transparent pixmap.
    case PictureCount: break;
    }
    return pm;
}

TPubFrm::TPubFrm(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("PubFrm"));
    // Unhandled errors reach the error report through the handler the wiring installs
    // (InstallErrorReporting), not through this module.
    for (int i = 0; i < PictureCount; ++i) {
        ImageList2.append(QIcon(DrawPicture(Picture(i), 32)));
        ImageList1.append(QIcon(DrawPicture(Picture(i), 16)));
    }
}
