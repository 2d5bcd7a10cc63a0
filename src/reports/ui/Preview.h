#pragma once
// The report preview: the laid-out pages as they arrive, with page navigation, zoom,
// thumbnails, finding text, printing and the exports. Modal: the data sets behind the report
// live as long as the command that shows it.
#include "forms/a.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class TPageSource;
class TPageView;

struct TReportDoc;
struct TReportData;

// Lays the design out over the data and shows the preview modally; the first page shows as
// soon as it is laid out while the layout goes on, and closing the window stops it.
void ShowReportPreview(const TReportDoc& doc, const TReportData& data, const QString& title);

class TReportPreviewFrm : public TaFrm {
    Q_OBJECT
public:
    // source is not owned and must outlive the window.
    TReportPreviewFrm(QWidget* parent, TPageSource* source, const QString& title);

    int CurrentPage() const { return current_; } // 0-based
    void GoToPage(int index);
    // "整页", "页宽" or a percentage of the paper's real size.
    void SetZoom(const QString& zoom);
    double Scale() const; // device pixels per 0.1 mm
    // Finds text (letter case ignored) after the last match, going on to the next pages;
    // false and a message when there is none.
    bool FindNext(const QString& text);
    void PrintClick();
    // format: "pdf", "png", "jpg", "html", "xlsx".
    void ExportClick(const QString& format);

    // The print dialog; tests replace it. Returns whether to print.
    static std::function<bool(QPrinter&, QWidget*)>& PrintDialog();

    QToolButton* tbFirst1;
    QToolButton* tbPrior1;
    QToolButton* tbNext1;
    QToolButton* tbLast1;
    QSpinBox* edtPage1;
    QLabel* lblPages1;
    QComboBox* cmbZoom1;
    QLineEdit* edtFind1;
    QToolButton* tbFind1;
    QToolButton* tbPrint1;
    QToolButton* tbExport1;
    QMenu* mnuExport1;
    QToolButton* tbClose1;
    QListWidget* lstThumbs1;
    QScrollArea* Scroll1;

protected:
    QAbstractButton* escapeButton() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pagesAdded(int count);
    void updateStatus();
    void applyZoom();

    TPageSource* source_;
    TPageView* view_;
    int current_ = 0;
    QString zoom_ = QStringLiteral("页宽");
    int findPage_ = -1;
    int findItem_ = -1;
};
