#pragma once
// Drawing laid-out pages: on any painter (preview, printer), into a PDF and into pictures.
#include "reports/ReportPage.h"

#include <QList>
#include <QString>

class QPainter;

// Draws page so that its 0.1 mm units fill target (device coordinates of the painter).
void PaintPage(QPainter& painter, const TLaidOutPage& page, const QRectF& target);

// A PDF of the pages, fonts embedded as subsets and text extractable. Written under a
// temporary name and renamed into place. AppError when the file cannot be written.
void WritePdf(const QList<TLaidOutPage>& pages, const QString& path, const QString& title = {});

// One picture of a page at dpi (PNG or JPEG by the file's ending).
QImage RenderPageImage(const TLaidOutPage& page, int dpi);
