/*
 * Turns a kind name and its data into a QPainterPath through Zint's vector output. The kind is
 * mapped to a Zint symbology and the data is encoded as UTF-8. Zint's rectangles and text strings
 * are then scaled into the caller's box. Any failure returns an empty path with a message in the
 * optional error string, and a unique_ptr with a Zint deleter frees the symbol on every return.
 */
#include "reports/ReportBarcode.h"

#include "reports/ReportText.h"

#include <QFont>
#include <QTransform>

#include <zint.h>

#include <memory>

namespace {

// Matching ignores case and surrounding spaces. An empty kind means code128, and an unknown one
// gives -1, which BarcodePath reports as an error.
int symbologyOf(const QString& kind) {
    const QString k = kind.trimmed().toLower();
    if (k.isEmpty() || k == u"code128") return BARCODE_CODE128;
    if (k == u"code39") return BARCODE_CODE39;
    if (k == u"ean13" || k == u"ean8") return BARCODE_EANX; // Zint tells them by the digits
    if (k == u"upca") return BARCODE_UPCA;
    if (k == u"qr") return BARCODE_QRCODE;
    if (k == u"datamatrix") return BARCODE_DATAMATRIX;
    if (k == u"pdf417") return BARCODE_PDF417;
    return -1;
}

struct SymbolFree {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

} // namespace

QStringList BarcodeKinds() {
    return {QStringLiteral("code128"), QStringLiteral("code39"), QStringLiteral("ean8"),
            QStringLiteral("ean13"), QStringLiteral("upca"), QStringLiteral("qr"),
            QStringLiteral("datamatrix"), QStringLiteral("pdf417")};
}

QPainterPath BarcodePath(const QString& kind, const QString& data, const QSizeF& size,
                         bool showText, QString* error) {
    QString ignored;
    // With a null error pointer the messages go to a local string, so the steps below can always
    // write err. Clearing it first leaves it empty on success.
    QString& err = error ? *error : ignored;
    err.clear();
    const int symbology = symbologyOf(kind);
    if (symbology < 0) {
        err = QStringLiteral("不认识的条码类型 \"%1\"").arg(kind);
        return {};
    }
    if (data.isEmpty()) {
        err = QStringLiteral("条码没有内容");
        return {};
    }
    std::unique_ptr<zint_symbol, SymbolFree> sym(ZBarcode_Create());
    if (!sym) {
        err = QStringLiteral("无法生成条码");
        return {};
    }
    sym->symbology = symbology;
    sym->input_mode = UNICODE_MODE;
    if (symbology == BARCODE_DATAMATRIX) sym->option_3 = DM_SQUARE; // fits the square box it is drawn in
    const bool square = symbology == BARCODE_QRCODE || symbology == BARCODE_DATAMATRIX;
    sym->show_hrt = showText && !square && symbology != BARCODE_PDF417 ? 1 : 0;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    // Return codes below ZINT_ERROR are warnings, and the symbol is still drawn.
    if (rc >= ZINT_ERROR || !sym->vector) {
        err = QStringLiteral("无法生成条码: %1").arg(QString::fromLatin1(sym->errtxt));
        return {};
    }
    const zint_vector* v = sym->vector;
    if (v->width <= 0 || v->height <= 0) {
        err = QStringLiteral("无法生成条码");
        return {};
    }
    // Linear codes stretch on each axis separately. Square symbols take the smaller scale and are
    // centred: a 30×30 symbol in a 300×200 box gets 6.67 both ways, so it is 200 wide with ox =
    // 50.
    double sx = size.width() / v->width, sy = size.height() / v->height;
    double ox = 0, oy = 0;
    if (square) {
        sx = sy = std::min(sx, sy);
        ox = (size.width() - v->width * sx) / 2;
        oy = (size.height() - v->height * sy) / 2;
    }
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        if (r->colour <= 0 || r->colour == 7) // foreground or black
            path.addRect(QRectF(ox + r->x * sx, oy + r->y * sy, r->width * sx, r->height * sy));
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length);
        // Outlines of a 100-pixel font, scaled to the size Zint asks for.
        QFont font(TFontSpec().family);
        font.setPixelSize(100);
        QPainterPath glyphs;
        glyphs.addText(0, 0, font, text);
        const double k = s->fsize * sy / 100.0;
        glyphs = QTransform::fromScale(k, k).map(glyphs);
        const QRectF b = glyphs.boundingRect();
        // halign 0 centres the text on x, and 2 makes it end at x; any other value starts it at x.
        // The glyphs' own left offset is removed, and Zint's y is used as the baseline.
        double x = ox + s->x * sx;
        if (s->halign == 0) x -= b.width() / 2;
        else if (s->halign == 2) x -= b.width();
        path.addPath(glyphs.translated(x - b.left(), oy + s->y * sy));
    }
    return path;
}
