#pragma once
// TSortFrm: the sort dialog of the grid (排序). Rows are the offered fields with a direction
// each (ASC, DESC or none); the row order is the sort priority.
#include "data/MemDataSet.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

class TSortFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSortFrm(QWidget* parent = nullptr);

    // Offers the data set's stored fields that are not blobs or long texts, in field order;
    // hidden fields only with allFields.
    void LoadFields(MemDataSet* ds, bool allFields);

    // Reading: "Name ASC,Tel DESC" from the directed rows in order (empty when none).
    QString SortString() const;
    // Writing: clears the directions, then marks the rows named by a sort order and moves
    // them to the head in its order; unknown names are skipped.
    void SetSortString(const QString& sort);
    // "用户名称 升序,电话 降序": the same items with display labels and direction texts.
    QString SortLabels() const;

    // The field names and directions in row order (for callers and tests).
    QStringList FieldNames() const { return names_; }
    QStringList Directions() const { return dirs_; }

    // Row operations behind the buttons, the double-click and dragging.
    void CycleDirection(int row);
    void MoveRow(int from, int to);

    QTableWidget* StringGrid1;
    QPushButton* upBtn1;
    QPushButton* downBtn1;
    QPushButton* Button3;
    QPushButton* Button4;
    QLabel* Label1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRow(int row);
    void updateButtons();
    static QString directionText(const QString& dir);

    QStringList names_;
    QStringList labels_;
    QStringList dirs_;
    int dragFrom_ = -1;
};
