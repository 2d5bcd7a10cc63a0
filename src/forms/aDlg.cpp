/*
 * Builds the family's bottom button band and the standard OK, Cancel and Help dialog on top of it.
 * MakeButtonBand reparents the given buttons into a fixed-height band beneath a sunken line.
 * TADlgFrm creates its three buttons and stacks a stretching body over the band. It routes the
 * clicks through Guarded to its slots and gives Esc and Ctrl+Enter their buttons.
 */
#include "forms/aDlg.h"

#include "forms/Guard.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* MakeButtonBand(QWidget* parent, QFrame** bevel, const QList<QPushButton*>& buttons,
                        const QList<int>& spacings, int buttonTop) {
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("ButtonBand"));
    band->setFixedHeight(48);
    auto* v = new QVBoxLayout(band);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* line = new QFrame(band);
    line->setObjectName(QStringLiteral("BgBevel1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    v->addWidget(line);
    // The line already takes 2 pixels, so this spacing puts the buttons' top edge buttonTop pixels
    // below the band's top: 9 gives a 7-pixel gap.
    v->addSpacing(buttonTop - 2);
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 9, 0);
    h->setSpacing(0);
    h->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        // A missing spacing defaults to 5 pixels; with spacings {3} and three buttons, the gap
        // before the third is 5.
        if (i > 0) h->addSpacing(spacings.value(i - 1, 5));
        // The band takes ownership of the buttons, so callers may create them without a parent.
        buttons[i]->setParent(band);
        buttons[i]->setFixedSize(75, 25);
        // Off so that Enter never presses a band button, in line with TaFrm's key handling.
        buttons[i]->setAutoDefault(false);
        h->addWidget(buttons[i]);
    }
    v->addLayout(h);
    v->addStretch(1);
    if (bevel) *bevel = line;
    return band;
}

namespace {
QPushButton* button(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

TADlgFrm::TADlgFrm(QWidget* parent) : TaFrm(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Centres on the owner's window when shown; a dialog without a visible owner goes to the
    // screen centre.
    SetPosition(TFormPosition::OwnerFormCenter);
    OkBtn1 = button("OkBtn1", QStringLiteral("确定(&O)"));
    CancelBtn1 = button("CancelBtn1", QStringLiteral("取消"));
    HelpBtn1 = button("HelpBtn1", QStringLiteral("帮助"));
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("Body"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(body_, 1);
    // Spacings {5, 3}: 5 pixels between OK and Cancel, 3 between Cancel and Help, with the buttons
    // 9 pixels below the band's top.
    v->addWidget(MakeButtonBand(this, &BgBevel1, {OkBtn1, CancelBtn1, HelpBtn1}, {5, 3}, 9));
    // accept() of a derived dialog runs its close checks, which may raise.
    connect(OkBtn1, &QPushButton::clicked, this, Guarded([this] { OkBtn1Click(); }));
    connect(CancelBtn1, &QPushButton::clicked, this, Guarded([this] { CancelBtn1Click(); }));
    connect(HelpBtn1, &QPushButton::clicked, this, Guarded([this] { HelpBtn1Click(); }));
    // Called after the layout is built; SetClientSize is a plain resize.
    SetClientSize(469, 270);
}

QAbstractButton* TADlgFrm::escapeButton() const { return CancelBtn1; }
QAbstractButton* TADlgFrm::okButton() const { return OkBtn1; }
