/*
 * Builds the About box: a painted picture on the left and a grid of captions and values on the
 * right. The program's folder is shown as a clickable value that opens in the desktop's file
 * browser. The constructor fills every value once from the product globals, the program directory
 * and the global database, so the box shows what held when it opened. The values use a label
 * subclass that wraps inside long unbroken paths. It measures its own height for a given width, so
 * the grid grows rows instead of widening the dialog.
 */
#include "support/About.h"

#include "admin/Company.h"
#include "data/Database.h"
#include "data/Product.h"
#include "data/kxDesktop.h"
#include "data/kxPaths.h"
#include "forms/Guard.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// A value that may be a long path without spaces: it wraps at any character instead of
// widening the box, and may react to a click.
class WrapLabel : public QLabel {
public:
    explicit WrapLabel(QWidget* parent) : QLabel(parent) {
        // Expanding horizontally lets the label take the grid column's width; its height then
        // follows from heightForWidth.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    std::function<void()> onClick;

    bool hasHeightForWidth() const override { return true; }
    // Measures the wrapped text in a rectangle of width w (at least 1) and a height large enough
    // not to clip. An empty text still reserves one line.
    int heightForWidth(int w) const override {
        const QRect r =
            fontMetrics().boundingRect(QRect(0, 0, qMax(w, 1), 100000), flags(), text());
        return qMax(r.height(), fontMetrics().height());
    }
    // The preferred size assumes a 200-pixel width; the layout asks heightForWidth again for the
    // width it actually grants.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {60, fontMetrics().height()}; }

protected:
    // Paints the text itself with the same flags that heightForWidth measured, so wrapping at any
    // character matches the measured height. QLabel's own word wrap breaks only between words.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(contentsRect(), flags(), text());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts only on a left-button release that ends inside the label, so a press that is
        // dragged off does not trigger it. Other releases go to QLabel.
        if (onClick && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            e->accept();
            onClick();
            return;
        }
        QLabel::mouseReleaseEvent(e);
    }

private:
    // One set of flags is shared by measuring and painting; changing it in only one place would
    // make the painted text overflow or leave gaps.
    static int flags() { return Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere; }
};

