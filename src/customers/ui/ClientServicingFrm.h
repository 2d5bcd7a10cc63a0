#pragma once
// TFrmClientServicing: the list of one customer's repair or visit rows. It has no commands of
// its own: the client manager sets the caption, binds DBGrid1 to the detail rows and connects
// Button1 to Button3. A double-click on a row does what 修改 (Button2) does.
#include "forms/aInfoDlg.h"

class QPushButton;
class TDataSource;
class TkxDBGrid;

class TFrmClientServicing : public TAInfoDlgFrm {
    Q_OBJECT
public:
    explicit TFrmClientServicing(QWidget* parent = nullptr);

    QPushButton* Button1; // 添加
    QPushButton* Button2; // 修改
    QPushButton* Button3; // 删除
    TkxDBGrid* DBGrid1;   // read-only, whole rows
    TDataSource* DataSource1; // the grid's own data source
};
