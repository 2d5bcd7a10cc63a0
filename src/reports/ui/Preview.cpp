/*
 * Shows laid-out report pages while they are still arriving from a TPageSource. The source signals
 * new pages, replaced pages and the end of layout, and the window answers by adding thumbnails,
 * repainting the shown page and refreshing its status. Every kind of navigation goes through
 * GoToPage, which clamps the index, syncs the TPageView and the thumbnail list, and rescales
 * through applyZoom. Search keeps a page and item cursor between calls. Printing and export, whose
 * buttons are enabled only after layout finishes, work from the list Pages() returns.
 * ShowReportPreview drives the layout itself, feeding each page to a modal window and stopping
 * when the window closes.
 */
#include "reports/ui/Preview.h"

#include "data/Errors.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "reports/PageSource.h"
#include "reports/ReportExport.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPaint.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

// The current page at the current scale, with the last match of a search marked.
class TPageView : public QWidget {
public:
    explicit TPageView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("PageView1"));
        // paintEvent fills the whole widget white itself, so no background fill is asked for.
        setAutoFillBackground(false);
    }
    // By position, never by address: the source's pages move in memory as more arrive.
    const TPageSource* source = nullptr;
    // Stays -1 until the first page is shown; GoToPage and pagesAdded test it to tell that no page
    // has been displayed yet.
    int index = -1;
    double scale = 0.4; // device pixels per 0.1 mm
    // The rectangle of the current search match, in page units (tenths of a millimetre) and scaled
    // only when painted; a null rect means no mark.
    QRect mark;

    const TLaidOutPage* page() const {
        // Returns nullptr when there is no source or the index is past the pages so far; every
        // caller checks this before drawing or scaling.
        return source && index >= 0 && index < source->Count() ? &source->Page(index) : nullptr;
    }

    void refit() {
        const TLaidOutPage* page = this->page();
        if (!page) return;
        // Sizes the widget to the page at the current scale plus one pixel for the truncated
        // fraction: a page 2100 wide at 0.4 gives 841 pixels.
        setFixedSize(int(page->width * scale) + 1, int(page->height * scale) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const TLaidOutPage* page = this->page();
        if (!page) return;
        PaintPage(p, *page, QRectF(0, 0, page->width * scale, page->height * scale));
        if (!mark.isNull()) {
            // The match is drawn over the page in translucent yellow, and its page coordinates are
            // scaled the same way as the page.
            p.fillRect(QRectF(mark.x() * scale, mark.y() * scale, mark.width() * scale, mark.height() * scale),
                       QColor(255, 220, 0, 90));
        }
    }
};

namespace {

// Makes a flat tool button whose tooltip falls back to its caption when no tip is given.
QToolButton* tool(QWidget* parent, const char* name, const QString& text, const QString& tip = {}) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setAutoRaise(true);
    return b;
}

struct ExportKind {
    const char* format;
    QString caption;
    QString filter;
};

// Gives one entry per export format. format is the key ExportClick dispatches on, caption labels
// the menu entry, and filter is handed to FileDialogFilter for the save dialog.
QList<ExportKind> exportKinds() {
    return {{"pdf", QStringLiteral("PDF 文件..."), QStringLiteral("PDF 文件(*.pdf)|*.pdf")},
            {"png", QStringLiteral("PNG 图片..."), QStringLiteral("PNG 图片(*.png)|*.png")},
            {"jpg", QStringLiteral("JPEG 图片..."), QStringLiteral("JPEG 图片(*.jpg)|*.jpg")},
            {"html", QStringLiteral("网页..."), QStringLiteral("网页文件(*.html)|*.html")},
            {"xlsx", QStringLiteral("Excel 工作簿..."), QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx")}};
}

} // namespace

std::function<bool(QPrinter&, QWidget*)>& TReportPreviewFrm::PrintDialog() {
    // Held in a function-local static and returned by reference, so assigning through
    // PrintDialog() replaces the dialog for every later PrintClick.
    static std::function<bool(QPrinter&, QWidget*)> dialog = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    };
    return dialog;
}

