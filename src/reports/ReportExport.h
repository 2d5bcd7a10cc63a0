#pragma once
// The document exports of laid-out pages besides PDF: pictures, an HTML page and a workbook.
// Each is written under a temporary name and renamed into place; AppError on failure.
#include "reports/ReportPage.h"

#include <QList>
#include <QString>
#include <QStringList>

// One picture per page at dpi; PNG or JPEG by path's ending. A single page goes to path, more
// to "<name>-1.<ext>", "<name>-2.<ext>" … beside it. Returns the files written.
QStringList WritePageImages(const QList<TLaidOutPage>& pages, const QString& path, int dpi = 150);

// One HTML file (UTF-8, declared): every page a box of its paper size, every item placed in
// millimetres, texts escaped and broken as on paper.
void WriteHtmlPages(const QList<TLaidOutPage>& pages, const QString& path, const QString& title = {});

// One worksheet: the text items of every page as cells, a row per distinct top edge and a
// column per distinct left edge of the page's texts, pages one below the other. Numbers and
// dates behind single-value texts are typed cells.
void WriteXlsxPages(const QList<TLaidOutPage>& pages, const QString& path);
