/*
 * Builds the options dialog: a 140-pixel tree on the left whose nodes each carry, under PageRole,
 * the page they stand for inside Panel1. Changing the current node runs TreeView1Change, and OK
 * saves the pick-list page before closing.
 */
#include "admin/ui/OptionEditor.h"

#include "admin/ui/PickListF.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
constexpr int PageRole = Qt::UserRole;

QWidget* pageOf(const QTreeWidgetItem* item) {
    // A null item, or a node with no page stored, gives null, which TreeView1Change skips.
    return item ? item->data(0, PageRole).value<QWidget*>() : nullptr;
}
} // namespace

TOptionEditorFrm::TOptionEditorFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("OptionEditorFrm"));
    setWindowTitle(QStringLiteral("选项"));

    TreeView1 = new QTreeWidget(Body());
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setFixedWidth(140);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    Panel1 = new QWidget(Body());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* pages = new QHBoxLayout(Panel1);
    pages->setContentsMargins(0, 0, 0, 0);

    auto* h = new QHBoxLayout(Body());
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(6);
    h->addWidget(TreeView1);
    h->addWidget(Panel1, 1);

    PickListFra1 = new TPickListFra(Panel1);
    pages->addWidget(PickListFra1);
    auto* node = new QTreeWidgetItem(TreeView1, {QStringLiteral("下拉选项")});
    node->setData(0, PageRole, QVariant::fromValue<QWidget*>(PickListFra1));

    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeView1Change(current); });
    TreeView1->setCurrentItem(node);
    // Called directly as well, so the first page is shown whether or not setCurrentItem emitted a
    // change.
    TreeView1Change(node);

    SetClientSize(620, 432);
}

void TOptionEditorFrm::TreeView1Change(QTreeWidgetItem* current) {
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if (QWidget* page = pageOf(*it)) page->hide();
    if (QWidget* page = pageOf(current)) page->show();
}

void TOptionEditorFrm::accept() {
    PickListFra1->Save();
    // Reached only when Save has returned, so a failed save leaves the dialog open.
    TADlgFrm::accept();
}
