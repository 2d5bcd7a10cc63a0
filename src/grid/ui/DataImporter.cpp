/*
 * A three-page wizard that reads a sheet of a spreadsheet file into a MemDataSet, maps its columns
 * onto target fields, and fills an editable preview data set. The constructor asks for the file
 * itself and throws SilentAbort when none is chosen; otherwise it opens the workbook and loads the
 * first sheet into source_, shown read-only. Each mapping row pairs a target TField, kept in
 * targets_ at the same index, with a combo box of source field names. Next runs each page's step
 * before turning the page. FillPreview() copies rows from source_ into preview_ through Mapping(),
 * and the last page calls ImportRows(). TImportGridModel views either data set and writes edits
 * back through the data set's edit and post calls.
 */
#include "grid/ui/DataImporter.h"

#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "grid/WorkbookReader.h"
#include "grid/kxGridModel.h"
#include "grid/ui/WizardPages_p.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

// The source and preview grids: the data set's cells, row numbers in the row indicator (so a
// message naming a row can be found), and in the preview in-place editing.
class TImportGridModel : public TkxGridModel {
public:
    // One class serves both grids. The source grid gets false and the preview grid gets true,
    // which decides flags() and setData().
    TImportGridModel(QObject* parent, bool editable) : TkxGridModel(parent), editable_(editable) {}

    // Columns are rebuilt from the attached data set's fields every time a data set is attached.
    // Hidden fields get no column, and a detached model ends up with none.
    void rebuild() {
        clearColumns();
        MemDataSet* ds = dataSet();
        if (!ds) return;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const TField* f = ds->field(i);
            if (!f->visible()) continue;
            TkxColumn c;
            c.fieldName = f->fieldName();
            c.caption = f->displayLabel();
            c.width = 80;
            addColumn(c);
        }
    }

    // Edit flags are added only in the preview model, so the source grid cannot open an editor
    // even where its view allows one.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = TkxGridModel::flags(index);
        if (editable_ && index.isValid()) f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // The editor starts from the same text the cell shows, so opening and closing it unchanged
        // gives back the same string, which setData() then skips.
        if (role == Qt::EditRole) return TkxGridModel::data(index, Qt::DisplayRole);
        return TkxGridModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // Rows are numbered from 1, matching the data set's 1-based record numbers (setRecNo(row +
        // 1)), so a message naming a record number points at that grid row.
        if (o == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
        return TkxGridModel::headerData(section, o, role);
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        MemDataSet* ds = dataSet();
        // Edits are taken only in the preview model, in the edit role, and with a data set
        // attached.
        if (!editable_ || role != Qt::EditRole || !ds || !index.isValid()) return false;
        // A column whose field could not be found in the data set (-1) cannot be written.
        const int field = column(index.column())->fieldIndex;
        if (field < 0) return false;
        // Equal text returns success without editing, so leaving an editor unchanged never puts
        // the record through edit and post.
        if (ds->cellText(index.row(), field) == value.toString()) return true;
        // A typed value the field cannot take is reported, and the cell keeps its old value.
        return RunGuarded([&] {
            // The record is made current by its 1-based number before edit(); the view row is
            // zero-based.
            ds->setRecNo(index.row() + 1);
            ds->edit();
            try {
                TField* f = ds->field(field);
                f->setValue(ImportValueFor(value, f, 0));
                ds->post();
            } catch (...) {
                ds->cancel();
                throw;
            }
        });
    }

private:
    bool editable_;
};

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Builds a view bound to the given model, with 80-pixel columns like rebuild()'s widths and rows
// the font height plus 4 pixels.
QTableView* grid(QWidget* parent, const char* name, TImportGridModel* model) {
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model);
    v->horizontalHeader()->setDefaultSectionSize(80);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->setWordWrap(false);
    return v;
}

// Drops all white space and case-folds the rest, so "Cust Name" and "custname" compare equal in
// AutoMatchClick().
QString squeezed(const QString& s) {
    QString out;
    for (const QChar c : s)
        if (!c.isSpace()) out += c.toCaseFolded();
    return out;
}

} // namespace

QString TDataImporterFrm::OpenFilter() {
    return FileDialogFilter(QStringLiteral(
        "所有表格文件|*.xls;*.xlsx;*.ods;*.csv|Excel文件(*.xls)|*.xls|Excel 工作簿(*.xlsx)|*.xlsx|"
        "OpenDocument 表格(*.ods)|*.ods|CSV文件(*.csv)|*.csv"));
}

