#pragma once
// TFrmServicingEditor: the editor of one repair row. The client manager resets or fills it,
// shows it and reads it back; only Costs can fail to read.
#include "forms/aDlg.h"

#include <QDateTime>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QPlainTextEdit;
class TkxEdit;

class TFrmServicingEditor : public TADlgFrm {
    Q_OBJECT
public:
    explicit TFrmServicingEditor(QWidget* parent = nullptr);

    QDateTimeEdit* dtpRepDate1;
    QDateTimeEdit* dtpGoDate1;
    QDateTimeEdit* dtpFixedDate1;
    TkxEdit* edtFixman1;
    TkxEdit* edtReason1;
    QComboBox* edtSolution1;
    TkxEdit* edtCosts1;
    QPlainTextEdit* memDetails1;

    // The dates are read without their time of day (midnight); writing keeps what is given.
    QDateTime RepDate() const;
    void SetRepDate(const QDateTime& v);
    QDateTime GoDate() const;
    void SetGoDate(const QDateTime& v);
    QDateTime FixedDate() const;
    void SetFixedDate(const QDateTime& v);
    QString Fixman() const;
    void SetFixman(const QString& v);
    QString Reason() const;
    void SetReason(const QString& v);
    QString Solution() const;
    void SetSolution(const QString& v);
    QString Details() const;
    void SetDetails(const QString& v);
    // "费用必须为数字." for an empty or non-numeric text; 0 is written as "0".
    double Costs() const;
    void SetCosts(double v);

    // For a new row: every date now, the texts empty, the cost 0.
    void Reset();
};
