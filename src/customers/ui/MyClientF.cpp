/*
 * Builds the customer list frame: a 47-pixel filter strip above the customer grid. The grid is
 * bound through the frame's own data source to a client manager the frame owns. Each opening of
 * the manager's set refreshes the row count. Typing in any of the three quick-filter edits sets
 * the set's filter for one column, and emptying the edit switches filtering off. The grid's
 * double-click and four popup entries call the manager's customer commands. The column combo lists
 * nine fields by display label and keeps each field's index as item data.
 */
#include "customers/ui/MyClientF.h"

#include "customers/Search.h"
#include "customers/ui/Facade.h"
#include "forms/Guard.h"
#include "forms/kxCtrls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A caption above its control, as the strip shows its filters.
QWidget* captioned(QWidget* parent, QLabel* caption, QWidget* control) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    v->addWidget(caption);
    v->addWidget(control);
    return box;
}

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* edit(const char* name, int width, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    e->setMaxLength(255); // the longest search text the clauses take
    return e;
}

} // namespace

TMyClientFrame::TMyClientFrame(QWidget* parent)
    : TBaseFrame(parent), mgr_(std::make_unique<TClientMgr>()) {
    setObjectName(QStringLiteral("MyClientFrame"));
    setFrameShape(QFrame::NoFrame);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(47);
    Label1 = label("Label1", QStringLiteral("过滤"), Panel1);
    Label2 = label("Label2", QStringLiteral("助查码"), Panel1);
    Edit1 = edit("Edit1", 100, Panel1);
    Label3 = label("Label3", QStringLiteral("电话"), Panel1);
    Edit2 = edit("Edit2", 110, Panel1);
    Label6 = label("Label6", QStringLiteral("其他"), Panel1);
    cmbSrchItem1 = new QComboBox(Panel1);
    cmbSrchItem1->setObjectName(QStringLiteral("cmbSrchItem1"));
    cmbSrchItem1->setEditable(false);
    cmbSrchItem1->setFixedWidth(100);
    Label10 = label("Label10", QStringLiteral("="), Panel1);
    edtSrchValue1 = edit("edtSrchValue1", 130, Panel1);
    LblCount1 = label("LblCount1", QString(), Panel1);
    LblCount1->setAlignment(Qt::AlignRight | Qt::AlignBottom);

    // The column combo, the = sign and the value edit share one row, so all three sit under the
    // single caption 其他.
    auto* other = new QWidget(Panel1);
    auto* oh = new QHBoxLayout(other);
    oh->setContentsMargins(0, 0, 0, 0);
    oh->setSpacing(4);
    oh->addWidget(cmbSrchItem1);
    oh->addWidget(Label10);
    oh->addWidget(edtSrchValue1);

    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(8, 2, 8, 2);
    strip->setSpacing(12);
    strip->addWidget(Label1, 0, Qt::AlignVCenter);
    strip->addWidget(captioned(Panel1, Label2, Edit1));
    strip->addWidget(captioned(Panel1, Label3, Edit2));
    strip->addWidget(captioned(Panel1, Label6, other));
    strip->addStretch(1);
    strip->addWidget(LblCount1, 0, Qt::AlignBottom);

    MainPanel1 = new QFrame(this);
    MainPanel1->setObjectName(QStringLiteral("MainPanel1"));
    MainPanel1->setFrameShape(QFrame::NoFrame);
    dgClient1 = new TClientDBGrid(MainPanel1);
    dgClient1->setObjectName(QStringLiteral("dgClient1"));
    dgClient1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgClient1->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* mv = new QVBoxLayout(MainPanel1);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->addWidget(dgClient1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Panel1);
    v->addWidget(MainPanel1, 1);

    MemDataSet* ds = mgr_->DataSet();
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(ds);
    dgClient1->SetDataSource(DataSource1);
    dgClient1->SetTag(0);
    dgClient1->LoadLayout(dgClient1->Tag());
    // Connected before OpenAll, so the very first opening already sets the count.
    connect(ds, &MemDataSet::opened, this, &TMyClientFrame::UpdateCount);
    mgr_->OpenAll();

    connect(dgClient1, &QAbstractItemView::doubleClicked, this,
            Guarded([this] { mgr_->ChangeClient(); }));
    TkxPopupMenu* popup = dgClient1->PopupMenuKx();
    AddMenuItem(popup, QStringLiteral("-"), true, {});
    AddMenuItem(popup, QStringLiteral("删除"), true, [this] { mgr_->DeleteClient(); });
    AddMenuItem(popup, QStringLiteral("修改"), true, [this] { mgr_->ChangeClient(); });
    AddMenuItem(popup, QStringLiteral("复制当前记录"), true, [this] { mgr_->CopyClient(); });
    AddMenuItem(popup, QStringLiteral("添加"), true, [this] { mgr_->AddClient(); });

    cmbSrchItem1->clear();
    // The item data is the field's index in the set, which the value filter reads back to find the
    // column; the display label is only the shown text.
    for (TField* f : {mgr_->NameFld(), mgr_->MachineNoFld(), mgr_->InvoiceNoFld(),
                      mgr_->InnerNoFld(), mgr_->OuterNoFld(), mgr_->FixmanFld(), mgr_->ShopFld(),
                      mgr_->AddrFld(), mgr_->NoteFld()})
        cmbSrchItem1->addItem(f->displayLabel(), f->index());
    // Index 0 is the name field, so the value filter starts on names.
    cmbSrchItem1->setCurrentIndex(0);
    edtSrchValue1->clear();

    connect(Edit1, &QLineEdit::textChanged, this, Guarded([this] {
        // Each keystroke replaces the whole filter, so only the last edited field's text applies.
        // Emptying one edit turns filtering off even while another edit still holds text.
        applyQuickFilter(mgr_->LookIdFld()->fieldName(), Edit1->text());
    }));
    connect(Edit2, &QLineEdit::textChanged, this, Guarded([this] {
        applyQuickFilter(mgr_->TelFld()->fieldName(), Edit2->text());
    }));
    connect(edtSrchValue1, &QLineEdit::textChanged, this, Guarded([this] {
        // currentData is the index stored with the item; the combo always holds its nine items, so
        // there is a current one.
        const TField* f = mgr_->DataSet()->field(cmbSrchItem1->currentData().toInt());
        applyQuickFilter(f->fieldName(), edtSrchValue1->text());
    }));
    // Choosing a column only moves on to the value; the filter follows its next edit.
    connect(cmbSrchItem1, &QComboBox::activated, this, [this] { edtSrchValue1->setFocus(); });
}

TMyClientFrame::~TMyClientFrame() {
    // The grid reads the manager's rows: unbind it before they go.
    dgClient1->SetDataSource(nullptr);
}

TkxPopupMenu* TMyClientFrame::PopupMenuKx() const { return dgClient1->PopupMenuKx(); }

void TMyClientFrame::FindClick() { mgr_->Find(); }

void TMyClientFrame::UpdateCount() {
    // For example, 25 rows give 共 25 条记录. Filtering does not change the label, since only opened
    // calls this.
    LblCount1->setText(QStringLiteral("共 %1 条记录").arg(mgr_->DataSet()->recordCount()));
}

void TMyClientFrame::applyQuickFilter(const QString& column, const QString& text) {
    MemDataSet* ds = mgr_->DataSet();
    // An empty text shows every row again rather than matching an empty pattern.
    if (text.isEmpty()) {
        ds->setFiltered(false);
        return;
    }
    // Quotes and wildcards in the text are matched as typed.
    ds->setFilterText(LikeCondition(column, text));
    ds->setFiltered(true);
}
