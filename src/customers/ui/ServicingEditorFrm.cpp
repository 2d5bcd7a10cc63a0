/*
 * Builds the dialog for one repair row: three date pickers, edits for the worker, reason and cost,
 * a solutions combo filled from the options, and a details memo, laid out as a label/control grid.
 * Each getter and setter maps one field onto its control. The dates are read back through
 * dateOnly, and Costs parses its text and can raise AppError. The constructor creates every
 * control, so it must run before any accessor, and Reset loads the defaults for a new row.
 */
#include "customers/ui/ServicingEditorFrm.h"

#include "admin/Options.h"
#include "customers/ui/ClientEditor.h"
#include "data/Errors.h"
#include "forms/kxCtrls.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace CustomerDlg;

namespace {
// Column widths of table servicing.
constexpr int kFixman = 50, kReason = 50, kSolution = 50;
} // namespace

TFrmServicingEditor::TFrmServicingEditor(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("FrmServicingEditor"));
    setWindowTitle(QStringLiteral("维修情况"));
    QWidget* b = Body();

    // All three pickers show designedDate() until Reset or a setter replaces the value.
    dtpRepDate1 = makeDatePicker(b, "dtpRepDate1", designedDate());
    dtpGoDate1 = makeDatePicker(b, "dtpGoDate1", designedDate());
    dtpFixedDate1 = makeDatePicker(b, "dtpFixedDate1", designedDate());
    // The maximum lengths come from the servicing table's column widths above, so a typed text is
    // limited to what its column holds.
    edtFixman1 = makeEdit(b, "edtFixman1", kFixman, 186);
    edtReason1 = makeEdit(b, "edtReason1", kReason, 341);
    edtSolution1 = makeCombo(b, "edtSolution1", kSolution, 186);
    edtCosts1 = makeEdit(b, "edtCosts1", 0, 121);
    edtCosts1->SetEditType(etNumber);
    memDetails1 = new QPlainTextEdit(b);
    memDetails1->setObjectName(QStringLiteral("memDetails1"));
    memDetails1->setFixedWidth(473);
    memDetails1->setMinimumHeight(145);
    // With this set, Tab moves on to the next control instead of inserting a tab character into
    // the details.
    memDetails1->setTabChangesFocus(true);

    auto* g = new QGridLayout(b);
    g->setContentsMargins(20, 12, 20, 8);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(6);
    const QList<std::pair<QString, QWidget*>> rows = {
        {QStringLiteral("报修日期"), dtpRepDate1}, {QStringLiteral("上门日期"), dtpGoDate1},
        {QStringLiteral("修复日期"), dtpFixedDate1}, {QStringLiteral("维修工"), edtFixman1},
        {QStringLiteral("故障原因"), edtReason1},  {QStringLiteral("处理办法"), edtSolution1},
        {QStringLiteral("维修费用"), edtCosts1},   {QStringLiteral("详细描述"), memDetails1},
    };
    for (int r = 0; r < rows.size(); ++r) {
        QWidget* control = rows[r].second;
        // The memo is several lines tall, so its label is pinned to the top of its row instead of
        // being centred beside it.
        const bool memo = control == memDetails1;
        g->addWidget(makeLabel(b, rows[r].first, control), r, 0,
                     memo ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
        g->addWidget(control, r, 1, Qt::AlignLeft);
    }
    // Only the last row, which holds the memo, takes extra height when the dialog grows, and only
    // the control column takes extra width.
    g->setRowStretch(int(rows.size()) - 1, 1);
    g->setColumnStretch(1, 1);

    chainTabOrder({dtpRepDate1, dtpGoDate1, dtpFixedDate1, edtFixman1, edtReason1, edtSolution1,
                   OkBtn1, CancelBtn1, HelpBtn1, memDetails1, edtCosts1});
    dtpRepDate1->setFocus();
    SetClientSize(577, 432);

    // The combo offers the stored solution list as choices; Solution() still returns whatever
    // currentText holds.
    Facade::TOptions options;
    fillPickList(edtSolution1, options.GetList(Facade::TOptions::SolutionList));
}

QDateTime TFrmServicingEditor::RepDate() const { return dateOnly(dtpRepDate1->dateTime()); }
void TFrmServicingEditor::SetRepDate(const QDateTime& v) { dtpRepDate1->setDateTime(v); }
QDateTime TFrmServicingEditor::GoDate() const { return dateOnly(dtpGoDate1->dateTime()); }
void TFrmServicingEditor::SetGoDate(const QDateTime& v) { dtpGoDate1->setDateTime(v); }
QDateTime TFrmServicingEditor::FixedDate() const { return dateOnly(dtpFixedDate1->dateTime()); }
void TFrmServicingEditor::SetFixedDate(const QDateTime& v) { dtpFixedDate1->setDateTime(v); }
QString TFrmServicingEditor::Fixman() const { return edtFixman1->text(); }
void TFrmServicingEditor::SetFixman(const QString& v) { edtFixman1->setText(v); }
QString TFrmServicingEditor::Reason() const { return edtReason1->text(); }
void TFrmServicingEditor::SetReason(const QString& v) { edtReason1->setText(v); }
QString TFrmServicingEditor::Solution() const { return edtSolution1->currentText(); }
void TFrmServicingEditor::SetSolution(const QString& v) { setComboText(edtSolution1, v); }
QString TFrmServicingEditor::Details() const { return memDetails1->toPlainText(); }
void TFrmServicingEditor::SetDetails(const QString& v) { memDetails1->setPlainText(v); }

double TFrmServicingEditor::Costs() const {
    double v = 0;
    // Text that parseDecimal rejects raises AppError with a message for the user, so a caller
    // reading every field must expect the throw here. That includes an empty edit.
    if (!parseDecimal(edtCosts1->text(), &v)) throw AppError(QStringLiteral("费用必须为数字."));
    return v;
}
void TFrmServicingEditor::SetCosts(double v) { edtCosts1->setText(formatDecimal(v)); }

void TFrmServicingEditor::Reset() {
    // One timestamp is taken for all three dates, so a new row's report, visit and fixed dates are
    // equal. Reading them back drops the time of day.
    const QDateTime now = QDateTime::currentDateTime();
    SetRepDate(now);
    SetGoDate(now);
    SetFixedDate(now);
    SetFixman(QString());
    SetReason(QString());
    SetSolution(QString());
    SetDetails(QString());
    SetCosts(0);
}
