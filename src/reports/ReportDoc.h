#pragma once
// The report design document: plain value types the layout engine walks and the designer edits,
// and the reader and writer of its canonical XML (stored in report.Fr3File and design files).
// All lengths are integers in 0.1 mm. The writer is canonical, so saving what was loaded gives
// the same bytes, and loading what was saved gives an equal document.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

enum class TPaper { A4, A5, B5, Letter, Custom };
enum class TOrientation { Portrait, Landscape };

enum class TBandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    MasterFooter,
    DetailFooter,
    PageFooter,
    LastPageFooter,
    Summary,
};

enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, VCenter, Bottom };

enum class TBarcodeType { Code128, Code39, Ean8, Ean13, UpcA, Qr, DataMatrix, Pdf417 };

struct TReportFont {
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    int size = 1050; // hundredths of a point: 10.5 pt, the Chinese 五号
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const TReportFont&) const = default;
};

struct TReportMargins {
    int left = 100, top = 100, right = 100, bottom = 100;
    bool operator==(const TReportMargins&) const = default;
};

// Text with [expressions] inside literal text.
struct TReportText {
    QString text;
    TReportFont font;
    THAlign hAlign = THAlign::Left;
    TVAlign vAlign = TVAlign::Top;
    bool wordWrap = true;
    bool canGrow = false;
    QString format; // "0.00", "yyyy-MM-dd"; empty = as the value prints itself
    bool frameLeft = false, frameTop = false, frameRight = false, frameBottom = false;
    int frameWidth = 1;
    QRgb color = 0xff000000;
    std::optional<QRgb> fill; // none = transparent
    bool operator==(const TReportText&) const = default;
};

// From (x, y) to (x + w, y + h); w and h may be negative here, and only here.
struct TReportLine {
    int lineWidth = 1;
    QRgb color = 0xff000000;
    bool operator==(const TReportLine&) const = default;
};

struct TReportRect {
    int lineWidth = 1;
    QRgb color = 0xff000000;
    std::optional<QRgb> fill;
    bool operator==(const TReportRect&) const = default;
};

struct TReportPicture {
    QByteArray image; // the PNG or JPEG file's bytes, empty = no picture
    bool keepAspect = true;
    bool operator==(const TReportPicture&) const = default;
};

struct TReportBarcode {
    TBarcodeType type = TBarcodeType::Code128;
    QString data; // expression text, as in a text object
    QRgb color = 0xff000000;
    bool operator==(const TReportBarcode&) const = default;
};

// The variant's order is the order of TReportObject::Kind.
using TReportObjectData =
    std::variant<TReportText, TReportLine, TReportRect, TReportPicture, TReportBarcode>;

// What every object has lives here, so a designer moves and sizes any object the same way;
// the kind's own settings are in `data` (std::get_if<TReportText>(&obj.data) ...).
struct TReportObject {
    enum Kind { Text, Line, Rect, Picture, Barcode };
    QString name;
    int x = 0, y = 0, w = 0, h = 0; // relative to the band's top left
    TReportObjectData data;
    Kind kind() const { return Kind(data.index()); }
    bool operator==(const TReportObject&) const = default;
};

struct TReportBand {
    TBandKind kind = TBandKind::MasterData;
    QString name;
    int height = 0;
    QString dataset;   // "d0", "d1", ...; empty = none
    QString master;    // name of the data band this one is linked to
    QString condition; // group expression of a group header
    bool keepTogether = false;
    bool reprintOnEachPage = false;
    std::vector<TReportObject> objects; // drawing order
    bool operator==(const TReportBand&) const = default;
};

struct TReportPage {
    TPaper paper = TPaper::A4;
    TOrientation orientation = TOrientation::Portrait;
    int width = 2100, height = 2970; // as oriented; fixed by paper unless Custom
    TReportMargins margins;
    std::vector<TReportBand> bands;
    // Sets paper, orientation and the size that goes with them (not for Custom).
    void setPaper(TPaper p, TOrientation o);
    bool operator==(const TReportPage&) const = default;
};

constexpr int kReportVersion = 1;

// Default-constructed = the empty design: one empty A4 portrait page.
struct TReportDoc {
    int version = kReportVersion;
    // Written by a newer program: shown, never saved (SaveReport refuses it).
    bool readOnly = false;
    std::vector<TReportPage> pages{TReportPage{}};
    bool operator==(const TReportDoc&) const = default;
};

// Width and height in 0.1 mm of a named paper as oriented; an empty size for Custom.
std::pair<int, int> PaperSize(TPaper paper, TOrientation orientation);
QString BandKindName(TBandKind kind); // the XML name: "masterData"
QString BarcodeTypeName(TBarcodeType type); // the XML name: "ean13"

// Whether the writer can store the text: no control characters other than LF and TAB, no
// unpaired surrogates or non-characters (XML cannot carry them). The designer checks entries
// with this before they reach the document.
bool IsStorableText(const QString& text);

// Steps that bring an older document up to date: key = the version a step starts from, it
// leaves the document one version newer. `units` is the file's units attribute.
using TReportUpgradeStep = std::function<void(TReportDoc& doc, const QString& units)>;
using TReportUpgrades = std::map<int, TReportUpgradeStep>;
const TReportUpgrades& ReportUpgrades(); // the program's own; none yet

// Reads a design; throws AppError "第 L 行第 C 列: ..." on anything it does not know or
// cannot keep. Empty bytes are the empty design. An older version is upgraded through
// `upgrades`; a newer one is loaded read-only when this program understands all of it.
TReportDoc LoadReport(const QByteArray& bytes, const TReportUpgrades& upgrades = ReportUpgrades());

// The canonical bytes: UTF-8 without an XML declaration, 2-space indentation, LF line ends,
// attributes in a fixed order, defaults left out. Throws AppError for a read-only document or
// one holding what the reader would refuse (text that is not storable, a missing name, ...).
QByteArray SaveReport(const TReportDoc& doc);
