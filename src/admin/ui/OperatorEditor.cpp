/*
 * Builds the operator properties dialog: a column of labelled edits on the left and a check list
 * of rights on the right. The operators window calls ClearEditor, then the setters, runs the
 * dialog, and reads the getters after OK. The stored password stays in storedPassword_, flagged by
 * hasStoredPassword_, and Passwd compares both edits with PasswordMask to decide whether to hand
 * it back. Each check list entry carries its right number under RightNumberRole, which Rights and
 * SetRights turn into and read from a rights text through AddRightItem and RightsTextHas.
 */
#include "admin/ui/OperatorEditor.h"

#include "admin/Operator.h"
#include "data/kxUi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Every entry of the check list 20 pixels high, whatever the font asks for.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only the height is fixed; the width still comes from the style, so a long right text
        // keeps the width it needs.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 20};
    }
};

} // namespace

// Passwd compares the edits with this text by value, so the same eight characters in both edits
// also keep the stored password.
QString TOperatorEditorFrm::PasswordMask() {
    // Eight bullets: no hint of the stored password's length, and not a text anyone types.
    return QString(8, QChar(0x25CF));
}

TOperatorEditorFrm::TOperatorEditorFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("OperatorEditorFrm"));
    setWindowTitle(QStringLiteral("操作员属性"));
    QWidget* b = Body();

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(3);
    // Each call adds a label, its edit and a 6-pixel gap to the left column, and makes the label
    // the edit's buddy so the label's shortcut moves the focus to the edit.
    auto labelled = [&](const char* labelName, const QString& caption, const char* editName) {
        auto* label = new QLabel(caption, b);
        label->setObjectName(QString::fromLatin1(labelName));
        auto* edit = new QLineEdit(b);
        edit->setObjectName(QString::fromLatin1(editName));
        label->setBuddy(edit);
        left->addWidget(label);
        left->addWidget(edit);
        left->addSpacing(6);
        return edit;
    };
    edtUserId1 = labelled("Label1", QStringLiteral("登陆名"), "edtUserId1");
    edtPassword1 = labelled("Label2", QStringLiteral("密码"), "edtPassword1");
    edtPassword2 = labelled("Label3", QStringLiteral("验证密码"), "edtPassword2");
    auto* line = new QFrame(b);
    line->setObjectName(QStringLiteral("Bevel1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    left->addWidget(line);
    left->addSpacing(6);
    edtName1 = labelled("Label4", QStringLiteral("姓名"), "edtName1");
    edtContact1 = labelled("Label5", QStringLiteral("联系方式"), "edtContact1");
    edtNote1 = labelled("Label6", QStringLiteral("备注"), "edtNote1");
    left->addStretch(1);
    for (QLineEdit* e : {edtPassword1, edtPassword2}) e->setEchoMode(QLineEdit::Password);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(3);
    auto* rightsLabel = new QLabel(QStringLiteral("权限"), b);
    rightsLabel->setObjectName(QStringLiteral("Label7"));
    CheckListBox1 = new QListWidget(b);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setFixedSize(273, 289);
    // Uniform sizes let the view measure one entry for all of them, which matches the delegate's
    // fixed 20-pixel height.
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setItemDelegate(new FixedRowDelegate(CheckListBox1));
    rightsLabel->setBuddy(CheckListBox1);
    right->addWidget(rightsLabel);
    right->addWidget(CheckListBox1);
    right->addStretch(1);

    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(16, 12, 16, 4);
    h->setSpacing(24);
    h->addLayout(left, 1);
    h->addLayout(right);
    SetClientSize(520, 381);

    // A click on the box ticks as usual; a double click anywhere on the entry toggles it too.
    CheckListBox1->viewport()->installEventFilter(this);

    // The list is still empty here; ClearEditor is called for its other effects, above all
    // unlocking the login name edit, so a new dialog starts ready for adding.
    CheckListBox1->clear();
    ClearEditor();
}

bool TOperatorEditorFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CheckListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // Taken here whole: the view would also hand it to the box, which then turns
            // the tick over a second time when the double click lands on it.
            if (QListWidgetItem* item = CheckListBox1->itemAt(me->position().toPoint()))
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            // True is returned even when no entry is under the pointer, so a double click on empty
            // space does nothing at all.
            return true;
        }
    }
    return TADlgFrm::eventFilter(watched, event);
}

