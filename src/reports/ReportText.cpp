#include "reports/ReportText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>

#include <memory>

namespace {

// The reference device: 10,000 dots per metre is 0.1 mm a dot.
QPaintDevice* referenceDevice() {
    static QImage* image = [] {
        auto* img = new QImage(4, 4, QImage::Format_ARGB32);
        img->setDotsPerMeterX(10000);
        img->setDotsPerMeterY(10000);
        return img;
    }();
    return image;
}

// Metrics are asked for every text of every row; one set per font.
const QFontMetricsF& metricsFor(const TFontSpec& style) {
    // Texts of a band mostly share one font: the last one answers without a key or the lock.
    // Entries are never dropped from the cache, so the pointer stays valid.
    thread_local TFontSpec lastStyle;
    thread_local const QFontMetricsF* last = nullptr;
    if (last && lastStyle == style) return *last;
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    static QMutex lock; // the layout may run beside the window thread
    const QMutexLocker hold(&lock);
    const QString key = FontSpecToString(style);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont f = ReportFont(style);
        it = cache.insert(key, std::make_shared<QFontMetricsF>(f, referenceDevice()));
    }
    lastStyle = style;
    last = it.value().get();
    return *last;
}

bool isCjk(QChar c) {
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
           (u >= 0x3000 && u <= 0x303F);
}

// May not begin a line.
bool closing(QChar c) {
    static const QString set = QStringLiteral("，。、；：？！）」』》〉】〕”’…・,.;:?!)]}%");
    return set.contains(c);
}

// May not end a line.
bool opening(QChar c) {
    static const QString set = QStringLiteral("（「『《〈【〔“‘([{$￥");
    return set.contains(c);
}

// Whether a line may break between text[i-1] and text[i].
bool breakBefore(const QString& text, qsizetype i) {
    if (i <= 0 || i >= text.size()) return false;
    const QChar a = text[i - 1], b = text[i];
    if (closing(b) || opening(a)) return false;
    if (a.isSpace() || b.isSpace()) return true;
    return isCjk(a) || isCjk(b);
}

void breakParagraph(const QFontMetricsF& fm, const QString& para, double width, QStringList& out) {
    qsizetype start = 0;
    const qsizetype n = para.size();
    while (start < n) {
        // Blanks that a wrap left at the start of a line go with the previous one.
        if (start > 0)
            while (start < n && para[start] == u' ') ++start;
        if (start >= n) break;
        double w = 0;
        qsizetype lastBreak = -1;
        qsizetype i = start;
        for (; i < n; ++i) {
            if (i > start && breakBefore(para, i)) lastBreak = i;
            const double cw = fm.horizontalAdvance(para[i]);
            if (w + cw > width + 1e-6 && i > start) break;
            w += cw;
        }
        if (i >= n) {
            out << para.mid(start);
            break;
        }
        qsizetype end = lastBreak > start ? lastBreak : i; // no break point: cut the word
        // Closing punctuation never starts a line: where nothing else would, it hangs past
        // the right edge of the line it closes.
        while (end < n && closing(para[end])) ++end;
        QString line = para.mid(start, end - start);
        while (line.endsWith(u' ')) line.chop(1);
        out << line;
        start = end;
    }
}

} // namespace

TFontSpec ParseFontSpec(const QString& text) {
    TFontSpec f;
    const QStringList parts = text.split(u'|');
    if (!parts.value(0).trimmed().isEmpty()) f.family = parts[0].trimmed();
    bool ok = false;
    const double size = parts.value(1).toDouble(&ok);
    if (ok && size > 0 && size < 1000) f.size = size;
    const QString flags = parts.value(2);
    f.bold = flags.contains(u'b');
    f.italic = flags.contains(u'i');
    f.underline = flags.contains(u'u');
    return f;
}

QString FontSpecToString(const TFontSpec& font) {
    QString flags;
    if (font.bold) flags += u'b';
    if (font.italic) flags += u'i';
    if (font.underline) flags += u'u';
    QString out = font.family + u'|' + QString::number(font.size, 'g', 6);
    if (!flags.isEmpty()) out += u'|' + flags;
    return out;
}

QFont ReportFont(const TFontSpec& style) {
    QFont f(style.family);
    f.setPointSizeF(style.size);
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    // Hinting would fit glyphs to each device's pixels and so change widths between devices.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double TextWidth(const TFontSpec& font, const QString& text) {
    return metricsFor(font).horizontalAdvance(text);
}

double LineHeight(const TFontSpec& font) {
    const QFontMetricsF& fm = metricsFor(font);
    return fm.ascent() + fm.descent() + std::max(0.0, fm.leading());
}

double AscentOf(const TFontSpec& font) {
    return metricsFor(font).ascent();
}

QStringList BreakLines(const TFontSpec& font, const QString& text, double width, bool wordWrap) {
    QStringList out;
    const QStringList paragraphs = text.split(u'\n');
    const QFontMetricsF& fm = metricsFor(font);
    for (const QString& p : paragraphs) {
        if (!wordWrap || p.isEmpty()) {
            out << p;
            continue;
        }
        breakParagraph(fm, p, std::max(width, 1.0), out);
    }
    return out;
}
