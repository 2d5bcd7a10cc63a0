/*
 * Builds the Close and Help window of the family: a stretching body over the shared button band,
 * clicks routed through Guarded, and Esc mapped to Close, centred on the main window when shown.
 */
#include "forms/aInfoDlg.h"

#include "forms/aDlg.h"
#include "forms/Guard.h"

#include <QPushButton>
#include <QVBoxLayout>

TAInfoDlgFrm::TAInfoDlgFrm(QWidget* parent) : TaFrm(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    SetPosition(TFormPosition::MainFormCenter);
    CloseBtn1 = new QPushButton(QStringLiteral("关闭"));
    CloseBtn1->setObjectName(QStringLiteral("CloseBtn1"));
    HelpBtn1 = new QPushButton(QStringLiteral("帮助"));
    HelpBtn1->setObjectName(QStringLiteral("HelpBtn1"));
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("Body"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(body_, 1);
    // 3 pixels between 关闭 and 帮助, with the buttons 11 pixels below the band's top.
    v->addWidget(MakeButtonBand(this, &BgBevel1, {CloseBtn1, HelpBtn1}, {3}, 11));
    connect(CloseBtn1, &QPushButton::clicked, this, Guarded([this] { CloseBtn1Click(); }));
    connect(HelpBtn1, &QPushButton::clicked, this, Guarded([this] { HelpBtn1Click(); }));
    SetClientSize(469, 265);
}

// There is no okButton override, so Ctrl+Enter does nothing in these windows.
QAbstractButton* TAInfoDlgFrm::escapeButton() const { return CloseBtn1; }
