/*
 * Builds and drives the property table for a selection. SetSelection asks DesignProps for the
 * properties and rebuilds the editors only when that list differs from the current rows, then
 * fills every row through showRow with signals blocked. Each editor's handler finds its row by
 * searching rows_ for its own pointer. It drops a value equal to what the row already shows and
 * hands a new one to commit, which records it in Row::shown before emitting propertyEdited. The
 * font, colour, image and expression choosers check again after their dialog that the row at that
 * index still holds the same editor, because the rows may have been replaced while the dialog ran.
 */
#include "reports/ui/PropEditor.h"

#include "data/Errors.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "reports/ReportText.h"
#include "reports/ui/ExprEditor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Type = TDesignProp::Type;

// Millimetres with one decimal that can also show nothing, for a value the selection
// disagrees on; the blank goes once the user types or steps.
class TMmSpinBox : public QDoubleSpinBox {
public:
    explicit TMmSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
        setDecimals(1);
        setSingleStep(1.0);
        setKeyboardTracking(false);
        setToolTip(QStringLiteral("毫米"));
        // Typing into a blank field clears the flag, so the typed number shows through
        // textFromValue again.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { blank_ = false; });
    }
    // The flag is set before setValue, so any formatting that follows already returns empty; a
    // nullopt keeps 0.0 behind the blank.
    void showValue(const std::optional<double>& v) {
        blank_ = !v;
        setValue(v.value_or(0.0));
        lineEdit()->setText(textFromValue(value())); // setValue skips an unchanged value
    }
    bool blank() const { return blank_; }
    // While blank, every formatting of the value gives the empty string, so the box shows nothing
    // although value() still holds a number.
    QString textFromValue(double v) const override {
        return blank_ ? QString() : QDoubleSpinBox::textFromValue(v);
    }
    // An arrow key or wheel step starts from the held value and makes it visible.
    void stepBy(int steps) override {
        blank_ = false;
        QDoubleSpinBox::stepBy(steps);
    }

private:
    bool blank_ = false;
};

// Builds prop_<key><suffix>: key "w" with "_more" gives "prop_w_more". showRow finds the image
// label by this same name, so both places must build it alike.
QString name(const QString& key, const char* suffix = "") {
    return QStringLiteral("prop_") + key + QLatin1String(suffix);
}

// "WenQuanYi Micro Hei 10.5磅 粗体" from the FontSpec text.
QString fontCaption(const QString& text) {
    const TFontSpec f = ParseFontSpec(text);
    // The 'g' format with 6 significant digits drops trailing zeros: 10.5 shows as "10.5" and 12.0
    // as "12".
    QString s = QStringLiteral("%1 %2磅").arg(f.family, QString::number(f.size, 'g', 6));
    if (f.bold) s += QStringLiteral(" 粗体");
    if (f.italic) s += QStringLiteral(" 斜体");
    if (f.underline) s += QStringLiteral(" 下划线");
    return s;
}

// A 14×14 pixmap with a grey 13-pixel frame filled with the colour; an invalid colour, meaning no
// fill, gets an empty frame crossed by a diagonal.
QIcon swatch(const QColor& c) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    p.setBrush(c.isValid() ? QBrush(c) : QBrush(Qt::NoBrush));
    p.drawRect(0, 0, 13, 13);
    if (!c.isValid()) p.drawLine(0, 13, 13, 0);
    return QIcon(pm);
}

// Reparents each child into one cell with no margins. Only the child at stretchIndex gets stretch
// 1, so with the default of 0 the first child takes the spare width: the line edit beside "...",
// or the image label beside its buttons.
QWidget* hbox(QWidget* parent, std::initializer_list<QWidget*> children, int stretchIndex = 0) {
    auto* cell = new QWidget(parent);
    auto* h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    int i = 0;
    for (QWidget* w : children) {
        w->setParent(cell);
        h->addWidget(w, i++ == stretchIndex ? 1 : 0);
    }
    return cell;
}

// Compares every field that shapes a row's editor; when all rows match, SetSelection keeps the
// editors and refreshes only the values.
bool sameProps(const TDesignProp& a, const TDesignProp& b) {
    return a.key == b.key && a.caption == b.caption && a.type == b.type && a.choices == b.choices &&
           a.readOnly == b.readOnly;
}

} // namespace

