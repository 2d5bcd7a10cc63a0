#pragma once
// TaFrm: the base of every window of the program but the splash and the connection dialog.
// It gives them F1 help, placement at the mouse pointer when shown, and resize edges when
// borderless.
#include <QDialog>
#include <QPoint>
#include <QSize>

class QAbstractButton;

// Where a form goes when shown. Pointer placement always runs first; a centred position then
// overrides it.
enum class TFormPosition { Designed, ScreenCenter, MainFormCenter, OwnerFormCenter };

// The top-left corner of a window of size at the pointer, kept inside screen by the program's
// margins (20 pixels; 50 at the bottom for the task bar).
QPoint PlaceAtPointer(const QPoint& pointer, const QSize& size, const QSize& screen);

// Which edge or corner of a borderless window the client point (x, y) grabs; no edge means the
// platform decides (an empty set of edges).
Qt::Edges BorderHitTest(int x, int y, int width, int height);

// The help topic of a form with this component name: the name without its last three
// characters ("ClientEditorFrm" gives ClientEditor).
QString HelpTopicOf(const QString& componentName);
// The help page of a topic relative to the program folder: help/<topic>.htm.
QString HelpPageFile(const QString& topic);
// Where that page is: in the program folder or beside the executable (FindProgramFile); the
// path in the program folder when neither holds it.
QString HelpPagePath(const QString& topic);
// The common questions, the page every other help page links back to.
inline const QString HelpIndexTopic = QStringLiteral("index");

class TaFrm : public QDialog {
    Q_OBJECT
public:
    explicit TaFrm(QWidget* parent = nullptr);

    // Opens the help page of topic in the desktop's browser; an empty topic means this form's
    // own page. A missing page is reported by name instead.
    virtual void ShowHelp(const QString& topic = QString());

    TFormPosition Position() const { return position_; }
    void SetPosition(TFormPosition p) { position_ = p; }

    // Sizes the window so its client area is w by h.
    void SetClientSize(int w, int h) { resize(w, h); }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // The button that Esc presses; none (the default) means Esc does nothing.
    virtual QAbstractButton* escapeButton() const { return nullptr; }
    // The button that Ctrl+Enter presses; none by default.
    virtual QAbstractButton* okButton() const { return nullptr; }

private:
    void place();

    TFormPosition position_ = TFormPosition::Designed;
};
