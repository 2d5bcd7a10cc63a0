/*
 * Builds the login dialog: a white header band with a drawn key, the product title and a drawn
 * logo, above the user-name combo and the password edit. The combo lists the user ids from
 * TOperatorSet and starts on the last saved login id, or "sa" when none is saved. accept loads the
 * typed id into a fresh TOperator and checks the password. On a match, it loads CurrentOperator
 * with that id, saves the id as the last login and closes. Otherwise the dialog stays open, with
 * the password selected for retyping.
 */
#include "admin/ui/Login.h"

#include "data/Configer.h"
#include "data/Product.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The key beside the title in the header band.
QPixmap keyPicture() {
    // A 32 by 32 transparent pixmap: a ring centred at (10, 12) for the head, a shaft reaching to
    // x = 29, two teeth below it, and a white hole in the head.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    p.setBrush(QColor(240, 195, 60));
    p.drawEllipse(QPointF(10, 12), 7, 7);
    p.drawRect(QRectF(15, 10.5, 14, 4));
    p.drawRect(QRectF(23, 14, 3, 5));
    p.drawRect(QRectF(27, 14, 2.5, 4));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9, 12), 2.5, 2.5);
    return pm;
}

// The logo at the right of the header band: a fan in a ring, for an air-conditioner shop.
QPixmap logoPicture() {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 110, 190), 3));
    p.setBrush(QColor(225, 240, 252));
    // A radius of 21 around (24, 24), plus the 3-pixel pen, stays inside the 48-pixel square.
    p.drawEllipse(QPointF(24, 24), 21, 21);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 220));
    // Three blades rotated by 0, 120 and 240 degrees about the centre. save and restore give each
    // blade an untransformed painter, so the rotations do not add up.
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(24, 24);
        p.rotate(i * 120.0);
        QPainterPath blade;
        blade.moveTo(0, 0);
        blade.cubicTo(4, -6, 12, -14, 4, -17);
        blade.cubicTo(-2, -14, -3, -6, 0, 0);
        p.drawPath(blade);
        p.restore();
    }
    p.setBrush(QColor(20, 80, 150));
    p.drawEllipse(QPointF(24, 24), 3.5, 3.5);
    return pm;
}

QWidget* headerBand(QWidget* parent) {
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("HeaderPanel1"));
    band->setFixedHeight(60);
    // Without auto-fill the white Window colour would not be painted behind the band.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(pal);
    auto* h = new QHBoxLayout(band);
    h->setContentsMargins(12, 0, 10, 0);
    h->setSpacing(8);
    auto* icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(keyPicture());
    h->addWidget(icon);
    // The built-in title is used only when ProductTitle is empty.
    auto* title = new QLabel(ProductTitle.isEmpty() ? QStringLiteral("澄屿空调客服管理系统")
                                                    : ProductTitle,
                             band);
    title->setObjectName(QStringLiteral("Label3"));
    QFont f = title->font();
    // The font families are tried in order, ending with the label's own family so that some font
    // is always available.
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), f.family()});
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    h->addWidget(title);
    h->addStretch(1);
    auto* logo = new QLabel(band);
    logo->setObjectName(QStringLiteral("Image2"));
    logo->setPixmap(logoPicture());
    h->addWidget(logo);
    return band;
}

} // namespace

TLoginFrm::TLoginFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("LoginFrm"));
    setWindowTitle(QStringLiteral("登陆"));
    // No border icons: the dialog ends through its buttons only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);

    auto* v = new QVBoxLayout(Body());
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(headerBand(Body()));
    auto* rule = new QFrame(Body());
    rule->setObjectName(QStringLiteral("Bevel1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    v->addWidget(rule);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(24, 10, 40, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    Label5 = new QLabel(QStringLiteral("请输入您的用户名和密码:"), Body());
    Label5->setObjectName(QStringLiteral("Label5"));
    Label1 = new QLabel(QStringLiteral("用户名(&U)"), Body());
    Label1->setObjectName(QStringLiteral("Label1"));
    edtLoginId1 = new QComboBox(Body());
    edtLoginId1->setObjectName(QStringLiteral("edtLoginId1"));
    edtLoginId1->setEditable(true);
    // A name typed into the combo is not added to its list.
    edtLoginId1->setInsertPolicy(QComboBox::NoInsert);
    edtLoginId1->setEditText(QStringLiteral("sa"));
    Label1->setBuddy(edtLoginId1);
    Label2 = new QLabel(QStringLiteral("密码(&P)"), Body());
    Label2->setObjectName(QStringLiteral("Label2"));
    edtPassword1 = new QLineEdit(Body());
    edtPassword1->setObjectName(QStringLiteral("edtPassword1"));
    edtPassword1->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(edtPassword1);
    grid->addWidget(Label5, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(edtLoginId1, 1, 1);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(edtPassword1, 2, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    v->addStretch(1);
    SetClientSize(351, 226);

    // Every operator but "sa", in the order the table gives them.
    {
        TOperatorSet operators;
        QString names;
        // The ids are joined with CRLF and then split. The empty check matters because splitting
        // an empty string would add one blank entry.
        operators.JoinFieldValues(operators.UserIdField, QStringLiteral("\r\n"), names);
        if (!names.isEmpty()) edtLoginId1->addItems(names.split(QStringLiteral("\r\n")));
    }
    QString last = TConfiger::LastLoginId();
    if (last.isEmpty()) last = QStringLiteral("sa");
    edtLoginId1->setEditText(last);
    // The focus proxy sends the dialog's focus to the password, because the user name is already
    // filled in.
    setFocusProxy(edtPassword1);
    edtPassword1->setFocus();
}

void TLoginFrm::accept() {
    // A fresh operator for every attempt, so nothing of an earlier attempt can match.
    operator_ = TOperator();
    // currentText is the combo's edit text, so a typed name that is not in the list is still
    // tried.
    operator_.Load(edtLoginId1->currentText());
    if (operator_.CheckPassword(edtPassword1->text())) {
        // CurrentOperator is loaded again by id, not copied from operator_.
        CurrentOperator->Load(operator_.LoginId);
        TConfiger::SetLastLoginId(operator_.LoginId);
        TADlgFrm::accept();
        return;
    }
    // No message is shown here; focus returns to the password with its text selected, so the next
    // keystroke replaces it.
    edtPassword1->setFocus();
    edtPassword1->selectAll();
}
