#pragma once
// The title row of TkxDBGrid: ordinary header sections plus a sort marker per marked column
// (a triangle, pointing up for ascending) and, when several columns are marked, the column's
// place in the sort order painted beside it. Reads the markers from TkxGridModel's header roles.
#include <QHeaderView>

class TkxHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TkxHeaderView(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