TReportPreviewFrm::TReportPreviewFrm(QWidget* parent, TPageSource* source, const QString& title)
    : TaFrm(parent), source_(source) {
    setObjectName(QStringLiteral("ReportPreviewFrm"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("预览") : QStringLiteral("预览 - ") + title);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    resize(980, 720);

    auto* bar = new QHBoxLayout;
    tbFirst1 = tool(this, "tbFirst1", QStringLiteral("|◀"), QStringLiteral("第一页"));
    tbPrior1 = tool(this, "tbPrior1", QStringLiteral("◀"), QStringLiteral("上一页"));
    edtPage1 = new QSpinBox(this);
    edtPage1->setObjectName(QStringLiteral("edtPage1"));
    edtPage1->setRange(1, 1);
    lblPages1 = new QLabel(this);
    lblPages1->setObjectName(QStringLiteral("lblPages1"));
    tbNext1 = tool(this, "tbNext1", QStringLiteral("▶"), QStringLiteral("下一页"));
    tbLast1 = tool(this, "tbLast1", QStringLiteral("▶|"), QStringLiteral("最后一页"));
    cmbZoom1 = new QComboBox(this);
    cmbZoom1->setObjectName(QStringLiteral("cmbZoom1"));
    cmbZoom1->addItems({QStringLiteral("整页"), QStringLiteral("页宽"), QStringLiteral("50%"),
                        QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                        QStringLiteral("200%")});
    // Set before the combo's signal is connected, so this only shows the default zoom_ without
    // calling SetZoom.
    cmbZoom1->setCurrentText(zoom_);
    edtFind1 = new QLineEdit(this);
    edtFind1->setObjectName(QStringLiteral("edtFind1"));
    edtFind1->setPlaceholderText(QStringLiteral("查找"));
    edtFind1->setMaximumWidth(160);
    tbFind1 = tool(this, "tbFind1", QStringLiteral("查找下一个"));
    tbPrint1 = tool(this, "tbPrint1", QStringLiteral("打印..."));
    tbExport1 = tool(this, "tbExport1", QStringLiteral("导出"));
    mnuExport1 = new QMenu(this);
    mnuExport1->setObjectName(QStringLiteral("mnuExport1"));
    for (const ExportKind& k : exportKinds()) {
        QAction* a = mnuExport1->addAction(k.caption);
        a->setObjectName(QStringLiteral("act_%1").arg(QLatin1String(k.format)));
        // Each action captures its format as its own QString, so the lambda does not depend on the
        // temporary list returned by exportKinds().
        const QString format = QLatin1String(k.format);
        connect(a, &QAction::triggered, this, Guarded([this, format] { ExportClick(format); }));
    }
    tbExport1->setMenu(mnuExport1);
    tbExport1->setPopupMode(QToolButton::InstantPopup);
    tbClose1 = tool(this, "tbClose1", QStringLiteral("关闭"));
    for (QWidget* w : std::initializer_list<QWidget*>{tbFirst1, tbPrior1, edtPage1, lblPages1, tbNext1, tbLast1})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(cmbZoom1);
    bar->addSpacing(12);
    bar->addWidget(edtFind1);
    bar->addWidget(tbFind1);
    bar->addStretch();
    bar->addWidget(tbPrint1);
    bar->addWidget(tbExport1);
    bar->addWidget(tbClose1);

    lstThumbs1 = new QListWidget(this);
    lstThumbs1->setObjectName(QStringLiteral("lstThumbs1"));
    lstThumbs1->setViewMode(QListView::IconMode);
    lstThumbs1->setFlow(QListView::TopToBottom);
    lstThumbs1->setWrapping(false);
    lstThumbs1->setIconSize(QSize(100, 141));
    lstThumbs1->setMovement(QListView::Static);
    lstThumbs1->setFixedWidth(140);

    Scroll1 = new QScrollArea(this);
    Scroll1->setObjectName(QStringLiteral("Scroll1"));
    Scroll1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Scroll1->setBackgroundRole(QPalette::Dark);
    view_ = new TPageView(Scroll1);
    view_->source = source_;
    Scroll1->setWidget(view_);

    auto* body = new QHBoxLayout;
    body->addWidget(lstThumbs1);
    body->addWidget(Scroll1, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addLayout(body, 1);

    connect(tbFirst1, &QToolButton::clicked, this, [this] { GoToPage(0); });
    connect(tbPrior1, &QToolButton::clicked, this, [this] { GoToPage(current_ - 1); });
    connect(tbNext1, &QToolButton::clicked, this, [this] { GoToPage(current_ + 1); });
    // With no pages this asks for index -1, and GoToPage returns at once on an empty source.
    connect(tbLast1, &QToolButton::clicked, this, [this] { GoToPage(source_->Count() - 1); });
    // The spin box counts pages from 1, while the pages are indexed from 0.
    connect(edtPage1, &QSpinBox::valueChanged, this, [this](int v) { GoToPage(v - 1); });
    connect(lstThumbs1, &QListWidget::currentRowChanged, this, [this](int row) {
        // row is -1 when the list has no current item, and that must not navigate.
        if (row >= 0) GoToPage(row);
    });
    connect(cmbZoom1, &QComboBox::currentTextChanged, this, [this](const QString& z) { SetZoom(z); });
    connect(tbFind1, &QToolButton::clicked, this, Guarded([this] { FindNext(edtFind1->text()); }));
    connect(edtFind1, &QLineEdit::returnPressed, this, Guarded([this] { FindNext(edtFind1->text()); }));
    connect(tbPrint1, &QToolButton::clicked, this, Guarded([this] { PrintClick(); }));
    connect(tbClose1, &QToolButton::clicked, this, &QDialog::reject);
    connect(source_, &TPageSource::pagesAdded, this, [this](int count) { pagesAdded(count); });
    connect(source_, &TPageSource::pageChanged, this, [this](int index) {
        // Only a replacement of the page on show needs a repaint; thumbnails are not redrawn here.
        if (index == current_) view_->update();
    });
    connect(source_, &TPageSource::finished, this, [this] { updateStatus(); });

    // Signals sent before these connections were made are missed, so pages already in the source
    // are taken in here.
    pagesAdded(source_->Count());
}

QAbstractButton* TReportPreviewFrm::escapeButton() const { return tbClose1; }

void TReportPreviewFrm::pagesAdded(int count) {
    // Starting at the current thumbnail count renders only the pages added since the last call;
    // count is the source's total, not the number of new pages.
    for (int i = lstThumbs1->count(); i < count; ++i) {
        const TLaidOutPage& page = source_->Page(i);
        const QImage thumb = RenderPageImage(page, 12);
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), QString::number(i + 1), lstThumbs1);
        item->setTextAlignment(Qt::AlignHCenter);
    }
    // The first page to arrive is shown at once; later arrivals leave the current page alone.
    if (count > 0 && view_->index < 0) GoToPage(0);
    updateStatus();
}

