#pragma once
// TMyClientFrame: the customer list in the main window's client panel. It owns the client
// manager, shows its rows in the customer grid, offers three quick filters above the grid
// (look-up code, telephone, and a chosen column), shows the row count of the last opening, and
// puts the customer commands at the top of the grid's popup menu.
#include "forms/Base.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QFrame;
class TClientDBGrid;
class TClientMgr;
class TDataSource;
class TkxPopupMenu;

class TMyClientFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TMyClientFrame(QWidget* parent = nullptr);
    ~TMyClientFrame() override;

    TClientMgr* ClientMgr() const { return mgr_.get(); }
    TkxPopupMenu* PopupMenuKx() const;

    // The finder; the main window's 查找.
    void FindClick();

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QLabel* Label6;
    QComboBox* cmbSrchItem1;
    QLabel* Label10;
    QLineEdit* edtSrchValue1;
    QLabel* LblCount1;
    QFrame* MainPanel1;
    TClientDBGrid* dgClient1;
    TDataSource* DataSource1;

public slots:
    // "共 N 条记录" for the rows of the last opening.
    void UpdateCount();

private:
    // One edit's quick filter: off for an empty text, else a containment match on column.
    void applyQuickFilter(const QString& column, const QString& text);

    std::unique_ptr<TClientMgr> mgr_;
};
