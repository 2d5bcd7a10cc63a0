#pragma once
// The summary windows of the report menu: a date range, 查询 to fill the grid, and 输出 with
// printing through the report runner and saving the grid's layout. Each window owns its
// summary set, stays on top and frees itself (and the set) when closed; several may be open.
#include "forms/Win.h"

#include <QList>

#include <functional>
#include <memory>

class MemDataSet;
class QAction;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class TkxDBGrid;
class TkxPopupMenu;
class TSumSet;

// How the summary windows reach the report runner, which lives above this library: Preview
// shows the stored report reportId over dataSets (d0, d1, ...), Design opens it in the
// designer. The windows check rights 4 (Preview) and 6 (Design) before calling. An entry whose
// hook is not installed is disabled.
struct TSummaryPrinting {
    std::function<void(const QList<MemDataSet*>& dataSets, int reportId)> Preview;
    std::function<void(const QList<MemDataSet*>& dataSets, int reportId)> Design;
};
void SetSummaryPrinting(TSummaryPrinting printing);
const TSummaryPrinting& SummaryPrinting();

class TFrmSum : public TWinFrm {
    Q_OBJECT
public:
    explicit TFrmSum(QWidget* parent = nullptr);
    ~TFrmSum() override;

    TSumSet* SumSet() const { return set_.get(); }

    QWidget* Panel1;
    QLabel* Label1; // the date label of the subclass
    QDateTimeEdit* DateTimePicker1;
    QLabel* Label2;
    QDateTimeEdit* DateTimePicker2;
    QPushButton* Button1; // 查询
    QPushButton* Button2; // 输出
    TkxDBGrid* DBGrid1;
    TkxPopupMenu* PopupMenu1;
    QAction* N1; // 打印
    QAction* N2; // 打印设计...
    QAction* N3; // separator
    QAction* N4; // 保存表格样式

public slots:
    void Button1Click();
    void Button2Click();
    void N1Click();
    void N2Click();
    void N4Click();

protected:
    // The subclass's settings: caption, date label, its set (the window takes it over) and the
    // key of both the grid layout and the report.
    void Setup(const QString& caption, const QString& dateLabel, std::unique_ptr<TSumSet> set,
               int key);

private:
    void updatePrintEntries();

    std::unique_ptr<TSumSet> set_;
};

class TFrmFixSum : public TFrmSum {
    Q_OBJECT
public:
    explicit TFrmFixSum(QWidget* parent = nullptr);
};

class TFrmRepairSum : public TFrmSum {
    Q_OBJECT
public:
    explicit TFrmRepairSum(QWidget* parent = nullptr);
};

class TFrmRepairRecord : public TFrmSum {
    Q_OBJECT
public:
    explicit TFrmRepairRecord(QWidget* parent = nullptr);
};
