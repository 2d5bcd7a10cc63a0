#pragma once
// TFrmVisitEditor: the editor of one visit row, with plain edits. It cannot fail to read.
#include "forms/aDlg.h"

#include <QDateTime>
#include <QString>

class QDateTimeEdit;
class QLineEdit;

class TFrmVisitEditor : public TADlgFrm {
    Q_OBJECT
public:
    explicit TFrmVisitEditor(QWidget* parent = nullptr);

    QDateTimeEdit* dtpVizDate1;
    QLineEdit* edtVizman1;
    QLineEdit* edtVizStuff1;
    QLineEdit* edtVizSolution1;

    // Read without its time of day (midnight); writing keeps what is given.
    QDateTime VizDate() const;
    void SetVizDate(const QDateTime& v);
    QString Vizman() const;
    void SetVizman(const QString& v);
    QString VizStuff() const;
    void SetVizStuff(const QString& v);
    QString VizSolution() const;
    void SetVizSolution(const QString& v);

    // For a new row: the date now, the texts empty.
    void Reset();
};