TDesignPropsEditor::TDesignPropsEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Props1"));
    tblProps1 = new QTableWidget(0, 2, this);
    tblProps1->setObjectName(QStringLiteral("tblProps1"));
    tblProps1->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    tblProps1->verticalHeader()->setVisible(false);
    tblProps1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tblProps1->horizontalHeader()->setStretchLastSection(true);
    // Item editing and selection are off: values change only through the cell widgets.
    tblProps1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblProps1->setSelectionMode(QAbstractItemView::NoSelection);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(tblProps1);
}

// Takes effect at the next SetSelection, which passes it to DesignProps, and at the next
// expression editor.
void TDesignPropsEditor::SetCatalog(const TDesignCatalog& catalog) { catalog_ = catalog; }

void TDesignPropsEditor::SetSelection(const TReportDoc& doc, const QStringList& names) {
    const QList<TDesignProp> props = DesignProps(doc, names, catalog_);
    // The rows are kept only when the new list matches the old one property by property, in the
    // same order.
    bool same = std::size_t(props.size()) == rows_.size();
    for (int i = 0; same && i < props.size(); ++i) same = sameProps(props[i], rows_[std::size_t(i)].prop);
    if (!same) {
        // Editors are replaced, not reused: the old ones go once control is back in the event
        // loop (the table deletes them later), and commit() no longer knows them meanwhile, so
        // a focus change while they go reports nothing.
        rows_.clear();
        tblProps1->setRowCount(0);
        // Clearing to zero rows first drops the old cell widgets before the new rows are laid out.
        tblProps1->setRowCount(int(props.size()));
        for (int i = 0; i < props.size(); ++i) {
            // The Row must exist before makeEditor(i), which reads rows_[i] and stores the editor
            // in it.
            rows_.push_back(Row{props[i], nullptr, std::nullopt});
            auto* item = new QTableWidgetItem(props[i].caption);
            item->setFlags(Qt::ItemIsEnabled);
            tblProps1->setItem(i, 0, item);
            tblProps1->setCellWidget(i, 1, makeEditor(i));
        }
    }
    // Values are refreshed for every row, whether or not the editors were kept.
    for (Row& row : rows_) {
        row.shown = GetDesignProp(doc, names, row.prop.key);
        showRow(row);
    }
}

TDesignPropsEditor::~TDesignPropsEditor() {
    // An editor losing the focus while the window goes still reports "editing finished"; by
    // then the rows it would look up are gone.
    for (QWidget* w : findChildren<QWidget*>()) disconnect(w, nullptr, this, nullptr);
}

