/*
 * Paints the grid's title row. Each section is first drawn as an ordinary style header. Its label
 * is then drawn in a narrower rectangle, which leaves room on the right for a sort triangle and,
 * when more than one column is marked, the column's number in the sort order. All marker data is
 * read from the model's SortMarkerRole, SortNumberRole and MarkedCountRole header data, so the
 * header keeps no sort state of its own and repaints whatever the model reports.
 */
#include "grid/ui/kxGridHeader.h"

#include "grid/kxGridModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

// Sections stay clickable so title clicks reach the grid. The built-in sort indicator is off
// because paintSection draws its own markers. A minimum size of 0 lets a column be dragged down to
// nothing.
TkxHeaderView::TkxHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(0);
}

void TkxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // With an invalid rectangle or no model, nothing at all is drawn for the section.
    if (!rect.isValid() || !model()) return;
    const int marker =
        model()->headerData(logicalIndex, Qt::Horizontal, TkxGridModel::SortMarkerRole).toInt();
    const int number =
        model()->headerData(logicalIndex, Qt::Horizontal, TkxGridModel::SortNumberRole).toInt();
    const int marked =
        model()->headerData(logicalIndex, Qt::Horizontal, TkxGridModel::MarkedCountRole).toInt();

    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.orientation = Qt::Horizontal;
    opt.text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    opt.textAlignment = defaultAlignment();
    // The style's own arrow is switched off so it cannot appear next to the painted triangle.
    opt.sortIndicator = QStyleOptionHeader::None;
    opt.position = QStyleOptionHeader::Middle;

    // save and restore keep the pen and antialiasing set below from leaking into the next
    // section's painting.
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const QFontMetrics fm(painter->font());
    // A number is only shown when several columns are marked. For example, marker set, marked 3
    // and number 2 give "2", so markW is 9 + width("2") + 2. Without a marker, markW is 0 and the
    // label only loses 2 pixels on each side.
    const QString numText = (marker && marked > 1) ? QString::number(number) : QString();
    const int markW = marker ? 9 + (numText.isEmpty() ? 0 : fm.horizontalAdvance(numText) + 2) : 0;

    QStyleOptionHeader label = opt;
    label.rect = rect.adjusted(2, 0, -(markW + 2), 0);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);

    if (marker) {
        const int right = rect.right() - 3;
        const int cy = rect.center().y();
        const QColor ink = palette().color(QPalette::ButtonText);
        // The triangle's right edge sits left of the number's space. The number is then drawn from
        // triRight + 2 up to right, 3 pixels inside the section.
        const int triRight = right - (numText.isEmpty() ? 0 : fm.horizontalAdvance(numText) + 2);
        QPainterPath tri;
        // Ascending has its base at cy+2 and its apex at cy-3, so it points up. Any other non-zero
        // marker is drawn pointing down.
        if (marker == int(TSortMarker::Ascending)) {
            tri.moveTo(triRight - 7, cy + 2);
            tri.lineTo(triRight, cy + 2);
            tri.lineTo(triRight - 3.5, cy - 3);
        } else {
            tri.moveTo(triRight - 7, cy - 2);
            tri.lineTo(triRight, cy - 2);
            tri.lineTo(triRight - 3.5, cy + 3);
        }
        tri.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->fillPath(tri, ink);
        if (!numText.isEmpty()) {
            painter->setPen(ink);
            painter->drawText(QRect(triRight + 2, rect.top(), right - triRight, rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft, numText);
        }
    }
    painter->restore();
}
