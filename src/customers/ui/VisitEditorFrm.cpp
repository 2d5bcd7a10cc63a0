/*
 * Builds the dialog for one visit row: a date picker and three single-line edits, each placed
 * under its label in one vertical column. The accessors map each field onto its control, and the
 * date is read back through dateOnly. Reset prepares the fields for a new row.
 */
#include "customers/ui/VisitEditorFrm.h"

#include "customers/ui/ClientEditor.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace CustomerDlg;

namespace {
// Column widths of table visit.
constexpr int kVizman = 50, kVizStuff = 250, kVizSolution = 250;

// Makes a plain QLineEdit limited to maxLength characters and fixed at width pixels, with the
// object name set from name.
QLineEdit* plainEdit(QWidget* parent, const char* name, int maxLength, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    return e;
}
} // namespace

TFrmVisitEditor::TFrmVisitEditor(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("FrmVisitEditor"));
    setWindowTitle(QStringLiteral("回访"));
    QWidget* b = Body();

    dtpVizDate1 = makeDatePicker(b, "dtpVizDate1", designedDate());
    edtVizman1 = plainEdit(b, "edtVizman1", kVizman, 186);
    edtVizStuff1 = plainEdit(b, "edtVizStuff1", kVizStuff, 341);
    edtVizSolution1 = plainEdit(b, "edtVizSolution1", kVizSolution, 341);

    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(40, 14, 40, 10);
    v->setSpacing(4);
    const QList<std::pair<QString, QWidget*>> rows = {
        {QStringLiteral("回访日期"), dtpVizDate1},
        {QStringLiteral("回访人员"), edtVizman1},
        {QStringLiteral("回访内容"), edtVizStuff1},
        {QStringLiteral("回访事项处理"), edtVizSolution1},
    };
    for (int r = 0; r < rows.size(); ++r) {
        // The extra 8 pixels go only between label/control pairs, not above the first one. Each
        // pair is therefore spaced further from its neighbours than a label is from its own
        // control (4).
        if (r > 0) v->addSpacing(8);
        v->addWidget(makeLabel(b, rows[r].first, rows[r].second));
        v->addWidget(rows[r].second, 0, Qt::AlignLeft);
    }
    // The trailing stretch keeps the rows packed at the top when the dialog is taller than they
    // need.
    v->addStretch(1);

    // Tab runs down the four fields and then to the buttons, and focus starts on the date.
    chainTabOrder({dtpVizDate1, edtVizman1, edtVizStuff1, edtVizSolution1, OkBtn1, CancelBtn1,
                   HelpBtn1});
    dtpVizDate1->setFocus();
    SetClientSize(473, 301);
}

QDateTime TFrmVisitEditor::VizDate() const { return dateOnly(dtpVizDate1->dateTime()); }
void TFrmVisitEditor::SetVizDate(const QDateTime& v) { dtpVizDate1->setDateTime(v); }
QString TFrmVisitEditor::Vizman() const { return edtVizman1->text(); }
void TFrmVisitEditor::SetVizman(const QString& v) { edtVizman1->setText(v); }
QString TFrmVisitEditor::VizStuff() const { return edtVizStuff1->text(); }
void TFrmVisitEditor::SetVizStuff(const QString& v) { edtVizStuff1->setText(v); }
QString TFrmVisitEditor::VizSolution() const { return edtVizSolution1->text(); }
void TFrmVisitEditor::SetVizSolution(const QString& v) { edtVizSolution1->setText(v); }

void TFrmVisitEditor::Reset() {
    // The date is set to the current moment; VizDate() later drops the time of day.
    SetVizDate(QDateTime::currentDateTime());
    SetVizman(QString());
    SetVizStuff(QString());
    SetVizSolution(QString());
}