// Creates the control for the row's type, connects its commit path, stores it in row.editor and
// returns the cell. Handlers capture the widget pointer rather than the index and search rows_ on
// each call, so a handler of a replaced editor finds no row and does nothing.
QWidget* TDesignPropsEditor::makeEditor(int index) {
    Row& row = rows_[std::size_t(index)];
    const QString key = row.prop.key;
    QWidget* cell = nullptr;
    switch (row.prop.type) {
    case Type::Mm: {
        auto* spin = new TMmSpinBox(tblProps1);
        // A line runs up or left with a negative extent; every other length is positive.
        const bool signedSize = key == u"w" || key == u"h";
        spin->setRange(signedSize ? -10000.0 : 0.0, 10000.0);
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this, spin] {
            Row* r = nullptr;
            for (Row& x : rows_)
                if (x.editor == spin) r = &x;
            // Blank means the user neither typed nor stepped, so leaving the field commits
            // nothing.
            if (!r || spin->blank()) return;
            const double v = spin->value();
            // Values are compared in tenths: a shown 12.34 and a typed 12.3 both give 123 and
            // nothing is committed, while 12.3 against 12.4 gives 123 against 124 and commits.
            if (r->shown && std::lround(r->shown->toDouble() * 10) == std::lround(v * 10)) return;
            commit(int(r - rows_.data()), v);
        });
        cell = row.editor = spin;
        break;
    }
    case Type::Int: {
        auto* spin = new QSpinBox(tblProps1);
        spin->setRange(-1000000, 1000000);
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::editingFinished, this, [this, spin] {
            // With no shown value, any finish commits, even when the number was not touched.
            for (Row& r : rows_)
                if (r.editor == spin && (!r.shown || r.shown->toInt() != spin->value()))
                    return commit(int(&r - rows_.data()), spin->value());
        });
        cell = row.editor = spin;
        break;
    }
    case Type::Text:
    case Type::Expr: {
        auto* edit = new QLineEdit(tblProps1);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            for (Row& r : rows_) {
                // A read-only edit, which holds a multi-line text (see showRow), never commits
                // from here; its changes come through editExpression.
                if (r.editor != edit || edit->isReadOnly()) continue;
                const QString text = edit->text();
                // With no shown value, only a non-empty text counts as a change.
                if (r.shown ? r.shown->toString() == text : text.isEmpty()) return;
                return commit(int(&r - rows_.data()), text);
            }
        });
        row.editor = edit;
        cell = edit;
        if (row.prop.type == Type::Expr) {
            // Made without a parent; hbox reparents it into the cell.
            auto* more = new QToolButton;
            more->setObjectName(name(key, "_more"));
            more->setText(QStringLiteral("..."));
            more->setToolTip(QStringLiteral("表达式编辑器"));
            connect(more, &QToolButton::clicked, this, Guarded([this, edit] {
                for (std::size_t i = 0; i < rows_.size(); ++i)
                    if (rows_[i].editor == edit) return editExpression(int(i));
            }));
            cell = hbox(tblProps1, {edit, more});
        }
        break;
    }
    case Type::Bool: {
        auto* check = new QCheckBox(tblProps1);
        connect(check, &QCheckBox::clicked, this, [this, check] {
            // The tristate that showed a disagreeing selection is dropped on the first click, so
            // later clicks only toggle between checked and unchecked.
            check->setTristate(false);
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].editor == check) return commit(int(i), check->isChecked());
        });
        cell = row.editor = check;
        break;
    }
    case Type::Choice: {
        auto* combo = new QComboBox(tblProps1);
        for (const QString& c : row.prop.choices)
            combo->addItem(c.isEmpty() ? QStringLiteral("(无)") : c, c);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int i) {
            // Index -1 means no current item, as showRow sets for a disagreement or an unknown
            // value.
            if (i < 0) return;
            const QString v = combo->itemData(i).toString();
            for (std::size_t r = 0; r < rows_.size(); ++r)
                if (rows_[r].editor == combo && !(rows_[r].shown && rows_[r].shown->toString() == v))
                    return commit(int(r), v);
        });
        cell = row.editor = combo;
        break;
    }
    case Type::Font: {
        auto* button = new QPushButton(tblProps1);
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
        connect(button, &QPushButton::clicked, this, Guarded([this, button] {
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].editor == button) return chooseFont(int(i));
        }));
        cell = row.editor = button;
        break;
    }
    case Type::Color:
    case Type::OptColor: {
        auto* button = new QPushButton(tblProps1);
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
        // One picker serves both types: Color runs it on a click, OptColor from the first menu
        // action.
        auto pick = Guarded([this, button] {
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].editor == button) return chooseColor(int(i));
        });
        if (row.prop.type == Type::Color) {
            connect(button, &QPushButton::clicked, this, pick);
        } else {
            // No fill is a value of its own, so it sits beside the colour chooser.
            auto* menu = new QMenu(button);
            QAction* choose = menu->addAction(QStringLiteral("选择颜色..."));
            choose->setObjectName(name(key, "_pick"));
            connect(choose, &QAction::triggered, this, pick);
            QAction* none = menu->addAction(QStringLiteral("无"));
            none->setObjectName(name(key, "_none"));
            connect(none, &QAction::triggered, this, [this, button] {
                for (std::size_t i = 0; i < rows_.size(); ++i)
                    if (rows_[i].editor == button && !(rows_[i].shown && !rows_[i].shown->value<QColor>().isValid()))
                        return commit(int(i), QColor());
            });
            button->setMenu(menu);
        }
        cell = row.editor = button;
        break;
    }
    case Type::Image: {
        auto* info = new QLabel;
        info->setObjectName(name(key, "_info"));
        auto* load = new QPushButton(QStringLiteral("载入..."));
        auto* clear = new QPushButton(QStringLiteral("清除"));
        clear->setObjectName(name(key, "_clear"));
        connect(load, &QPushButton::clicked, this, Guarded([this, load] {
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].editor == load) return loadImage(int(i));
        }));
        // The clear handler finds its row through load, since that button stands as the row's
        // editor.
        connect(clear, &QPushButton::clicked, this, [this, load] {
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].editor == load && !(rows_[i].shown && rows_[i].shown->toByteArray().isEmpty()))
                    return commit(int(i), QByteArray());
        });
        // The load button is the editor, and showRow reaches the label through its parent cell.
        row.editor = load;
        cell = hbox(tblProps1, {info, load, clear});
        break;
    }
    }
    // Every editor gets the name prop_<key>; for Expr and Image that is the inner control, not the
    // cell.
    row.editor->setObjectName(name(key));
    // Read-only disables the whole cell, its buttons included.
    if (row.prop.readOnly) cell->setEnabled(false);
    return cell;
}

