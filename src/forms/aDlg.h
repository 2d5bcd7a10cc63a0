#pragma once
// TADlgFrm: a modal dialog of the family with the button row 确定(&O) / 取消 / 帮助 along the
// bottom. Derived dialogs put their controls into Body(); a dialog that must check its values
// before closing overrides accept() and returns without calling the base to stay open.
#include "forms/a.h"

class QFrame;
class QPushButton;
class QWidget;

class TADlgFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TADlgFrm(QWidget* parent = nullptr);

    // The client area above the button band.
    QWidget* Body() const { return body_; }

    QFrame* BgBevel1 = nullptr;
    QPushButton* OkBtn1 = nullptr;
    QPushButton* CancelBtn1 = nullptr;
    QPushButton* HelpBtn1 = nullptr;

public slots:
    void OkBtn1Click() { accept(); }
    void CancelBtn1Click() { reject(); }
    void HelpBtn1Click() { ShowHelp(QString()); }

protected:
    QAbstractButton* escapeButton() const override;
    QAbstractButton* okButton() const override;

private:
    QWidget* body_ = nullptr;
};

// The 48-pixel band along the bottom of the family's dialogs: a top line and the buttons at
// the right, buttonTop pixels below the band's top, spaced as designed. Returns the band;
// spacings[i] goes before buttons[i + 1].
QWidget* MakeButtonBand(QWidget* parent, QFrame** bevel, const QList<QPushButton*>& buttons,
                        const QList<int>& spacings, int buttonTop);
