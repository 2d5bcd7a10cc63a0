/*
 * Builds the fixed-size start-up window: a dark blue background, an optional picture at the top
 * and a hint label over its lower part, centred on the primary screen.
 */
#include "app/Splash.h"

#include "data/kxPaths.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

TSplashFrm::TSplashFrm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("SplashFrm"));
    setFixedSize(386, 271);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x79));
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    const QString pic = ProgramDir() + QStringLiteral("/splash.jpg");
    if (QFileInfo::exists(pic)) {
        const QPixmap pm(pic);
        Image1->setPixmap(pm);
        // A file that exists but cannot be read gives a null pixmap and a label of zero height.
        Image1->resize(width(), pm.isNull() ? 0 : pm.height());
    } else {
        Image1->resize(width(), 0);
    }

    Label1 = new QLabel(QStringLiteral("正在创建数据连接..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setStyleSheet(QStringLiteral("color: silver; background: transparent;"));
    Label1->setGeometry(5, 207, width() - 10, 20);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TSplashFrm::ShowHint(const QString& text) {
    // An empty text lengthens the hint, so "A" becomes "A." and then "A..".
    Label1->setText(text.isEmpty() ? Label1->text() + u'.' : text);
    Label1->repaint();
}

QString TSplashFrm::hint() const { return Label1->text(); }