// Blocks the editor's signals, so showing a value runs no commit handler; a nullopt shows each
// type's empty form.
void TDesignPropsEditor::showRow(Row& row) {
    const std::optional<QVariant>& v = row.shown;
    QWidget* e = row.editor;
    const QSignalBlocker block(e);
    switch (row.prop.type) {
    case Type::Mm:
        static_cast<TMmSpinBox*>(e)->showValue(v ? std::optional<double>(v->toDouble()) : std::nullopt);
        break;
    case Type::Int:
        static_cast<QSpinBox*>(e)->setValue(v ? v->toInt() : 0);
        // clear() blanks the text after setValue, so a disagreement shows nothing while the value
        // holds 0.
        if (!v) static_cast<QSpinBox*>(e)->clear();
        break;
    case Type::Text:
    case Type::Expr: {
        auto* edit = static_cast<QLineEdit*>(e);
        const QString text = v ? v->toString() : QString();
        edit->setText(text);
        edit->setCursorPosition(0);
        // A line edit would join the lines of a multi-line text: those are edited in the
        // expression editor only.
        const bool multiLine = text.contains(u'\n');
        edit->setReadOnly(multiLine);
        edit->setToolTip(multiLine ? QStringLiteral("多行文本, 请点击 ... 编辑") : QString());
        break;
    }
    case Type::Bool: {
        auto* check = static_cast<QCheckBox*>(e);
        check->setTristate(!v);
        check->setCheckState(!v ? Qt::PartiallyChecked : v->toBool() ? Qt::Checked : Qt::Unchecked);
        break;
    }
    case Type::Choice: {
        auto* combo = static_cast<QComboBox*>(e);
        // findData gives -1 for a value not among the choices, which shows no current item, the
        // same as a disagreement.
        combo->setCurrentIndex(v ? combo->findData(v->toString()) : -1);
        break;
    }
    case Type::Font: {
        auto* button = static_cast<QPushButton*>(e);
        button->setText(v ? fontCaption(v->toString()) : QString());
        button->setToolTip(v ? v->toString() : QString());
        break;
    }
    case Type::Color:
    case Type::OptColor: {
        auto* button = static_cast<QPushButton*>(e);
        const QColor c = v ? v->value<QColor>() : QColor();
        button->setIcon(v ? swatch(c) : QIcon());
        // A disagreement shows neither icon nor text; a valid colour shows as upper-case #RRGGBB,
        // and no fill shows as "无".
        button->setText(!v ? QString() : c.isValid() ? c.name().toUpper() : QStringLiteral("无"));
        break;
    }
    case Type::Image: {
        auto* info = e->parentWidget()->findChild<QLabel*>(name(row.prop.key, "_info"));
        QString text;
        if (v) {
            const QByteArray bytes = v->toByteArray();
            const QImage image = QImage::fromData(bytes);
            // An empty byte array reads as no picture; any other data shows its decoded
            // width×height.
            text = bytes.isEmpty() ? QStringLiteral("无") : QStringLiteral("%1×%2").arg(image.width()).arg(image.height());
        }
        if (info) info->setText(text);
        break;
    }
    }
}

void TDesignPropsEditor::commit(int index, const QVariant& value) {
    Row& row = rows_[std::size_t(index)];
    // Recorded first: the receiver may show another selection, which replaces the rows.
    row.shown = value;
    // The key is copied before the emit, because the receiver may replace rows_ and so destroy
    // row.
    const QString key = row.prop.key;
    emit propertyEdited(key, value);
}

