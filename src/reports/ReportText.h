#pragma once
// Fonts and line breaking of report texts. Everything is measured once, on a reference device
// where one pixel is 0.1 mm (254 dpi), in the report's own units; the preview, the printer and
// every export then draw the same lines, so a text never breaks differently on paper than on
// screen.
#include <QFont>
#include <QString>
#include <QStringList>

struct TFontSpec {
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    double size = 10.5; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const TFontSpec&) const = default;
};

// "family|size|flags" with flags any of b, i, u ("WenQuanYi Micro Hei|10.5|b"); missing parts
// keep their defaults. ToString gives the canonical form back (size without trailing zeros,
// flags in the order b i u, empty parts left out from the end).
TFontSpec ParseFontSpec(const QString& text);
QString FontSpecToString(const TFontSpec& font);

// The font for painting in report units (its size set for the 254-dpi reference, where one
// point is 254/72 units).
QFont ReportFont(const TFontSpec& font);

// Width of text in 0.1 mm on the reference device.
double TextWidth(const TFontSpec& font, const QString& text);
// Height of one line (ascent + descent + leading) in 0.1 mm, and the part above the baseline.
double LineHeight(const TFontSpec& font);
double AscentOf(const TFontSpec& font);

// Breaks text into lines no wider than width (0.1 mm). Line feeds always break. With wordWrap
// a line breaks between Chinese characters anywhere, between Latin words at spaces (a word
// longer than the line is cut), never so that a line starts with closing punctuation such as
// "，" or "。" (where no other break fits, the mark hangs past the edge) or ends with an
// opening one such as "（" or "“". Without wordWrap only line feeds break. Blanks at the end of
// a wrapped line are dropped.
QStringList BreakLines(const TFontSpec& font, const QString& text, double width, bool wordWrap);
