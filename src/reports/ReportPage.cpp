/*
 * Turns a laid-out page into canonical text: a header with the page size, then one line per item
 * with its kind, rectangle in 0.1 mm and name if any, plus font, alignment and lines for texts and
 * the frame bits when set. Two helpers turn the kind enum and the alignment flags into words.
 */
#include "reports/ReportPage.h"

namespace {

QString kindName(TPageItem::Kind k) {
    switch (k) {
    case TPageItem::Kind::Text: return QStringLiteral("text");
    case TPageItem::Kind::Line: return QStringLiteral("line");
    case TPageItem::Kind::Rect: return QStringLiteral("rect");
    case TPageItem::Kind::Picture: return QStringLiteral("picture");
    case TPageItem::Kind::Vector: return QStringLiteral("vector");
    }
    // A value outside the five kinds gives an empty word.
    return {};
}

// Centre wins over right in each direction, and anything else falls back to left or top, so
// AlignRight|AlignVCenter gives "right vcenter".
QString alignName(Qt::Alignment a) {
    QString h = (a & Qt::AlignHCenter) ? QStringLiteral("center")
              : (a & Qt::AlignRight)   ? QStringLiteral("right")
                                       : QStringLiteral("left");
    QString v = (a & Qt::AlignVCenter) ? QStringLiteral("vcenter")
              : (a & Qt::AlignBottom)  ? QStringLiteral("bottom")
                                       : QStringLiteral("top");
    return h + u' ' + v;
}

} // namespace

QString DumpPage(const TLaidOutPage& page) {
    QString out = QStringLiteral("page %1x%2\n").arg(page.width).arg(page.height);
    for (const TPageItem& it : page.items) {
        out += kindName(it.kind);
        out += QStringLiteral(" %1,%2 %3x%4").arg(it.rect.x()).arg(it.rect.y()).arg(it.rect.width()).arg(it.rect.height());
        if (!it.name.isEmpty()) out += u' ' + it.name;
        if (it.kind == TPageItem::Kind::Text) {
            out += QStringLiteral(" [%1] %2 \"").arg(FontSpecToString(it.font), alignName(it.align));
            // Joining with "⏎" keeps a multi-line text on one dump line.
            out += it.lines.join(QStringLiteral("⏎"));
            out += u'"';
        }
        // The frame is printed as its bit sum, so left plus bottom gives frame=9.
        if (it.frame) out += QStringLiteral(" frame=%1").arg(it.frame);
        out += u'\n';
    }
    return out;
}
