#pragma once
// The export wizard: chosen columns of an open data set to a text, .xls text, HTML, CSV or
// .xlsx file, in two pages (columns, then format and file).
#include "forms/a.h"

class MemDataSet;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TDataExporterFrm : public TaFrm {
    Q_OBJECT
    Q_PROPERTY(QString SelectedFields READ SelectedFields WRITE SetSelectedFields)
public:
    TDataExporterFrm(QWidget* parent, MemDataSet* ds);

    // The chosen columns' labels, one per line (CR LF); setting moves each named available
    // column (letter case ignored) to the chosen list.
    QString SelectedFields() const;
    void SetSelectedFields(const QString& lines);

    // Shows the wizard modally over ds; nothing when ds is not open.
    static void Execute(QWidget* parent, MemDataSet* ds);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLabel* Label1;
    QListWidget* ListBox1;
    QPushButton* AddBtn1;
    QPushButton* RemoveBtn1;
    QLabel* Label2;
    QListWidget* ListBox2;
    QPushButton* upBtn1;
    QPushButton* downBtn1;
    QLabel* Label4;
    QGroupBox* RadioGroup1;
    QButtonGroup* formats_;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLineEdit* edtFileName1;
    QPushButton* Button2;
    QGroupBox* EncodingGroup1;
    QRadioButton* rbUtf81;
    QRadioButton* rbGbk1;
    QPushButton* PriBtn1;
    QPushButton* NxtBtn1;
    QPushButton* Button1;
    QPushButton* Button6;

    void AddClick();
    void RemoveClick();
    void MoveUpClick();
    void MoveDownClick();
    void NextClick();
    void PriorClick();
    void BrowseClick();

protected:
    void done(int result) override;
    QAbstractButton* escapeButton() const override;

private:
    void showPage(int index);
    void formatChosen(int index);
    void updateButtons();
    // The checks and the export; false keeps the window open.
    bool confirm();
    static void moveItem(QListWidget* from, QListWidget* to);

    MemDataSet* ds_;
    QString filter_;
    QString extension_;
};
