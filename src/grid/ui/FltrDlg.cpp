/*
 * A two-step filter dialog over a MemDataSet: a list of the set's visible text fields, then a
 * keyword box, stacked so that only one panel shows at a time. LoadFields must run before exec,
 * because the list and ds_ are filled only there. FilterDataSet does both on a dialog that lives
 * for that one call. Confirming writes a like-condition built by FilterText into the data set and
 * switches filtering on. Both cancel buttons reject and leave the data set untouched.
 */
#include "grid/ui/FltrDlg.h"

#include "forms/Guard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

TFltrDlgFrm::TFltrDlgFrm(QWidget* parent) : TaFrm(parent) {
    setObjectName(QStringLiteral("FltrDlgFrm"));
    setWindowTitle(QStringLiteral("过滤"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(377, 364);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QStringLiteral("请选择过滤项目"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new QListWidget(Panel1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Every row gets the same 18-pixel size hint in LoadFields, so uniform sizes let the list skip
    // measuring each item.
    ListBox1->setUniformItemSizes(true);
    Label2 = new QLabel(QStringLiteral("双击选择快捷确认"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Button1 = new QPushButton(QStringLiteral("下一步"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Stays disabled until an item is selected, through the itemSelectionChanged connection below;
    // nextStep still checks the selection on its own.
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("取消"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* p1Buttons = new QHBoxLayout;
    p1Buttons->addWidget(Label2);
    p1Buttons->addStretch();
    p1Buttons->addWidget(Button1);
    p1Buttons->addWidget(Button2);
    auto* p1 = new QVBoxLayout(Panel1);
    p1->addWidget(Label1);
    p1->addWidget(ListBox1, 1);
    p1->addLayout(p1Buttons);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label3 = new QLabel(QStringLiteral("请输入关键字"), Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button3 = new QPushButton(QStringLiteral("确定"), Panel2);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("取消"), Panel2);
    Button4->setObjectName(QStringLiteral("Button4"));

    auto* p2Buttons = new QHBoxLayout;
    p2Buttons->addStretch();
    p2Buttons->addWidget(Button3);
    p2Buttons->addWidget(Button4);
    auto* p2 = new QVBoxLayout(Panel2);
    p2->addWidget(Label3);
    p2->addWidget(Edit1);
    p2->addStretch(1);
    p2->addLayout(p2Buttons);

    // No button is an automatic default, so Enter in Edit1 goes to returnPressed and confirm
    // rather than pressing a button.
    for (QPushButton* b : {Button1, Button2, Button3, Button4})
        b->setAutoDefault(false);

    // The second panel lies behind the first until a field is chosen.
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackOne);
    stack->addWidget(Panel1);
    stack->addWidget(Panel2);
    stack->setCurrentWidget(Panel1);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this,
            [this] { Button1->setEnabled(!ListBox1->selectedItems().isEmpty()); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, Guarded([this] { nextStep(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { nextStep(); }));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { confirm(); }));
    connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { confirm(); }));
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

void TFltrDlgFrm::FilterDataSet(MemDataSet* ds, QWidget* parent) {
    TFltrDlgFrm dlg(parent);
    dlg.LoadFields(ds);
    dlg.exec();
}

void TFltrDlgFrm::LoadFields(MemDataSet* ds) {
    ds_ = ds;
    ListBox1->clear();
    Edit1->clear();
    for (int i = 0; ds && i < ds->fieldCount(); ++i) {
        const TField* f = ds->field(i);
        if (!f->visible()) continue;
        if (f->kind() != FieldKind::Text && f->kind() != FieldKind::WideText) continue;
        auto* item = new QListWidgetItem(f->displayLabel(), ListBox1);
        // The list shows the display label, but the condition needs the field name, so the name is
        // stored under UserRole and confirm reads it back.
        item->setData(Qt::UserRole, f->fieldName());
        item->setSizeHint(QSize(0, 18));
    }
}

QString TFltrDlgFrm::FilterText(const QString& fieldName, const QString& keyword) {
    if (keyword.isEmpty()) return QString();
    QString safe = keyword;
    // Example: field Name and keyword O'Brien give Name like '%O''Brien%'. The first % in the
    // pattern stays literal because arg replaces only %1 and %2.
    safe.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("%1 like '%%2%'").arg(fieldName, safe);
}

void TFltrDlgFrm::nextStep() {
    if (ListBox1->selectedItems().isEmpty()) return;
    // The dialog's layout is the QStackedLayout made in the constructor, so this swaps in the
    // keyword panel.
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(Panel2);
    Edit1->setFocus();
}

void TFltrDlgFrm::confirm() {
    if (ds_) {
        const QList<QListWidgetItem*> sel = ListBox1->selectedItems();
        const QString field = sel.isEmpty() ? QString() : sel.first()->data(Qt::UserRole).toString();
        const QString keyword = Edit1->text();
        // An empty keyword or no selected field clears the filter text, and filtering is still
        // switched on. confirm accepts the dialog even when ds_ is null.
        ds_->setFilterText(keyword.isEmpty() || field.isEmpty() ? QString() : FilterText(field, keyword));
        ds_->setFiltered(true);
    }
    accept();
}