// source_ is owned here and outlives every model that points at it. The models themselves are Qt
// children of the dialog.
TDataImporterFrm::TDataImporterFrm(QWidget* parent)
    : QDialog(parent), source_(std::make_unique<MemDataSet>()) {
    setObjectName(QStringLiteral("DataImporterFrm"));
    setWindowTitle(QStringLiteral("数据导入"));
    setSizeGripEnabled(true);
    resize(678, 491);

    // The source model is read-only and the preview model is editable.
    sourceModel_ = new TImportGridModel(this, false);
    previewModel_ = new TImportGridModel(this, true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet2, QStringLiteral("查阅源数据"));
    PageControl1->addTab(TabSheet3, QStringLiteral("指定对应关系"));
    PageControl1->addTab(TabSheet4, QStringLiteral("结果预览"));

    // Page 1: the sheet.
    Label2 = label(TabSheet2, "Label2", QStringLiteral("请选择一个表名："));
    cmbTables1 = new QComboBox(TabSheet2);
    cmbTables1->setObjectName(QStringLiteral("cmbTables1"));
    cmbTables1->setMinimumWidth(200);
    SourceDBGrid1 = grid(TabSheet2, "SourceDBGrid1", sourceModel_);
    // The source grid also refuses edit triggers, on top of its model giving no edit flag.
    SourceDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(Label2);
    sheetRow->addWidget(cmbTables1);
    sheetRow->addStretch();
    auto* page1 = new QVBoxLayout(TabSheet2);
    page1->addLayout(sheetRow);
    page1->addWidget(SourceDBGrid1, 1);

    // Page 2: the mapping.
    ValueListEditor1 = new QTableWidget(0, 2, TabSheet3);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("目标字段"), QStringLiteral("源字段")});
    ValueListEditor1->setColumnWidth(0, 150);
    ValueListEditor1->setColumnWidth(1, 165);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->verticalHeader()->hide();
    // Single selection covers the table's own cells. The source choice lives in the combo box set
    // into column 1.
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1 = label(TabSheet3, "Label1", QStringLiteral("若没有对应源字段,请将源字段设为空白."));
    AutoMatchBtn1 = button(TabSheet3, "AutoMatchBtn1", QStringLiteral("自动匹配"));
    AutoMatchBtn1->setToolTip(QStringLiteral("按名称为空白的对应关系选择同名的源字段"));
    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(Label1, 1);
    mapRow->addWidget(AutoMatchBtn1);
    auto* page2 = new QVBoxLayout(TabSheet3);
    page2->addWidget(ValueListEditor1, 1);
    page2->addLayout(mapRow);

    // Page 3: the preview.
    GroupBox1 = new QGroupBox(QStringLiteral("说明"), TabSheet4);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* notes = new QVBoxLayout(GroupBox1);
    const QStringList texts = {
        QStringLiteral("以下表格是处于预览状态，未正式导入数据库."),
        QStringLiteral("其中部份字段是必填的，具体请参照相关说明."),
        QStringLiteral("因此，在正式保存前，您可能需要在下列表格中补充相关必填字段的内容."),
        QStringLiteral("要批量修改时，请先把鼠标移到表格的最左列(硬列),当鼠标变成箭头时再上下拖拉或"
                       "配合Ctrl及Shift键来选择要修改的行，然后右键单击要修改的某列，输入要修改的值即可.")};
    for (int i = 0; i < texts.size(); ++i) {
        QLabel* l = label(GroupBox1, "", texts[i]);
        l->setObjectName(QStringLiteral("Label%1").arg(3 + i));
        l->setWordWrap(true);
        notes->addWidget(l);
    }
    DBGrid1 = grid(TabSheet4, "DBGrid1", previewModel_);
    // The preview opens an editor on any trigger. Extended selection lets BatchChangeClick() work
    // on several rows at once.
    DBGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("批量修改选中行的该栏值"));
    N1->setObjectName(QStringLiteral("N1"));
    auto* page3 = new QVBoxLayout(TabSheet4);
    page3->addWidget(GroupBox1);
    page3->addWidget(DBGrid1, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    PriBtn1 = button(this, "PriBtn1", QStringLiteral("上一步(&P)"));
    NxtBtn1 = button(this, "NxtBtn1", QStringLiteral("下一步(&N)"));
    Button5 = button(this, "Button5", QStringLiteral("取消"));
    Button6 = button(this, "Button6", QStringLiteral("帮助"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar1, 1);
    buttons->addStretch();
    buttons->addWidget(PriBtn1);
    buttons->addWidget(NxtBtn1);
    buttons->addWidget(Button5);
    buttons->addWidget(Button6);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl1, 1);
    main->addLayout(buttons);

    connect(NxtBtn1, &QPushButton::clicked, this, Guarded([this] { NextClick(); }));
    connect(PriBtn1, &QPushButton::clicked, this, Guarded([this] { PriorClick(); }));
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    connect(AutoMatchBtn1, &QPushButton::clicked, this, Guarded([this] { AutoMatchClick(); }));
    connect(N1, &QAction::triggered, this, Guarded([this] { BatchChangeClick(); }));
    // A right-click on a cell makes it current without changing the selection, so the batch change
    // applies to the clicked column and keeps the rows already selected. A click outside any cell
    // keeps the previous current cell.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = DBGrid1->indexAt(at);
        if (index.isValid())
            DBGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at));
    });

    // This hides the progress bar and enables the dialog, so the first page starts the same as
    // after a finished step.
    EndProgress();
    ClearMapping();

    // The file is asked for inside the constructor. An empty path throws SilentAbort, so the
    // dialog is never fully built and whoever constructs it has to catch that.
    const QString path = messageUi().openFileName(QStringLiteral("打开"), QString(), OpenFilter());
    if (path.isEmpty()) throw SilentAbort();
    {
        // The Restore object puts the cursor back when the block ends, even when TWorkbook or
        // LoadSheetClick() throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        workbook_ = std::make_unique<TWorkbook>(path);
        cmbTables1->addItems(workbook_->SheetNames());
        // A workbook with no sheets leaves the source grid empty.
        if (cmbTables1->count() > 0) {
            cmbTables1->setCurrentIndex(0);
            LoadSheetClick();
        }
    }
    // This is connected only after the first sheet is loaded, so filling the combo box does not
    // load that sheet a second time.
    connect(cmbTables1, &QComboBox::currentIndexChanged, this, Guarded([this] { LoadSheetClick(); }));
    showPage(0);
}

