#pragma once
// TkxDBGrid: the data grid of every list. A QTableView over a MemDataSet (through TDataSource
// and TkxGridModel, which read cells straight from the data set) that adds title-click sorting
// with several markers at once, layouts kept in table syscols, its own popup menu, the sort,
// filter and column-choice dialogs, exports to HTML and .xlsx, and right checks.
//
// A window binds the data set, sets Tag (or LayoutId) to its layout key and loads the layout:
//     grid->SetDataSet(recordSet.DataSet());
//     grid->SetTag(3);
//     grid->LoadLayout(grid->Tag());
#include "grid/kxGridModel.h"

#include <QList>
#include <QTableView>

#include <functional>

class QAction;
class QMenu;
class TkxPopupMenu;
class TRecordSet;

// One grid column in the column-choice exchange.
struct RColItem {
    int Index = 0; // the column's position in the grid
    QString Caption;
    bool Visible = true;
};
using RColItems = QList<RColItem>;

class TkxDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TkxDBGrid(QWidget* parent = nullptr);
    ~TkxDBGrid() override;

    // ---- binding ----
    // The grid's own data source until a window binds another (nullptr unbinds).
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    // The bound data source's data set (nullptr when there is none).
    MemDataSet* DataSet() const;
    // Sets the data set of the bound data source (binding the grid's own one first if none).
    void SetDataSet(MemDataSet* ds);
    void Bind(TRecordSet& recordSet);

    // ---- layout keys ----
    int LayoutId() const { return layoutId_; }
    void SetLayoutId(int id); // stores the key and loads that layout
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // ---- menu and actions ----
    TkxPopupMenu* PopupMenuKx() const { return popupKx_; }
    // The menu shown on right click; a window may replace the grid's own (nullptr: none).
    QMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    QAction* ActionExport() const { return actExport_; }
    QAction* ActionExport2Excel() const { return actExcel_; }
    QAction* ActionExport2Html() const { return actHtml_; }
    QAction* ActionColVisible() const { return actColumns_; }
    QAction* ActionTableStyleSave() const { return actSaveLayout_; }
    QAction* ActionSort() const { return actSort_; }

    // ---- columns ----
    TkxGridModel* GridModel() const { return model_; }
    int ColumnCount() const { return model_->count(); }
    TkxColumn* Column(int i) const { return model_->column(i); }
    // -1 when no column shows the field (exact name).
    int ColumnOfField(const QString& fieldName) const;
    void SetColumnVisible(int i, bool visible);
    void SetColumnWidth(int i, int width);
    void MoveColumn(int from, int to);
    // The current column (-1 when none).
    int SelectedIndex() const;
    void SetSelectedIndex(int column);

    // ---- layouts ----
    void LoadLayout(int key);
    virtual bool SaveLayout(int key);
    void ApplyLayout(const QString& text);
    QString GetLayoutText() const;
    void RebuildColumns();

    // ---- title sorting ----
    // What a click on column's title does (the header calls it).
    virtual void TitleBtnClick(int column);
    void ApplyTitleSort();
    QString TitleSortString() const;

    // True when a data source with an active data set is bound; otherwise says why and
    // returns false.
    bool CheckDataReady();

    // ---- commands ----
    void SortClick();
    void FilterClick();
    void ExportClick();
    virtual void ExportToExcel();
    virtual void ExportToHtml();
    virtual void SaveToExcelClick();
    virtual void SaveToHtmlClick();
    virtual void SaveLayoutClick();
    virtual void PickColumnsClick();

    // Called after the grid's own key handling with every key pressed in it.
    std::function<void(int key, Qt::KeyboardModifiers)> OnKeyDown;
    // Where ExportToExcel writes its workbook; empty = the system's temporary folder.
    QString ExportFolder;

signals:
    void titleBtnClicked(int column);

protected:
    // Left/Right and Home/End: the nearest, first or last visible column. Up/Down, PgUp/PgDn
    // (the rows the viewport shows whole) and Ctrl+Home/Ctrl+End: the data set's cursor, which
    // the view follows; none of them ever appends a row. Every other key is left to the parent.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void onDataSetChanged();
    void syncFromDataSet();
    void applyColumnsToView();
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    QList<struct ExportColumn> visibleExportColumns() const;
    int defaultWidth(const TField* f) const;
    void scrollToCurrent();

    TkxGridModel* model_;
    TDataSource* ownSource_;
    TDataSource* source_;
    QMetaObject::Connection sourceConn_;
    QMetaObject::Connection dsCurrentConn_;
    TkxPopupMenu* popupKx_;
    QMenu* popup_;
    QAction* actExport_;
    QAction* actExcel_;
    QAction* actHtml_;
    QAction* actColumns_;
    QAction* actSaveLayout_;
    QAction* actSort_;
    int layoutId_ = 0;
    int tag_ = 0;
    bool syncing_ = false;
    bool applying_ = false;
};

// The right check of the grid commands; without a logged-in operator every right is missing.
bool GridCheckRight(int number, bool stop);
