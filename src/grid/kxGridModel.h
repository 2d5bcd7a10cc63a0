#pragma once
// The table model between TkxDBGrid and a MemDataSet. It holds the grid's columns (field,
// title, width, visibility, sort marker) but never the rows: every cell is read from the data
// set's column storage when the view asks for it, so a million rows cost nothing here.
#include "data/MemDataSet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

// The binding between a grid and a data set; a window may give the grid another one.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr) : QObject(parent) {}
    MemDataSet* DataSet() const { return ds_; }
    void SetDataSet(MemDataSet* ds);

signals:
    void dataSetChanged();

private:
    QPointer<MemDataSet> ds_;
};

enum class TSortMarker { None, Ascending, Descending };

struct TkxColumn {
    QString fieldName;
    QString caption;
    int width = 64;
    bool visible = true;
    bool titleButton = true;
    TSortMarker marker = TSortMarker::None;
    int fieldIndex = -1; // in the bound data set; -1 when it has no such field
};

class TkxGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Header roles read by the header painter.
    enum Role { SortMarkerRole = Qt::UserRole + 1, SortNumberRole, MarkedCountRole };

    explicit TkxGridModel(QObject* parent = nullptr);

    void setDataSet(MemDataSet* ds);
    MemDataSet* dataSet() const { return ds_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    // ---- columns ----
    int count() const { return int(columns_.size()); }
    TkxColumn* column(int i) const { return columns_[std::size_t(i)].get(); }
    void clearColumns();
    TkxColumn* addColumn(const TkxColumn& c);
    void moveColumn(int from, int to);
    int indexOf(const TkxColumn* c) const;

    // ---- sort markers, in the order they were set ----
    const QList<TkxColumn*>& markedColumns() const { return marked_; }
    // none -> ascending -> descending -> none; a column joins the end of the list when it gets
    // a marker and leaves it when the marker is cleared.
    void cycleMarker(int column);

signals:
    void rowsReset(); // after the rows were re-read (open, close, filter, sort ...)

private:
    void resolveFields();
    void resetRows();
    void onRowChanged(int viewRow);

    QPointer<MemDataSet> ds_;
    std::vector<std::unique_ptr<TkxColumn>> columns_;
    QList<TkxColumn*> marked_;
    QList<QMetaObject::Connection> conns_;
    int rows_ = 0;
};
