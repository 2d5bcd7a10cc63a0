#pragma once
// The typed single-line edit of the customer dialogs, the popup-menu class of the grids and
// the menu helper AddMenuItem.
#include <QColor>
#include <QLineEdit>
#include <QMenu>
#include <QVariant>

#include <functional>

enum TEditType { etFree, etNumber, etInteger };

// An edit that can restrict typing to a decimal or a whole number, moves the focus on Enter
// like Tab (Shift+Enter backwards), colours itself while focused and converts its text.
// Conversion failures raise AppError with the offending text in double quotation marks.
class TkxEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TkxEdit(QWidget* parent = nullptr);

    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment a) { setAlignment(a); }
    QColor ColorOnEnter = QColor(0, 255, 255);
    QColor ColorOnReadOnly = QColor(255, 255, 0);
    bool TabOnEnter = true;
    TEditType EditType() const { return editType_; }
    void SetEditType(TEditType t) { editType_ = t; }

    double AsDouble() const;
    void SetAsDouble(double v);
    int AsInteger() const;
    void SetAsInteger(int v);
    // Null (an invalid QVariant) for an empty text.
    QVariant AsDate() const;
    void SetAsDate(const QVariant& v);
    QVariant AsDateTime() const;
    void SetAsDateTime(const QVariant& v);
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant& v);

    // Whether typing ch into an edit holding text passes the key filter of type. The test
    // looks at the whole text, not at the caret or a selection.
    static bool Accepts(TEditType type, const QString& text, QChar ch);
    // The part of pasted that passes the filter when inserted at pos into text, character by
    // character as if typed there.
    static QString FilterPasted(TEditType type, QString text, int pos, const QString& pasted);

public slots:
    // Pastes the clipboard through the key filter (Ctrl+V, Shift+Insert, the context menu).
    void PasteFiltered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TEditType editType_ = etFree;
    void insertFiltered(const QString& pasted);

    QPalette savedPalette_;
    bool coloured_ = false; // showing the focus colour over savedPalette_
};

// The popup menu of the enhanced grids; adds nothing to QMenu.
class TkxPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TkxPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}
};

// Adds an entry with caption and handler to menu, at the top when atTop, else at the end;
// the menu owns it. The caption "-" makes a separator. The handler runs through RunGuarded.
QAction* AddMenuItem(TkxPopupMenu* menu, const QString& caption, bool atTop,
                     std::function<void()> onClick);
