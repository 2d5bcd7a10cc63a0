#pragma once
// The page setup dialog (页面设置) of the designer: paper, orientation, the size of a custom
// paper and the margins, all in millimetres. It refuses to close on a page the designer would
// refuse (CheckDesignPage), so what Page() returns can be stored as it is.
#include "forms/aDlg.h"
#include "reports/ReportDoc.h"

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class TPageSetupFrm : public TADlgFrm {
    Q_OBJECT
public:
    TPageSetupFrm(QWidget* parent, const TReportPage& page);

    // The page given, with the settings of the dialog; its bands untouched.
    TReportPage Page() const;

    QComboBox* cmbPaper1;
    QRadioButton* rbPortrait1;
    QRadioButton* rbLandscape1;
    QDoubleSpinBox* edtWidth1;
    QDoubleSpinBox* edtHeight1;
    QDoubleSpinBox* edtLeft1;
    QDoubleSpinBox* edtTop1;
    QDoubleSpinBox* edtRight1;
    QDoubleSpinBox* edtBottom1;

public slots:
    void accept() override;

private:
    TPaper paper() const;
    TOrientation orientation() const;
    void paperChanged();
    void orientationChanged();

    TReportPage page_;
};
