/*
 * Builds the column-choice dialog: a list with one row per column, showing its caption and a mark.
 * A click on any cell of a row toggles that row's mark. Only confirm, reached through 确定, copies
 * the marks back into the RColItems passed to LoadItems before accepting. 取消 and Escape reject
 * without touching the items.
 */
#include "grid/ui/xVisible.h"

#include "forms/Guard.h"
#include "grid/ui/kxColumnList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Marks are compared by text, so toggle and confirm count a row as visible only when its cell
// holds exactly this string.
const QString TxVisibleFrm::Mark = QStringLiteral("√");

TxVisibleFrm::TxVisibleFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("xVisibleFrm"));
    setWindowTitle(QStringLiteral("列选择"));
    resize(405, 396);

    StringGrid1 = MakeColumnListGrid(this);

    Button3 = new QPushButton(QStringLiteral("确定(&Y)"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("取消(&Q)"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    // Neither button takes the default role when it gets focus, so Enter does not press one on its
    // own.
    Button3->setAutoDefault(false);
    Button4->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    auto* main = new QVBoxLayout(this);
    main->addWidget(StringGrid1);
    main->addLayout(buttons);

    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { toggle(row); });
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { confirm(); }));
    // Escape rejects through QDialog, like this button.
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

void TxVisibleFrm::LoadItems(RColItems& items) {
    // Keeps a pointer to the caller's list rather than a copy, because confirm writes into that
    // same list later.
    items_ = &items;
    // setRowCount resizes the list to the items, and every row's two cells are replaced with new
    // ones.
    StringGrid1->setRowCount(int(items.size()));
    for (int r = 0; r < items.size(); ++r) {
        StringGrid1->setItem(r, 0, new QTableWidgetItem(items[r].Caption));
        auto* mark = new QTableWidgetItem(items[r].Visible ? Mark : QString());
        mark->setTextAlignment(Qt::AlignCenter);
        StringGrid1->setItem(r, 1, mark);
    }
}

void TxVisibleFrm::toggle(int row) {
    QTableWidgetItem* mark = StringGrid1->item(row, 1);
    // A row without a mark cell is ignored.
    if (!mark) return;
    mark->setText(mark->text() == Mark ? QString() : Mark);
}

void TxVisibleFrm::confirm() {
    if (items_) {
        // The loop stops at the smaller of the row count and the item count, so it never indexes
        // past the caller's list. A missing mark cell counts as hidden.
        for (int r = 0; r < StringGrid1->rowCount() && r < items_->size(); ++r) {
            const QTableWidgetItem* mark = StringGrid1->item(r, 1);
            (*items_)[r].Visible = mark && mark->text() == Mark;
        }
    }
    accept();
}