void TReportPreviewFrm::updateStatus() {
    const int count = source_->Count();
    // Blocks valueChanged so that setting the range and value does not call GoToPage back.
    const QSignalBlocker block(edtPage1);
    // The range keeps a minimum of 1 even with no pages, so the box still shows 1 before any page
    // arrives.
    edtPage1->setRange(1, std::max(1, count));
    edtPage1->setValue(current_ + 1);
    lblPages1->setText(source_->Finished() ? QStringLiteral("共 %1 页").arg(count)
                                           : QStringLiteral("共 %1 页 (排版中...)").arg(count));
    tbFirst1->setEnabled(current_ > 0);
    tbPrior1->setEnabled(current_ > 0);
    tbNext1->setEnabled(current_ + 1 < count);
    tbLast1->setEnabled(current_ + 1 < count);
    // Printing and export wait for the layout to finish, since they work on the whole page list.
    tbPrint1->setEnabled(source_->Finished() && count > 0);
    tbExport1->setEnabled(source_->Finished() && count > 0);
}

void TReportPreviewFrm::GoToPage(int index) {
    const int count = source_->Count();
    if (count == 0) return;
    // Out-of-range requests clamp rather than fail: with 5 pages, 7 shows index 4 and -1 shows
    // index 0.
    index = std::clamp(index, 0, count - 1);
    // moved is also true on the very first show, when the view has no page yet, so a stale mark
    // cannot carry over; FindNext sets its mark after calling this.
    const bool moved = index != current_ || view_->index < 0;
    current_ = index;
    view_->index = index;
    if (moved) view_->mark = QRect();
    // Every page change rescales, because fit-to-page and page-width depend on the page's own
    // size.
    applyZoom();
    {
        // Blocked so that setting the row does not emit currentRowChanged and re-enter GoToPage.
        const QSignalBlocker block(lstThumbs1);
        lstThumbs1->setCurrentRow(index);
    }
    updateStatus();
}