void TDesignPropsEditor::editExpression(int index) {
    QLineEdit* edit = static_cast<QLineEdit*>(rows_[std::size_t(index)].editor);
    const std::optional<QVariant> shown = rows_[std::size_t(index)].shown;
    // A multi-line text is shown read-only, so the edit may hold less than the value.
    const QString current = edit->isReadOnly() && shown ? shown->toString() : edit->text();
    // The dialog starts from the full value, which for a read-only edit is the shown value.
    TExprEditorFrm dlg(this, catalog_, current);
    if (dlg.exec() != QDialog::Accepted) return;
    // The dialog ran an event loop: the rows may have been replaced meanwhile.
    if (std::size_t(index) >= rows_.size() || rows_[std::size_t(index)].editor != edit) return;
    const QString text = dlg.Text();
    // A text equal to the shown one commits nothing.
    if (shown && shown->toString() == text) return;
    {
        // Shows the new text without the edit's signals firing; commit then reports it once.
        const QSignalBlocker block(edit);
        edit->setText(text);
    }
    commit(index, text);
}

void TDesignPropsEditor::chooseFont(int index) {
    QWidget* editor = rows_[std::size_t(index)].editor;
    const std::optional<QVariant> shown = rows_[std::size_t(index)].shown;
    // With no shown value the dialog starts from a default TFontSpec.
    const TFontSpec old = shown ? ParseFontSpec(shown->toString()) : TFontSpec();
    QFont initial(old.family);
    initial.setPointSizeF(old.size);
    initial.setBold(old.bold);
    initial.setItalic(old.italic);
    initial.setUnderline(old.underline);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, this, QStringLiteral("字体"));
    // A cancelled dialog, or rows replaced while it ran, leaves everything unchanged.
    if (!ok || std::size_t(index) >= rows_.size() || rows_[std::size_t(index)].editor != editor) return;
    TFontSpec style;
    style.family = f.family();
    // A non-positive point size, as from a pixel-sized font, keeps the old size.
    style.size = f.pointSizeF() > 0 ? f.pointSizeF() : old.size;
    // The dialog offers whole points only: 10.5 pt (the Chinese 五号) comes back as 11 even
    // when the user did not touch the size.
    if (std::abs(style.size - std::round(old.size)) < 0.01) style.size = old.size;
    style.bold = f.bold();
    style.italic = f.italic();
    style.underline = f.underline();
    const QString text = FontSpecToString(style);
    // The spec is compared as text, so only a changed family, size or style commits.
    if (shown && shown->toString() == text) return;
    commit(index, text);
}

void TDesignPropsEditor::chooseColor(int index) {
    QWidget* editor = rows_[std::size_t(index)].editor;
    const std::optional<QVariant> shown = rows_[std::size_t(index)].shown;
    const QColor old = shown ? shown->value<QColor>() : QColor();
    // With no shown colour, or no fill, the dialog opens at black.
    const QColor c = QColorDialog::getColor(old.isValid() ? old : QColor(Qt::black), this,
                                            QStringLiteral("颜色"));
    // An invalid result means the dialog was cancelled.
    if (!c.isValid() || std::size_t(index) >= rows_.size() || rows_[std::size_t(index)].editor != editor)
        return;
    // A disagreeing selection commits any pick; otherwise an unchanged colour commits nothing.
    if (shown && old == c) return;
    commit(index, c);
}

void TDesignPropsEditor::loadImage(int index) {
    QWidget* editor = rows_[std::size_t(index)].editor;
    const QString path = messageUi().openFileName(
        QStringLiteral("载入图片"), QString(),
        FileDialogFilter(QStringLiteral("图片文件(*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg|所有文件(*.*)|*.*")));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty() || std::size_t(index) >= rows_.size() || rows_[std::size_t(index)].editor != editor)
        return;
    QFile f(path);
    // An unreadable file throws AppError and commits nothing.
    if (!f.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("无法读取文件 %1").arg(path));
    // The raw file bytes are committed as they are; showRow decodes them only to show the size.
    commit(index, f.readAll());
}