TDataImporterFrm::~TDataImporterFrm() = default;

void TDataImporterFrm::LoadSheetClick() {
    // The source grid lets go of source_ before LoadSheet refills it, so the view never reads rows
    // in the middle of a reload.
    sourceModel_->setDataSet(nullptr);
    const QString sheet = cmbTables1->currentText();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    try {
        LoadSheet(*workbook_, sheet, *source_);
    } catch (...) {
        source_->close();
        throw;
    }
    // Attaching first and then calling rebuild() makes the columns follow the new sheet's fields.
    sourceModel_->setDataSet(source_.get());
    sourceModel_->rebuild();
}

// ---- pages ----------------------------------------------------------------------------------

void TDataImporterFrm::showPage(int index) {
    ShowWizardPage(PageControl1, index, PriBtn1, NxtBtn1, QStringLiteral("完成(&N)"));
}

void TDataImporterFrm::NextClick() {
    const int page = PageControl1->currentIndex();
    // The step runs first; when it fails the wizard stays where it is.
    switch (page) {
    case 0: BuildMapping(); break;
    case 1: FillPreview(); break;
    default: ImportRows(); return;
    }
    showPage(page + 1);
}

void TDataImporterFrm::PriorClick() {
    const int page = PageControl1->currentIndex();
    if (page > 0) showPage(page - 1);
}

// ---- mapping --------------------------------------------------------------------------------

void TDataImporterFrm::ClearMapping() {
    // Clears the table rows and targets_ together, keeping mapping row r paired with targets_[r].
    ValueListEditor1->setRowCount(0);
    targets_.clear();
}

void TDataImporterFrm::AddMappingRow(TField* target) {
    const int row = ValueListEditor1->rowCount();
    ValueListEditor1->insertRow(row);
    auto* key = new QTableWidgetItem(target->displayLabel());
    // The target name cell can be selected but not edited. Only the combo box beside it changes.
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    ValueListEditor1->setItem(row, 0, key);
    auto* pick = new QComboBox;
    pick->setObjectName(QStringLiteral("pick_%1").arg(target->fieldName()));
    // The first entry is blank, meaning no source. The box is editable, so a name not in the list
    // can still be typed.
    pick->setEditable(true);
    pick->addItem(QString());
    for (int i = 0; i < source_->fieldCount(); ++i) pick->addItem(source_->field(i)->fieldName());
    pick->setCurrentIndex(0);
    ValueListEditor1->setCellWidget(row, 1, pick);
    // targets_ grows in step with the table rows, and Mapping() and AutoMatchClick() read both by
    // the same index.
    targets_.append(target);
}

QList<TImportColumn> TDataImporterFrm::Mapping() const {
    QList<TImportColumn> out;
    for (int r = 0; r < targets_.size(); ++r) {
        auto* pick = qobject_cast<QComboBox*>(ValueListEditor1->cellWidget(r, 1));
        // The typed or chosen text is trimmed, so a blank or all-space choice gives an empty
        // source name. A row without a combo box also maps to an empty name.
        out.append({targets_[r], pick ? pick->currentText().trimmed() : QString()});
    }
    return out;
}

