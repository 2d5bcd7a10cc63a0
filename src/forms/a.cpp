/*
 * Supplies the shared behaviour of the window base TaFrm and the pure helpers it relies on:
 * placement math, border hit testing and help page naming. The constructor installs window-wide F1
 * and Ctrl+Enter shortcuts. showEvent strips default buttons and, for shows the program makes,
 * calls place, which puts the window at the pointer and then centres it according to position_.
 * keyPressEvent maps Esc to escapeButton and swallows plain Enter; mousePressEvent starts a system
 * resize near the edges of a frameless window.
 */
#include "forms/a.h"

#include "data/kxPaths.h"
#include "forms/Guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

// The window is centred on the pointer and then clamped. Example: pointer (100, 300), size
// 400x300, screen 1920x1080: left is 100 - 200 = -100, below zero, so 20; top is 300 - 150 = 150,
// which fits.
QPoint PlaceAtPointer(const QPoint& pointer, const QSize& size, const QSize& screen) {
    const int w = size.width(), h = size.height();
    int left = pointer.x() - w / 2;
    if (left < 0)
        left = 20;
    else if (left > screen.width() - w - 20)
        left = screen.width() - w - 20;
    int top = pointer.y() - h / 2;
    if (top < 0)
        top = 20;
    else if (top + h > screen.height() - 50)
        top = screen.height() - h - 50;
    return {left, top};
}

// Corners are tested first with a 10-pixel reach, then single edges with 5. With width 400 and
// height 300, (397, 200) gives the right edge and (397, 5) the top-right corner.
Qt::Edges BorderHitTest(int x, int y, int width, int height) {
    if (x <= 9 && y <= 9) return Qt::TopEdge | Qt::LeftEdge;
    if (x > width - 10 && y < 10) return Qt::TopEdge | Qt::RightEdge;
    if (x > width - 10 && y > height - 10) return Qt::BottomEdge | Qt::RightEdge;
    if (x < 10 && y > height - 10) return Qt::BottomEdge | Qt::LeftEdge;
    if (x <= 4) return Qt::LeftEdge;
    if (y <= 4) return Qt::TopEdge;
    if (x > width - 5) return Qt::RightEdge;
    if (y > height - 5) return Qt::BottomEdge;
    return {};
}

// A name of three characters or fewer gives an empty topic instead of failing.
QString HelpTopicOf(const QString& componentName) { return componentName.chopped(qMin(3, int(componentName.size()))); }

QString HelpPageFile(const QString& topic) {
    return QStringLiteral("help/") + topic + QStringLiteral(".htm");
}

QString HelpPagePath(const QString& topic) {
    const QString found = FindProgramFile(HelpPageFile(topic));
    // An empty result from FindProgramFile counts as not found; the page's path under ProgramDir
    // is then returned all the same, so the caller always gets a path.
    return found.isEmpty() ? ProgramDir() + QLatin1Char('/') + HelpPageFile(topic) : found;
}

TaFrm::TaFrm(QWidget* parent) : QDialog(parent) {
    resize(352, 306);
    // F1 works whichever control has the focus, as a form that sees keys first.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    // Guarded, so an error from ShowHelp, including a derived override, is reported rather than
    // unwinding through Qt.
    connect(help, &QShortcut::activated, this, Guarded([this]() { ShowHelp(QString()); }));
    // Every input window promises Ctrl+Enter as 确定.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* ok = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        ok->setContext(Qt::WindowShortcut);
        // The click happens only if okButton exists, is enabled and is visible, so a dialog can
        // block Ctrl+Enter by disabling or hiding its OK button.
        connect(ok, &QShortcut::activated, this, [this]() {
            if (QAbstractButton* b = okButton(); b && b->isEnabled() && b->isVisible()) b->click();
        });
    }
}

void TaFrm::ShowHelp(const QString& topic) {
    const QString t = topic.isEmpty() ? HelpTopicOf(objectName()) : topic;
    OpenProgramFile(HelpPageFile(t));
}

void TaFrm::showEvent(QShowEvent* event) {
    // Enter never presses a button of the family's windows: it moves between fields instead.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Spontaneous shows come from the window system, as when a minimised window is restored; only
    // the program's own show re-places the window, so restoring never moves it.
    if (!event->spontaneous()) place();
    QDialog::showEvent(event);
}

void TaFrm::place() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The pointer is made screen-local for PlaceAtPointer and the result shifted back, so a second
    // screen with a non-zero origin places correctly.
    const QRect avail = screen->geometry();
    // Before the first show the frame may not be known yet; expandedTo keeps at least the widget's
    // own size.
    const QSize frame = frameGeometry().size().expandedTo(size());
    QPoint at = PlaceAtPointer(QCursor::pos() - avail.topLeft(), frame, avail.size()) + avail.topLeft();
    QWidget* centreOn = nullptr;
    // Designed keeps the pointer placement and ScreenCenter finds no window to centre on.
    // MainFormCenter takes the last visible top-level window named mainFrm, and OwnerFormCenter
    // takes the parent's top-level window.
    switch (position_) {
    case TFormPosition::Designed: break;
    case TFormPosition::ScreenCenter: break;
    case TFormPosition::MainFormCenter:
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->objectName() == QStringLiteral("mainFrm") && w->isVisible()) centreOn = w;
        break;
    case TFormPosition::OwnerFormCenter:
        centreOn = parentWidget() ? parentWidget()->window() : nullptr;
        break;
    }
    if (centreOn && centreOn->isVisible()) {
        at = centreOn->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
    } else if (position_ != TFormPosition::Designed) {
        at = avail.center() - QPoint(frame.width() / 2, frame.height() / 2);
    }
    move(at);
}

void TaFrm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc is accepted even without an escapeButton, so QDialog's own reject on Esc never runs.
        if (QAbstractButton* b = escapeButton()) b->click();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Not QDialog's default button: Enter alone does nothing here.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TaFrm::mousePressEvent(QMouseEvent* event) {
    // Only frameless windows with a native window handle get resize edges; startSystemResize
    // leaves the drag itself to the platform.
    if ((windowFlags() & Qt::FramelessWindowHint) && event->button() == Qt::LeftButton && windowHandle()) {
        const QPoint p = event->position().toPoint();
        if (const Qt::Edges edges = BorderHitTest(p.x(), p.y(), width(), height())) {
            windowHandle()->startSystemResize(edges);
            event->accept();
            return;
        }
    }
    QDialog::mousePressEvent(event);
}
