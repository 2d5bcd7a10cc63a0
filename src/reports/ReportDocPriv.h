#pragma once
// Shared between the design document's reader and writer: the names of the enumerations in the
// XML and the checks both run, so the two always agree on what a valid design is.
#include "reports/ReportDoc.h"

#include <QList>

namespace reportdoc {

constexpr int kMaxLength = 100000;   // 10 m in 0.1 mm: far beyond any paper, far from overflow
constexpr int kMaxFontSize = 100000; // 1000 pt in hundredths
constexpr int kMaxPen = 1000;        // 10 cm

const QList<std::pair<TPaper, const char*>>& PaperNames();
const QList<std::pair<TBandKind, const char*>>& BandKindNames();
const QList<std::pair<TBarcodeType, const char*>>& BarcodeNames();

// Each returns an empty text when the element is valid, else the reason in Chinese.
QString CheckPage(const TReportPage& page);
QString CheckBand(const TReportBand& band, const std::vector<TReportBand>& earlierOnPage);
QString CheckObject(const TReportObject& object);
QString CheckDoc(const TReportDoc& doc); // all of the above plus unique names
bool IsDatasetName(const QString& s);

QString ColorText(QRgb c);          // "#rrggbb", or "#aarrggbb" when not opaque
QString FontSizeText(int hundredths); // 1050 -> "10.5"

} // namespace reportdoc