// The tall picture at the left: a cool blue band with a snowflake and the product code.
QPixmap sidePicture(const QSize& size) {
    // The gradient fill below covers the whole pixmap, so its undefined initial contents never
    // show.
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(18, 64, 128));
    sky.setColorAt(1, QColor(40, 150, 190));
    p.fillRect(pm.rect(), sky);
    // Snowflake: six arms with two pairs of barbs each.
    const QPointF c(size.width() / 2.0, size.height() * 0.36);
    const double arm = size.width() * 0.34;
    p.setPen(QPen(QColor(235, 248, 255), 3, Qt::SolidLine, Qt::RoundCap));
    for (int k = 0; k < 6; ++k) {
        p.save();
        p.translate(c);
        p.rotate(60.0 * k);
        p.drawLine(QPointF(0, 0), QPointF(0, -arm));
        for (const double at : {0.45, 0.72}) {
            // The inner barbs, at 45% of the arm, are 22% of the arm long; the outer ones, at 72%,
            // are 80% of that. With a 40.8-px arm that gives about 9.0 and 7.2 px. Each barb runs
            // outward at 45 degrees on both sides.
            const double b = arm * 0.22 * (at < 0.5 ? 1.0 : 0.8);
            p.drawLine(QPointF(0, -arm * at), QPointF(b, -arm * at - b));
            p.drawLine(QPointF(0, -arm * at), QPointF(-b, -arm * at - b));
        }
        p.restore();
    }
    p.setPen(QColor(235, 248, 255, 210));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    // A fixed name is drawn when ProductCode is empty, so the band never shows a blank.
    p.drawText(QRectF(0, size.height() * 0.62, size.width(), 24), Qt::AlignCenter,
               ProductCode.isEmpty() ? QStringLiteral("CORVANE") : ProductCode);
    // A few wind strokes under the name.
    p.setPen(QPen(QColor(235, 248, 255, 150), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // Three strokes start at 76% of the height, 12 px apart: at 198.4, 210.4 and 222.4 for a
        // height of 261.
        const double y = size.height() * 0.76 + i * 12;
        QPainterPath wave;
        wave.moveTo(18, y);
        wave.cubicTo(40, y - 8, 60, y + 8, size.width() - 18.0, y);
        p.drawPath(wave);
    }
    return pm;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

TaboutFrm::TaboutFrm(QWidget* parent) : TaFrm(parent) {
    setObjectName(QStringLiteral("aboutFrm"));
    setWindowTitle(QStringLiteral("关于..."));
    // A dialog border without a close box: 确定 is the way out.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    SetPosition(TFormPosition::OwnerFormCenter);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(10, 10, 12, 10);
    h->setSpacing(14);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The pixmap is drawn at exactly the label's fixed size, so it is neither scaled nor cropped.
    Image1->setPixmap(sidePicture(QSize(120, 261)));
    Image1->setFixedSize(120, 261);
    h->addWidget(Image1, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 14, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    int row = 0;
    auto pair = [&](const QString& label, QLabel* value, const char* name) {
        value->setObjectName(QString::fromLatin1(name));
        grid->addWidget(caption(label, this), row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    };
    ProductName1 = new WrapLabel(this);
    ProductVersion1 = new WrapLabel(this);
    ProductCode1 = new WrapLabel(this);
    // The WrapLabel type is kept here because onClick exists only on WrapLabel, while the
    // InstallPath1 field is a plain QLabel.
    auto* path = new WrapLabel(this);
    InstallPath1 = path;
    DataSource1 = new WrapLabel(this);
    pair(QStringLiteral("产品名称:"), ProductName1, "ProductName1");
    pair(QStringLiteral("产品版本:"), ProductVersion1, "ProductVersion1");
    pair(QStringLiteral("产品代码:"), ProductCode1, "ProductCode1");
    pair(QStringLiteral("安装路径:"), InstallPath1, "InstallPath1");
    pair(QStringLiteral("数据地址:"), DataSource1, "DataSource1");
    // Only the value column stretches, so captions keep their width and values take the rest.
    grid->setColumnStretch(1, 1);
    right->addLayout(grid);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    UserInfoBtn1 = new QPushButton(QStringLiteral("用户信息"), this);
    UserInfoBtn1->setObjectName(QStringLiteral("UserInfoBtn1"));
    OkBtn1 = new QPushButton(QStringLiteral("确定"), this);
    OkBtn1->setObjectName(QStringLiteral("OkBtn1"));
    for (QPushButton* b : {UserInfoBtn1, OkBtn1}) {
        b->setFixedSize(75, 25);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    h->addLayout(right, 1);

    ProductName1->setText(ProductTitle);
    // The version and build are joined with one space.
    ProductVersion1->setText(ProductVersion + u' ' + ProductBuild);
    ProductCode1->setText(ProductCode);
    // Shows the path with the platform's separators; the click handler opens the same ProgramDir
    // as a local-file URL.
    InstallPath1->setText(QDir::toNativeSeparators(ProgramDir()));
    QFont link = InstallPath1->font();
    link.setUnderline(true);
    InstallPath1->setFont(link);
    InstallPath1->setCursor(Qt::PointingHandCursor);
    path->onClick = [this] { RunGuarded([this] { InstallPath1Click(); }); };
    // The address is empty when no global database exists yet.
    DataSource1->setText(GlobalDatabase ? GlobalDatabase->GetDataSource() : QString());

    connect(UserInfoBtn1, &QPushButton::clicked, this, Guarded([this] { UserInfoBtn1Click(); }));
    connect(OkBtn1, &QPushButton::clicked, this, [this] { accept(); });

    SetClientSize(444, 281);
}

void TaboutFrm::InstallPath1Click() {
    desktop().openUrl(QUrl::fromLocalFile(ProgramDir()));
}

void TaboutFrm::UserInfoBtn1Click() {
    // Does nothing when no current company is loaded.
    if (CurrentCompany) CurrentCompany->EditCompany(true);
}

// Without a close box, Esc and Ctrl+Enter both leave through 确定.
QAbstractButton* TaboutFrm::escapeButton() const {
    return OkBtn1;
}
QAbstractButton* TaboutFrm::okButton() const {
    return OkBtn1;
}

void ShowAbout(QWidget* owner) {
    // A stack object run modally: it is destroyed as soon as exec returns.
    TaboutFrm form(owner);
    form.exec();
}