void TOperatorEditorFrm::AddRight(const QString& text, int number) {
    // Setting a check state is what makes the item show a box at all; the number under
    // RightNumberRole, not the text or the row, is what Rights and SetRights match.
    auto* item = new QListWidgetItem(text, CheckListBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(RightNumberRole, number);
}

void TOperatorEditorFrm::ClearEditor() {
    for (QLineEdit* e : {edtUserId1, edtPassword1, edtPassword2, edtName1, edtContact1, edtNote1})
        e->clear();
    // With the flag down, Passwd returns the typed text even when it equals the mask.
    storedPassword_.clear();
    hasStoredPassword_ = false;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    // SetUserId only ever locks, so this is the one place where the login name edit is unlocked
    // again.
    lockUserId(false);
}

void TOperatorEditorFrm::lockUserId(bool locked) {
    edtUserId1->setEnabled(!locked);
    // Locked, the edit is drawn in the dialog's colour; unlocked, in the normal window colour.
    QPalette pal = edtUserId1->palette();
    pal.setColor(QPalette::Disabled, QPalette::Base,
                 locked ? palette().color(QPalette::Window) : palette().color(QPalette::Active, QPalette::Base));
    edtUserId1->setPalette(pal);
}

QString TOperatorEditorFrm::UserId() const { return edtUserId1->text(); }

void TOperatorEditorFrm::SetUserId(const QString& v) {
    edtUserId1->setText(v);
    if (!v.isEmpty()) lockUserId(true);
}

// For example, after SetPasswd(h) with both edits untouched, h comes back; with both edits changed
// to x1, x1 comes back; with both emptied, an empty text comes back. One edit changed alone cannot
// pass accept.
QString TOperatorEditorFrm::Passwd() const {
    if (hasStoredPassword_ && edtPassword1->text() == PasswordMask() &&
        edtPassword2->text() == PasswordMask())
        return storedPassword_;
    return edtPassword1->text();
}

void TOperatorEditorFrm::SetPasswd(const QString& stored) {
    storedPassword_ = stored;
    hasStoredPassword_ = true;
    edtPassword1->setText(PasswordMask());
    edtPassword2->setText(PasswordMask());
}

QString TOperatorEditorFrm::Rights() const {
    QString rights;
    // Walks the entries in list order and passes each ticked entry's number to AddRightItem, so
    // the text follows list order, not the order of ticking.
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = CheckListBox1->item(i);
        if (item->checkState() == Qt::Checked)
            AddRightItem(rights, item->data(RightNumberRole).toInt());
    }
    return rights;
}

void TOperatorEditorFrm::SetRights(const QString& rights) {
    // Every entry is set, ticked or not, so ticks left from the operator shown before do not
    // survive.
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem* item = CheckListBox1->item(i);
        item->setCheckState(RightsTextHas(rights, item->data(RightNumberRole).toInt()) ? Qt::Checked
                                                                                      : Qt::Unchecked);
    }
}

QString TOperatorEditorFrm::EmpName() const { return edtName1->text(); }
void TOperatorEditorFrm::SetEmpName(const QString& v) { edtName1->setText(v); }
QString TOperatorEditorFrm::EmpTel() const { return edtContact1->text(); }
void TOperatorEditorFrm::SetEmpTel(const QString& v) { edtContact1->setText(v); }
QString TOperatorEditorFrm::EmpNote() const { return edtNote1->text(); }
void TOperatorEditorFrm::SetEmpNote(const QString& v) { edtNote1->setText(v); }

void TOperatorEditorFrm::accept() {
    if (edtUserId1->text().isEmpty()) {
        ShowInfo(QStringLiteral("必须填写登陆名."));
        edtUserId1->setFocus();
        return;
    }
    // Both edits still holding the mask count as equal, so an untouched stored password passes.
    if (edtPassword1->text() != edtPassword2->text()) {
        ShowInfo(QStringLiteral("两次输入的密码不一样,请重新输入."));
        // Clearing both also drops the mask, so OK with both left empty now gives a new, empty
        // password rather than the stored one.
        edtPassword1->clear();
        edtPassword2->clear();
        edtPassword1->setFocus();
        return;
    }
    TADlgFrm::accept();
}

void TOperatorEditorFrm::showEvent(QShowEvent* event) {
    TADlgFrm::showEvent(event);
    // Each opening starts at the first right, whichever was clicked last time.
    CheckListBox1->scrollToTop();
}