void TReportPreviewFrm::SetZoom(const QString& zoom) {
    zoom_ = zoom;
    applyZoom();
}

double TReportPreviewFrm::Scale() const { return view_->scale; }

void TReportPreviewFrm::applyZoom() {
    const TLaidOutPage* shown = view_->page();
    if (!shown) return;
    // Leaves 16 pixels of the viewport spare in each direction for the fitted scales.
    const QSize room = Scroll1->viewport()->size() - QSize(16, 16);
    const TLaidOutPage& page = *shown;
    double scale;
    if (zoom_ == QStringLiteral("整页")) {
        // Whole page takes the smaller of the two fit ratios: a room of 800×600 for a 2100×2970
        // page gives min(0.381, 0.202) = 0.202.
        scale = std::min(room.width() / double(page.width), room.height() / double(page.height));
    } else if (zoom_ == QStringLiteral("页宽")) {
        scale = room.width() / double(page.width);
    } else {
        QString z = zoom_;
        z.remove(u'%');
        bool ok = false;
        const double pct = z.toDouble(&ok);
        // A percentage is of real size. Since 254 tenths of a millimetre make an inch, 100% at 96
        // dpi is 96 / 254 ≈ 0.378 pixels per unit; text that is not a positive number counts as
        // 100%.
        scale = (ok && pct > 0 ? pct / 100.0 : 1.0) * logicalDpiX() / 254.0;
    }
    // The floor keeps a viewport smaller than the 16 spare pixels from giving a zero or negative
    // scale.
    view_->scale = std::max(scale, 0.02);
    view_->refit();
}

void TReportPreviewFrm::resizeEvent(QResizeEvent* event) {
    TaFrm::resizeEvent(event);
    // Fit-to-page and page-width follow the viewport's size, so every resize rescales.
    applyZoom();
}

bool TReportPreviewFrm::FindNext(const QString& text) {
    if (text.isEmpty() || source_->Count() == 0) return false;
    const int count = source_->Count();
    int page = findPage_ >= 0 ? findPage_ : current_;
    // After a previous match the search resumes at the item after it, wherever the user has since
    // navigated; with no previous match it starts at the top of the current page.
    int item = findPage_ >= 0 ? findItem_ + 1 : 0;
    // count + 1 passes revisit the starting page after wrapping, so its items before the resume
    // point are searched last. With 3 pages and a match on page 1, the order is page 1 from the
    // next item, then pages 2 and 0, then page 1 from its first item.
    for (int n = 0; n <= count; ++n) {
        const TLaidOutPage& p = source_->Page(page);
        for (; item < int(p.items.size()); ++item) {
            const TPageItem& it = p.items[std::size_t(item)];
            // Only text items are searched, ignoring letter case.
            if (it.kind == TPageItem::Kind::Text && it.text().contains(text, Qt::CaseInsensitive)) {
                findPage_ = page;
                findItem_ = item;
                GoToPage(page);
                view_->mark = it.rect;
                view_->update();
                // Scrolls the match's centre, converted to widget pixels, into view with 50 and 80
                // pixels to spare.
                Scroll1->ensureVisible(int(it.rect.center().x() * view_->scale),
                                       int(it.rect.center().y() * view_->scale), 50, 80);
                return true;
            }
        }
        page = (page + 1) % count;
        item = 0;
    }
    // With no match the cursor resets, so the next search starts again from the current page.
    findPage_ = findItem_ = -1;
    ShowInfo(QStringLiteral("找不到 \"%1\".").arg(text));
    return false;
}

