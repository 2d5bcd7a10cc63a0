#pragma once
// The spreadsheet import wizard in three pages: the source sheet, the mapping of target fields
// to source columns, and an editable preview of the rows to store. The target (which fields
// are offered, where the rows go) belongs to a subclass.
#include "grid/DataImport.h"

#include <QDialog>

#include <memory>

class MemDataSet;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class TImportGridModel;
class TWorkbook;

class TDataImporterFrm : public QDialog {
    Q_OBJECT
public:
    // Asks for the workbook and opens it; SilentAbort when the user cancels the file choice,
    // AppError when the file cannot be read as a workbook.
    explicit TDataImporterFrm(QWidget* parent);
    ~TDataImporterFrm() override;

    // The open dialog's filter: every format the reader takes first, then each one alone.
    static QString OpenFilter();

    QTabWidget* PageControl1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QLabel* Label2;
    QComboBox* cmbTables1;
    QTableView* SourceDBGrid1;
    QTableWidget* ValueListEditor1;
    QLabel* Label1;
    QPushButton* AutoMatchBtn1;
    QGroupBox* GroupBox1;
    QTableView* DBGrid1;
    QMenu* PopupMenu1;
    QAction* N1;
    QProgressBar* ProgressBar1;
    QPushButton* PriBtn1;
    QPushButton* NxtBtn1;
    QPushButton* Button5;
    QPushButton* Button6;

    void NextClick();
    void PriorClick();
    // Loads the sheet chosen in cmbTables1 into the source grid.
    void LoadSheetClick();
    // Fills every empty mapping row whose target's label or name equals a source column's
    // name, ignoring letter case and blanks.
    void AutoMatchClick();
    // N1: the entered text into the current column of every row selected in the preview.
    void BatchChangeClick();

    MemDataSet* SourceDataSet() const { return source_.get(); }
    // The mapping rows as they stand: each target with the source column named for it.
    QList<TImportColumn> Mapping() const;

protected:
    virtual void BuildMapping() = 0;
    virtual void FillPreview();
    virtual void ImportRows() = 0;

    // For subclasses: the preview rows' data set (not owned) and the mapping rows.
    void SetPreviewDataSet(MemDataSet* ds);
    MemDataSet* PreviewDataSet() const { return preview_; }
    void ClearMapping();
    void AddMappingRow(TField* target);

    // The progress bar over total steps, kept painted while the work runs on this thread.
    void BeginProgress(int total);
    void StepProgress(int done);
    void EndProgress();

private:
    void showPage(int index);
    void rebuildPreviewColumns();

    std::unique_ptr<TWorkbook> workbook_;
    std::unique_ptr<MemDataSet> source_;
    TImportGridModel* sourceModel_;
    TImportGridModel* previewModel_;
    MemDataSet* preview_ = nullptr;
    QList<TField*> targets_; // one per mapping row
};
