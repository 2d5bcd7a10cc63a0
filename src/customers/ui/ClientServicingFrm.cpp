/*
 * Lays out the detail list window: a right-aligned row of three fixed-size buttons above a
 * read-only grid that takes the remaining height. DataSource1 is the grid's own data source. Only
 * the double-click is connected here; the caller binds the rows and wires the buttons.
 */
#include "customers/ui/ClientServicingFrm.h"

#include "grid/ui/kxDBGrids.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFrmClientServicing::TFrmClientServicing(QWidget* parent) : TAInfoDlgFrm(parent) {
    setObjectName(QStringLiteral("FrmClientServicing"));
    QWidget* b = Body();

    auto button = [b](const char* name, const QString& caption) {
        auto* p = new QPushButton(caption, b);
        p->setObjectName(QString::fromLatin1(name));
        p->setFixedSize(75, 25);
        // Without auto-default, a focused button does not become the one Enter presses.
        p->setAutoDefault(false);
        return p;
    };
    Button1 = button("Button1", QStringLiteral("添加"));
    Button2 = button("Button2", QStringLiteral("修改"));
    Button3 = button("Button3", QStringLiteral("删除"));

    DBGrid1 = new TkxDBGrid(b);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setMinimumSize(609, 355);
    DataSource1 = DBGrid1->DataSource();

    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(11, 6, 11, 4);
    v->setSpacing(4);
    auto* h = new QHBoxLayout;
    h->setSpacing(6);
    h->addStretch(1);
    h->addWidget(Button1);
    h->addWidget(Button2);
    h->addWidget(Button3);
    v->addLayout(h);
    v->addWidget(DBGrid1, 1);

    // doubleClicked comes only for a cell, so a click beside the rows changes nothing; a
    // disabled 修改 ignores click() as well.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, Button2, &QAbstractButton::click);

    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, DBGrid1);
    // The width 631 equals the grid's minimum 609 plus the 11 and 11 side margins; the height
    // leaves room above 6 + 25 + 4 + 355 + 4 = 394.
    SetClientSize(631, 442);
}
