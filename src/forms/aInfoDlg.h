#pragma once
// TAInfoDlgFrm: a window of the family with the button row 关闭 / 帮助, centred on the main
// window. Derived windows put their controls into Body().
#include "forms/a.h"

class QFrame;
class QPushButton;

class TAInfoDlgFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TAInfoDlgFrm(QWidget* parent = nullptr);

    QWidget* Body() const { return body_; }

    QFrame* BgBevel1 = nullptr;
    QPushButton* CloseBtn1 = nullptr;
    QPushButton* HelpBtn1 = nullptr;

public slots:
    // Closes the window; a modal one ends with Cancel.
    void CloseBtn1Click() { reject(); }
    void HelpBtn1Click() { ShowHelp(QString()); }

protected:
    QAbstractButton* escapeButton() const override;

private:
    QWidget* body_ = nullptr;
};