void TReportPreviewFrm::PrintClick() {
    const QList<TLaidOutPage> pages = source_->Pages();
    if (pages.isEmpty()) return;
    QPrinter printer(QPrinter::HighResolution);
    // Full-page mode makes the painter's origin the paper's corner rather than the printable
    // area's.
    printer.setFullPage(true);
    printer.setDocName(windowTitle());
    printer.setFromTo(1, int(pages.size()));
    // The dialog starts with the first page's size, converted from tenths to millimetres.
    printer.setPageSize(QPageSize(QSizeF(pages[0].width / 10.0, pages[0].height / 10.0), QPageSize::Millimeter));
    if (!PrintDialog()(printer, this)) return;
    int from = printer.fromPage(), to = printer.toPage();
    // A dialog that leaves no range sets both to 0, and that is taken to mean every page.
    if (from <= 0 || to <= 0) {
        from = 1;
        to = int(pages.size());
    }
    QPainter p;
    if (!p.begin(&printer)) throw AppError(QStringLiteral("无法开始打印, 请检查打印机."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor is restored when this guard leaves scope, including when painting throws; it is
    // created after begin, so a failed begin never changes the cursor.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The upper bound also stops at the page count if the dialog returned a larger to.
    for (int i = from - 1; i < std::min(to, int(pages.size())); ++i) {
        if (i > from - 1) {
            // Each later page sets its own paper size before newPage, so pages of mixed sizes
            // print on matching sheets.
            printer.setPageSize(QPageSize(QSizeF(pages[i].width / 10.0, pages[i].height / 10.0), QPageSize::Millimeter));
            printer.newPage();
        }
        // Device pixels per tenth of a millimetre at the printer's resolution, the same conversion
        // as the preview's percentage zoom.
        const double k = printer.resolution() / 254.0;
        PaintPage(p, pages[i], QRectF(0, 0, pages[i].width * k, pages[i].height * k));
    }
    p.end();
}

void TReportPreviewFrm::ExportClick(const QString& format) {
    const QList<TLaidOutPage> pages = source_->Pages();
    if (pages.isEmpty()) return;
    QString filter;
    // An unknown format leaves the filter empty.
    for (const ExportKind& k : exportKinds())
        if (format == QLatin1String(k.format)) filter = k.filter;
    QString path = messageUi().saveFileName(QStringLiteral("导出"), QString(), FileDialogFilter(filter));
    if (path.isEmpty()) return;
    // A name typed without an extension gets the format's: report becomes report.pdf.
    if (QFileInfo(path).suffix().isEmpty()) path += u'.' + format;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QString title = windowTitle();
    // PNG and JPEG both go to WritePageImages, which receives only the pages and the path.
    if (format == u"pdf") WritePdf(pages, path, title);
    else if (format == u"png" || format == u"jpg") WritePageImages(pages, path);
    else if (format == u"html") WriteHtmlPages(pages, path, title);
    else if (format == u"xlsx") WriteXlsxPages(pages, path);
}

void ShowReportPreview(const TReportDoc& doc, const TReportData& data, const QString& title) {
    // The source lives in this stack frame and so outlives the window, as the window's constructor
    // requires.
    TPageSource source;
    TReportPreviewFrm frm(QApplication::activeWindow(), &source, title);
    // Shown modal instead of run with exec, so this function keeps control and can run the layout
    // while the window is up.
    frm.setModal(true);
    frm.show();
    // Each page goes to the window as it is complete; the window stays usable meanwhile, and
    // closing it stops the layout.
    const QList<TLaidOutPage> pages = LayoutReport(doc, data, [&](const TLaidOutPage& page) {
        source.Append(page);
        QCoreApplication::processEvents();
        // processEvents lets the window paint and respond between pages; returning false once the
        // window is closed is what ends the layout.
        return frm.isVisible();
    });
    // If the window was closed during layout, the source is not finished and the window is not
    // shown again.
    if (!frm.isVisible()) return;
    // The pages appended during layout are replaced, index by index up to the shorter list, by
    // those LayoutReport returns; the pageChanged handler repaints the one on show.
    for (int i = 0; i < pages.size() && i < source.Count(); ++i) source.Replace(i, pages[i]);
    // Once the source reports Finished(), updateStatus can enable printing and export.
    source.Finish();
    // exec runs the modal loop until the user closes the window.
    frm.exec();
}
