/*
 * Builds the tip-of-the-day dialog at a fixed size: a drawn bulb with a heading, a read-only memo,
 * two browse buttons, the start-up check box, and Close and Help buttons. Tips reach the form only
 * through AddTip, and both browse buttons put a random one from that list into the memo. The check
 * box is loaded from KeyValues when the form is built and written back on each click; the box is
 * set back when the write throws. ShowTips fills the form with DailyTips and shows one tip before
 * running the form modally.
 */
#include "support/Tips.h"

#include "data/KeyValue.h"
#include "forms/Guard.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// A light bulb, drawn on a 32-unit grid.
QPixmap bulbPicture() {
    // Transparent fill, so only the drawn shape shows on the label.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(14, 11), 12);
    glow.setColorAt(0, QColor(255, 255, 210));
    glow.setColorAt(1, QColor(250, 200, 40));
    p.setPen(QPen(QColor(150, 110, 20), 1.2));
    p.setBrush(glow);
    QPainterPath bulb;
    bulb.addEllipse(QPointF(16, 12), 9.5, 9.5);
    QPainterPath neck;
    neck.moveTo(11, 18);
    neck.lineTo(21, 18);
    neck.lineTo(20, 24);
    neck.lineTo(12, 24);
    neck.closeSubpath();
    // The union is stroked as one outline, so no line shows where the globe meets the neck.
    p.drawPath(bulb.united(neck));
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(170, 170, 170));
    // The metal cap below the neck, with a line drawn across it.
    p.drawRoundedRect(QRectF(12, 24, 8, 5), 1.5, 1.5);
    p.drawLine(QPointF(12.5, 26.5), QPointF(19.5, 26.5));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Qt measures angles in sixteenths of a degree: this draws a white arc that starts at 100° and
    // spans 80°, as the highlight on the glass.
    p.drawArc(QRectF(10, 6, 8, 8), 100 * 16, 80 * 16);
    return pm;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Every button of the form gets this same fixed size.
    b->setFixedSize(75, 25);
    return b;
}

} // namespace

TTipsFrm::TTipsFrm(QWidget* parent) : TaFrm(parent) {
    setObjectName(QStringLiteral("TipsFrm"));
    setWindowTitle(QStringLiteral("每日一贴"));
    // The fixed-size hint, together with the fixed child sizes, keeps the window from being
    // resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    SetPosition(TFormPosition::OwnerFormCenter);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(27, 14, 27, 10);
    v->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(bulbPicture());
    Image1->setFixedSize(32, 32);
    head->addWidget(Image1);
    auto* question = new QLabel(QStringLiteral("您知道吗？"), this);
    question->setObjectName(QStringLiteral("Label1"));
    QFont bold = question->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    question->setFont(bold);
    head->addWidget(question, 1);
    v->addLayout(head);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo's fixed size, together with SetClientSize below, fixes the whole layout.
    Memo1->setFixedSize(423, 146);
    auto* memoRow = new QHBoxLayout;
    memoRow->addWidget(Memo1);
    // 前一贴 and 后一贴 stand below the memo at its right.
    auto* browse = new QHBoxLayout;
    browse->setSpacing(6);
    // The stretch pushes both browse buttons to the right edge.
    browse->addStretch(1);
    Button1 = button("Button1", QStringLiteral("前一贴"), this);
    Button2 = button("Button2", QStringLiteral("后一贴"), this);
    browse->addWidget(Button1);
    browse->addWidget(Button2);
    v->addLayout(memoRow);
    v->addLayout(browse);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Bevel1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    v->addWidget(rule);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    CheckBox1 = new QCheckBox(QStringLiteral("启动时显示每日一贴"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    CloseBtn1 = button("CloseBtn1", QStringLiteral("关闭"), this);
    HelpBtn1 = button("HelpBtn1", QStringLiteral("帮助"), this);
    bottom->addWidget(CloseBtn1);
    bottom->addWidget(HelpBtn1);
    v->addLayout(bottom);
    v->addStretch(1);

    // Unchecked when no KeyValues store is loaded.
    CheckBox1->setChecked(KeyValues && KeyValues->DailyTipPrompt());

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    // clicked, not toggled: only the user's click is a choice to store.
    connect(CheckBox1, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));
    // Close rejects directly, with no guard around it.
    connect(CloseBtn1, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn1, &QPushButton::clicked, this, Guarded([this] { ShowHelp(QString()); }));

    SetClientSize(477, 301);
}

void TTipsFrm::AddTip(const QString& text) {
    tips_.append(text);
}

void TTipsFrm::Button1Click() {
    // Without tips there is nothing to choose from; the memo stays as it is.
    if (tips_.isEmpty()) return;
    // bounded(n) gives a value from 0 to n-1: with seven tips, an index from 0 to 6, each equally
    // likely. The previous choice is not remembered.
    const int i = int(QRandomGenerator::global()->bounded(quint32(tips_.size())));
    // The two line breaks place the tip lower in the memo; whatever the memo held before is
    // replaced.
    Memo1->setPlainText(QStringLiteral("\n\n") + tips_.at(i));
}

void TTipsFrm::CheckBox1Click() {
    // Without a store, the click changes only the box.
    if (!KeyValues) return;
    const bool on = CheckBox1->isChecked();
    // A write that fails leaves the box showing what is still stored.
    auto undo = qScopeGuard([this, on] { CheckBox1->setChecked(!on); });
    // If SetDailyTipPrompt throws, the guard runs and sets the box back to !on; dismissing it
    // after success keeps the new state.
    KeyValues->SetDailyTipPrompt(on);
    undo.dismiss();
}

// Escape closes the form the same way the Close button does.
QAbstractButton* TTipsFrm::escapeButton() const {
    return CloseBtn1;
}

// Seven fixed tips, in the order ShowTips adds them.
QStringList DailyTips() {
    return {
        QStringLiteral("在所有录入和编辑界面中,敲回车可将焦点移到下一个框内"),
        QStringLiteral("在所有录入和编辑界面中,“Ctrl+回车”相当于按“确定”按纽"),
        QStringLiteral("在所有模式窗体中,按ESC键相当于按“取消”按纽退出该窗体"),
        QStringLiteral("双击列表中的某记录可自动弹出相应的编辑界面或其详情界面"),
        QStringLiteral("所有打印都是可以自定义的，请点开“打印设计”来操作"),
        QStringLiteral("数据都可以选择特定列来导出到文本文件、Excel、网页和CSV文件格式"),
        QStringLiteral("在所有窗体上按F1键可打开相应的帮助"),
    };
}

void ShowTips(QWidget* owner) {
    TTipsFrm form(owner);
    for (const QString& tip : DailyTips())
        form.AddTip(tip);
    // Called before exec, so the window opens with a tip already in the memo.
    form.Button1Click();
    form.exec();
}