void TDataImporterFrm::AutoMatchClick() {
    for (int r = 0; r < targets_.size(); ++r) {
        auto* pick = qobject_cast<QComboBox*>(ValueListEditor1->cellWidget(r, 1));
        // Only rows whose source is still blank are filled, so choices already made are kept.
        if (!pick || !pick->currentText().trimmed().isEmpty()) continue;
        const QString label = squeezed(targets_[r]->displayLabel());
        const QString name = squeezed(targets_[r]->fieldName());
        // Starts at 1 to skip the blank entry. The first source name equal to the target's label
        // or to its field name wins.
        for (int i = 1; i < pick->count(); ++i) {
            const QString s = squeezed(pick->itemText(i));
            if (s == label || s == name) {
                pick->setCurrentIndex(i);
                break;
            }
        }
    }
}

// ---- preview --------------------------------------------------------------------------------

void TDataImporterFrm::SetPreviewDataSet(MemDataSet* ds) {
    // preview_ is not owned here. Attaching it also rebuilds the preview columns from its fields.
    preview_ = ds;
    previewModel_->setDataSet(ds);
    previewModel_->rebuild();
}

// Reattaches whatever preview_ is now, null included, and rebuilds the columns.
void TDataImporterFrm::rebuildPreviewColumns() {
    previewModel_->setDataSet(preview_);
    previewModel_->rebuild();
}

void TDataImporterFrm::FillPreview() {
    // Without a preview data set this step does nothing, and NextClick() still turns the page.
    if (!preview_) return;
    // A closed source gives a total of 0, and BeginProgress() then uses a range of 1.
    const int total = source_->active() ? source_->recordCount() : 0;
    // The grid is detached while rows go in: one repaint at the end, not one per row.
    previewModel_->setDataSet(nullptr);
    BeginProgress(total);
    // The destructor runs on success and on a throw alike, so the dialog is always re-enabled and
    // the grid reattached.
    struct Finish {
        TDataImporterFrm* frm;
        ~Finish() {
            frm->EndProgress();
            frm->rebuildPreviewColumns();
        }
    } finish{this};
    // Progress is reported through StepProgress(), which redraws only now and then.
    FillImportRows(*source_, *preview_, Mapping(), [this](int done, int) { StepProgress(done); });
    // The preview starts on its first record once the rows are in.
    preview_->first();
}

void TDataImporterFrm::BatchChangeClick() {
    // Does nothing without an open preview or with no current cell.
    if (!preview_ || !preview_->active()) return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid()) return;
    const TkxColumn* col = previewModel_->column(current.column());
    // A column without a data set field cannot be changed.
    if (col->fieldIndex < 0) return;
    TField* field = preview_->field(col->fieldIndex);
    QString text;
    if (!messageUi().inputText(QStringLiteral("批量修改"), field->displayLabel(), text)) return;

    // The typed text is converted once, before the loop. A value the field cannot take throws
    // here, so no row has changed yet.
    const QVariant value = ImportValueFor(text, field, 0); // refused before any row changes
    QList<int> rows;
    for (const QModelIndex& i : DBGrid1->selectionModel()->selectedRows()) rows << i.row();
    // Rows are changed in ascending order, whatever order the selection model returns them in.
    std::sort(rows.begin(), rows.end());
    // The current record is restored afterwards, when the bookmark is valid (mark >= 0).
    const qint64 mark = preview_->bookmark();
    for (const int r : rows) {
        preview_->setRecNo(r + 1);
        preview_->edit();
        try {
            field->setValue(value);
            preview_->post();
        } catch (...) {
            preview_->cancel();
            throw;
        }
    }
    if (mark >= 0) preview_->gotoBookmark(mark);
}

// ---- progress -------------------------------------------------------------------------------

void TDataImporterFrm::BeginProgress(int total) {
    // QProgressBar treats a 0-to-0 range as a busy indicator, so an empty source still gets a
    // range of 0 to 1.
    ProgressBar1->setRange(0, std::max(total, 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // Disabling the whole dialog keeps user input away while events are processed during the step.
    setEnabled(false); // no second step while this one runs
}

void TDataImporterFrm::StepProgress(int done) {
    // The bar is redrawn only every 256 rows and at the maximum. For a total of 1000 it moves at
    // 256, 512, 768 and 1000.
    if (done % 256 != 0 && done != ProgressBar1->maximum()) return;
    ProgressBar1->setValue(done);
    // User input is left out, so this repaints the bar without letting a click start another
    // action.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDataImporterFrm::EndProgress() {
    // This runs at construction and after every fill, putting back the state that BeginProgress()
    // changed.
    ProgressBar1->hide();
    setEnabled(true);
}
