/*
 * Builds the tools window: a list filled from TLinkSet, where each item shows a title and carries
 * its Id under IdRole, with buttons to create, edit and delete, plus two hint labels. Each button
 * handler runs under Guarded. SelectedItem ends a handler by throwing SilentAbort after its
 * prompt; staleRow ends one by throwing AppError after refilling the list. After OK, creating a
 * link refills the whole list, editing retitles only its own row, and deleting removes the row
 * once the table row is gone.
 */
#include "admin/ui/LinksFrm.h"

#include "admin/Links.h"
#include "admin/ui/LinkEditor.h"
#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "data/kxUi.h"
#include "forms/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The item data role that holds each entry's link Id.
constexpr int IdRole = Qt::UserRole;

// Every row of the list box 16 pixels high, whatever the font asks for.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width still comes from the base delegate; only the height is fixed, at 16 pixels.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

} // namespace

TToolsFrm::TToolsFrm(QWidget* parent) : TAInfoDlgFrm(parent) {
    setObjectName(QStringLiteral("ToolsFrm"));
    setWindowTitle(QStringLiteral("工具菜单设置"));
    QWidget* b = Body();

    ListBox1 = new QListWidget(b);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // With uniform sizes the view takes every row's size from one row; this matches the fixed
    // height the delegate gives.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new FixedRowDelegate(ListBox1));

    auto button = [b](const char* name, const QString& caption) {
        auto* btn = new QPushButton(caption, b);
        btn->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, Enter does not trigger whichever button last had focus.
        btn->setAutoDefault(false);
        btn->setFixedWidth(120);
        return btn;
    };
    Button1 = button("Button1", QStringLiteral("创建新链接..."));
    Button2 = button("Button2", QStringLiteral("属性..."));
    Button3 = button("Button3", QStringLiteral("删除(&D)"));
    auto hint = [b](const char* name, const QString& text) {
        auto* l = new QLabel(text, b);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setFixedWidth(120);
        return l;
    };
    Label1 = hint("Label1", QStringLiteral("要新建链接，请单击“创建新链接”按钮。"));
    Label2 =
        hint("Label2",
             QStringLiteral("要删除或修改项目，请先选定列表中的项目，然后单击“删除”或“属性”按钮"));

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(Button1);
    right->addWidget(Button2);
    right->addWidget(Button3);
    right->addSpacing(12);
    right->addWidget(Label1);
    right->addSpacing(8);
    right->addWidget(Label2);
    right->addStretch(1);
    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(12, 12, 12, 8);
    h->setSpacing(12);
    h->addWidget(ListBox1, 1);
    h->addLayout(right);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    // A double-click runs the same handler as the properties button, under the same guard.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, Guarded([this] { Button2Click(); }));

    SetClientSize(448, 386);
    FillList();
}

void TToolsFrm::FillList() {
    ListBox1->clear();
    TLinkSet links;
    MemDataSet* ds = links.DataSet();
    // Items are added in the order the dataset yields its rows, each with its Id stored under
    // IdRole.
    for (ds->first(); !ds->eof(); ds->next()) {
        auto* item = new QListWidgetItem(links.TitleField->asString(), ListBox1);
        item->setData(IdRole, int(links.IdField->asInteger()));
    }
}

QListWidgetItem* TToolsFrm::SelectedItem() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty()) {
        messageUi().message(IMessageUi::Kind::Plain, QStringLiteral("提示"),
                            QStringLiteral("请先从列表中选中一个项目再操作."), IMessageUi::Ok);
        // The throw ends the calling handler, so callers never receive a null item.
        throw SilentAbort();
    }
    return selected.first();
}

int TToolsFrm::SelectedLink() {
    return SelectedItem()->data(IdRole).toInt();
}

void TToolsFrm::staleRow() {
    // The list is reloaded before the throw, so the user sees the current rows once the error has
    // been shown.
    FillList();
    throw AppError(StaleRowMessage());
}

void TToolsFrm::Button1Click() {
    TToolEditorFrm editor(this);
    // The editor starts on a new web link. Refilling, rather than appending, places the new entry
    // where the table order puts it.
    if (editor.exec() == QDialog::Accepted) FillList();
}

void TToolsFrm::Button2Click() {
    QListWidgetItem* item = SelectedItem();
    TToolEditorFrm editor(this);
    // When the row is gone, staleRow throws before the editor is shown.
    if (!editor.OpenLink(item->data(IdRole).toInt())) staleRow();
    // Only this item's text changes; the list is not reloaded after an edit.
    if (editor.exec() == QDialog::Accepted) item->setText(editor.Link().Title);
}

void TToolsFrm::Button3Click() {
    QListWidgetItem* item = SelectedItem();
    // The user confirms with the entry's title; declining leaves both the table and the list
    // untouched.
    if (!ConfirmDelete(item->text())) return;
    TLink link;
    // The row is loaded before it is deleted. Either step failing refills the list and throws, so
    // the delete below is skipped.
    if (!link.LoadLink(item->data(IdRole).toInt()) || !link.DeleteLink()) staleRow();
    // Deleting the QListWidgetItem also removes it from the list widget.
    delete item;
}

void ShowToolsWindow(QWidget* owner) {
    TToolsFrm window(owner);
    // The result is ignored: each change was already stored when its editor closed.
    window.exec();
}
