/*
 * A two-page wizard that writes chosen fields of an open MemDataSet to a file. The constructor
 * builds both pages, lists every field of the data set on the left, and wires the buttons. The
 * user moves fields into the right list and orders them there, then picks a format, an encoding
 * and a path on the second page. Next on the last page calls accept(), and done() runs confirm(),
 * which checks the choices, runs ExportDataSet under a progress window, and keeps the window open
 * whenever it returns false.
 */
#include "grid/ui/DataExporter.h"

#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "data/kxDesktop.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "forms/Progress.h"
#include "grid/DataExport.h"
#include "grid/ui/WizardPages_p.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each list item carries its field's index in the data set under this role. The index moves with
// the item between the lists, so confirm() can hand ExportDataSet the field positions and not only
// the labels.
constexpr int kFieldRole = Qt::UserRole;
// One radio button per export format. Button ids 0 to 4 are cast straight to TExportFormat, both
// here and in formatChosen() and confirm().
constexpr int kFormatCount = 5;

// setAutoDefault(false) keeps a focused button from becoming the dialog's default, so Enter does
// not press whichever button last had focus.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TDataExporterFrm::TDataExporterFrm(QWidget* parent, MemDataSet* ds) : TaFrm(parent), ds_(ds) {
    setObjectName(QStringLiteral("DataExporterFrm"));
    setWindowTitle(QStringLiteral("导出..."));
    SetClientSize(578, 431);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("选择数据列"));
    PageControl1->addTab(TabSheet2, QStringLiteral("输出"));

    // Page 1: the two column lists.
    Label1 = new QLabel(QStringLiteral("可选项"), TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new QListWidget(TabSheet1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Label2 = new QLabel(QStringLiteral("已选项"), TabSheet1);
    Label2->setObjectName(QStringLiteral("Label2"));
    ListBox2 = new QListWidget(TabSheet1);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    AddBtn1 = button(TabSheet1, "AddBtn1", QStringLiteral(" >"));
    RemoveBtn1 = button(TabSheet1, "RemoveBtn1", QStringLiteral("< "));
    upBtn1 = button(TabSheet1, "upBtn1", QStringLiteral("上移"));
    downBtn1 = button(TabSheet1, "downBtn1", QStringLiteral("下移"));
    Label4 = new QLabel(QStringLiteral("请从左边列表框中双击或点击\">\"按纽选择您将要导出的列,"
                                       "上下移动按纽可以调整列的前后位置."),
                        TabSheet1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(ListBox1, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(AddBtn1);
    middle->addWidget(RemoveBtn1);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(Label2);
    right->addWidget(ListBox2, 1);
    auto* side = new QVBoxLayout;
    side->addStretch();
    side->addWidget(upBtn1);
    side->addWidget(downBtn1);
    side->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    lists->addLayout(side);
    auto* page1 = new QVBoxLayout(TabSheet1);
    page1->addLayout(lists, 1);
    page1->addWidget(Label4);

    // Page 2: format, encoding and file.
    RadioGroup1 = new QGroupBox(QStringLiteral("输出格式"), TabSheet2);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // No format button is checked at first, so checkedId() stays -1 until the user picks one, and
    // confirm() refuses to export until then.
    formats_ = new QButtonGroup(this);
    auto* formatBox = new QVBoxLayout(RadioGroup1);
    // Each caption comes from ExportFormatInfo for that format, so the radio captions follow the
    // same table that formatChosen() reads the filter and extension from.
    for (int i = 0; i < kFormatCount; ++i) {
        auto* rb = new QRadioButton(ExportFormatInfo(TExportFormat(i)).choice, RadioGroup1);
        rb->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        formats_->addButton(rb, i);
        formatBox->addWidget(rb);
    }
    EncodingGroup1 = new QGroupBox(QStringLiteral("编码"), TabSheet2);
    EncodingGroup1->setObjectName(QStringLiteral("EncodingGroup1"));
    rbUtf81 = new QRadioButton(QStringLiteral("UTF-8 (推荐)"), EncodingGroup1);
    rbUtf81->setObjectName(QStringLiteral("rbUtf81"));
    // UTF-8 is the default. confirm() only tests the GBK button, so any state other than GBK
    // checked exports as UTF-8.
    rbUtf81->setChecked(true);
    rbGbk1 = new QRadioButton(QStringLiteral("GBK (较旧的程序)"), EncodingGroup1);
    rbGbk1->setObjectName(QStringLiteral("rbGbk1"));
    auto* encBox = new QVBoxLayout(EncodingGroup1);
    encBox->addWidget(rbUtf81);
    encBox->addWidget(rbGbk1);
    encBox->addStretch();

    GroupBox1 = new QGroupBox(QStringLiteral("输出位置"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label3 = new QLabel(QStringLiteral("文件"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    edtFileName1 = new QLineEdit(GroupBox1);
    edtFileName1->setObjectName(QStringLiteral("edtFileName1"));
    Button2 = button(GroupBox1, "Button2", QStringLiteral("浏览..."));
    auto* fileRow = new QHBoxLayout(GroupBox1);
    fileRow->addWidget(Label3);
    fileRow->addWidget(edtFileName1, 1);
    fileRow->addWidget(Button2);

    auto* choices = new QHBoxLayout;
    choices->addWidget(RadioGroup1, 2);
    choices->addWidget(EncodingGroup1, 1);
    auto* page2 = new QVBoxLayout(TabSheet2);
    page2->addLayout(choices);
    page2->addWidget(GroupBox1);
    page2->addStretch();

    PriBtn1 = button(this, "PriBtn1", QStringLiteral("上一步(&P)"));
    NxtBtn1 = button(this, "NxtBtn1", QStringLiteral("下一步(&N)"));
    Button1 = button(this, "Button1", QStringLiteral("取消"));
    Button6 = button(this, "Button6", QStringLiteral("帮助"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PriBtn1);
    buttons->addWidget(NxtBtn1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button6);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl1, 1);
    main->addLayout(buttons);

    // Every field, hidden ones too: an export may want what the grid does not show.
    if (ds_) {
        // Fields are listed in data set order. The item text is the display label, and that label
        // is also what SelectedFields() returns and SetSelectedFields() matches against.
        for (int i = 0; i < ds_->fieldCount(); ++i) {
            auto* item = new QListWidgetItem(ds_->field(i)->displayLabel(), ListBox1);
            item->setData(kFieldRole, i);
        }
    }
    // Nothing is current yet in either list, so all four move buttons start disabled.
    // updateButtons() enables them once a row becomes current.
    AddBtn1->setEnabled(false);
    RemoveBtn1->setEnabled(false);
    upBtn1->setEnabled(false);
    downBtn1->setEnabled(false);

    connect(AddBtn1, &QPushButton::clicked, this, Guarded([this] { AddClick(); }));
    connect(RemoveBtn1, &QPushButton::clicked, this, Guarded([this] { RemoveClick(); }));
    connect(upBtn1, &QPushButton::clicked, this, Guarded([this] { MoveUpClick(); }));
    connect(downBtn1, &QPushButton::clicked, this, Guarded([this] { MoveDownClick(); }));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, Guarded([this] { AddClick(); }));
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, Guarded([this] { RemoveClick(); }));
    // Only the current row is watched here. moveItem() additionally needs that row's item to be
    // selected, so an enabled button can still do nothing.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // idClicked fires only on a user click, so filter_ and extension_ change only then. Until a
    // format is clicked they stay empty, and BrowseClick() then uses an empty filter and appends
    // no extension.
    connect(formats_, &QButtonGroup::idClicked, this, [this](int id) { formatChosen(id); });
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { BrowseClick(); }));
    connect(NxtBtn1, &QPushButton::clicked, this, Guarded([this] { NextClick(); }));
    connect(PriBtn1, &QPushButton::clicked, this, Guarded([this] { PriorClick(); }));
    // Cancel goes through reject(), which reaches done() with Rejected, so confirm() is skipped.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button6, &QPushButton::clicked, this, Guarded([this] { ShowHelp(); }));

    // The wizard always opens on the column page.
    showPage(0);
}

// A null or closed data set returns before any window is built. Otherwise the wizard runs modally
// on the stack and is destroyed when exec() returns.
void TDataExporterFrm::Execute(QWidget* parent, MemDataSet* ds) {
    if (!ds || !ds->active()) return;
    TDataExporterFrm frm(parent, ds);
    frm.exec();
}

QAbstractButton* TDataExporterFrm::escapeButton() const { return Button1; }

// ---- column lists ---------------------------------------------------------------------------

void TDataExporterFrm::moveItem(QListWidget* from, QListWidget* to) {
    const int row = from->currentRow();
    // The source list needs a current row whose item is also selected. Without that check, a
    // current row left over after a deselect would still move a field.
    if (row < 0 || !from->currentItem()->isSelected()) return;
    QListWidgetItem* item = from->takeItem(row);
    to->addItem(item);
    // The current row stays at the same position, clamped to the new end of the list. For example,
    // taking row 2 of 3 items leaves 2 items, and min(2, 1) makes row 1 current. Taking the last
    // item leaves no current row.
    if (from->count() > 0) {
        from->setCurrentRow(std::min(row, from->count() - 1));
    } else {
        from->setCurrentRow(-1);
    }
    from->setFocus();
}

// The item is appended to the end of the chosen list, so fields are exported in the order they
// were added until the user reorders them.
void TDataExporterFrm::AddClick() {
    moveItem(ListBox1, ListBox2);
    updateButtons();
}

void TDataExporterFrm::RemoveClick() {
    moveItem(ListBox2, ListBox1);
    updateButtons();
}

void TDataExporterFrm::MoveUpClick() {
    const int row = ListBox2->currentRow();
    // The first row cannot move up, and -1 means no current row.
    if (row <= 0) return;
    QListWidgetItem* item = ListBox2->takeItem(row);
    ListBox2->insertItem(row - 1, item);
    ListBox2->setCurrentRow(row - 1);
}

void TDataExporterFrm::MoveDownClick() {
    const int row = ListBox2->currentRow();
    // The last row cannot move down. updateButtons() leaves the down button enabled there, and
    // this check is what turns the click into a no-op.
    if (row < 0 || row + 1 >= ListBox2->count()) return;
    QListWidgetItem* item = ListBox2->takeItem(row);
    ListBox2->insertItem(row + 1, item);
    ListBox2->setCurrentRow(row + 1);
}

// Both lists have the same test: a current row in a non-empty list. Up and down follow the chosen
// list even at its ends, where MoveUpClick() and MoveDownClick() return early.
void TDataExporterFrm::updateButtons() {
    const bool avail = ListBox1->currentRow() >= 0 && ListBox1->count() > 0;
    const bool chosen = ListBox2->currentRow() >= 0 && ListBox2->count() > 0;
    AddBtn1->setEnabled(avail);
    RemoveBtn1->setEnabled(chosen);
    upBtn1->setEnabled(chosen);
    downBtn1->setEnabled(chosen);
}

QString TDataExporterFrm::SelectedFields() const {
    QStringList lines;
    for (int i = 0; i < ListBox2->count(); ++i) lines << ListBox2->item(i)->text();
    // Every line, including the last, ends in CR LF. For example, "Name" and "Age" give
    // "Name\r\nAge\r\n". An empty list gives an empty string, not a lone line break.
    return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TDataExporterFrm::SetSelectedFields(const QString& lines) {
    // Lines split on LF and a trailing CR is dropped, so text with LF or CR LF endings both work.
    // Blank lines are skipped.
    for (QString line : lines.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // Only the first available item with that label moves. A name given twice moves a second
        // item only if another field shows the same label. Names not found in the available list
        // are ignored.
        for (int i = 0; i < ListBox1->count(); ++i) {
            if (ListBox1->item(i)->text().compare(line, Qt::CaseInsensitive) == 0) {
                // AddClick() goes through moveItem(), which needs the item to be both current and
                // selected, so both are set before the call.
                ListBox1->setCurrentRow(i);
                ListBox1->item(i)->setSelected(true);
                AddClick();
                break;
            }
        }
    }
}

// ---- pages ----------------------------------------------------------------------------------

void TDataExporterFrm::showPage(int index) {
    ShowWizardPage(PageControl1, index, PriBtn1, NxtBtn1, QStringLiteral("确定(&N)"));
}

void TDataExporterFrm::NextClick() {
    const int page = PageControl1->currentIndex();
    // Before the last page this only turns the page. On the last page it calls accept(), which
    // reaches done(Accepted) and so confirm().
    if (page + 1 < PageControl1->count()) {
        showPage(page + 1);
    } else {
        accept();
    }
}

void TDataExporterFrm::PriorClick() {
    const int page = PageControl1->currentIndex();
    if (page > 0) showPage(page - 1);
}

void TDataExporterFrm::done(int result) {
    // Only acceptance is checked. If confirm() throws, ok stays false, so a failed export leaves
    // the wizard open like a refused check does.
    if (result == QDialog::Accepted) {
        bool ok = false;
        RunGuarded([&] { ok = confirm(); });
        // Returning without calling TaFrm::done keeps the dialog shown and exec() running.
        if (!ok) return;
    }
    TaFrm::done(result);
}

// ---- format and file ------------------------------------------------------------------------

void TDataExporterFrm::formatChosen(int index) {
    // The filter and extension are kept for BrowseClick(), even when the file name box is empty.
    const TExportFormatInfo info = ExportFormatInfo(TExportFormat(index));
    filter_ = info.filter;
    extension_ = info.extension;
    QString name = edtFileName1->text();
    // A blank name is left as it is; there is nothing to give an ending to.
    if (name.trimmed().isEmpty()) return;
    const QFileInfo fi(name);
    // QFileInfo::suffix() is the part after the last dot of the file name only. For "out/data.txt"
    // with a csv format, "txt" plus its dot are chopped and ".csv" is added, giving
    // "out/data.csv". For "a.b/data" the suffix is empty, so the result is "a.b/data.csv".
    const QString suffix = fi.suffix();
    // Only the name's own ending is replaced, never a dot in a folder's name.
    if (!suffix.isEmpty()) name.chop(suffix.size() + 1);
    edtFileName1->setText(name + u'.' + extension_);
}

void TDataExporterFrm::BrowseClick() {
    QString name = messageUi().saveFileName(QStringLiteral("导出到"), edtFileName1->text(),
                                            FileDialogFilter(filter_));
    // An empty result means the dialog was cancelled, and the typed name stays.
    if (name.isEmpty()) return;
    // The extension is added only when the chosen name has none, so a name the user typed with its
    // own ending is kept.
    if (!extension_.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += u'.' + extension_;
    edtFileName1->setText(name);
}

bool TDataExporterFrm::confirm() {
    // The checks run in order (columns, format, path, overwrite), and the first failure shows its
    // message and stops. Only the path check moves focus.
    if (ListBox2->count() == 0) {
        messageUi().message(IMessageUi::Kind::Plain, windowTitle(),
                            QStringLiteral("没有选择任何要导出的列,请返回上一步并选择."), IMessageUi::Ok);
        return false;
    }
    const int format = formats_->checkedId();
    if (format < 0) {
        messageUi().message(IMessageUi::Kind::Plain, windowTitle(),
                            QStringLiteral("必须指定要导出的格式."), IMessageUi::Ok);
        return false;
    }
    const QString path = edtFileName1->text();
    if (path.trimmed().isEmpty()) {
        messageUi().message(IMessageUi::Kind::Plain, windowTitle(),
                            QStringLiteral("必须指定要导出的文件位置."), IMessageUi::Ok);
        edtFileName1->setFocus();
        return false;
    }
    // A folder's name is refused by the writer; there is no file to ask about replacing.
    const QFileInfo target(path);
    if (target.exists() && !target.isDir()) {
        const int answer = messageUi().message(
            IMessageUi::Kind::Warning, QStringLiteral("警告"),
            QStringLiteral("\r\n该文件已经存在,是否继续执行并覆盖文件?"), IMessageUi::Yes | IMessageUi::No);
        if (answer != IMessageUi::Yes) return false;
    }

    // Fields are passed in the chosen list's order, each as its data set index (from kFieldRole)
    // together with its label.
    TExportOptions o;
    o.format = TExportFormat(format);
    o.encoding = rbGbk1->isChecked() ? TExportEncoding::Gbk : TExportEncoding::Utf8;
    for (int i = 0; i < ListBox2->count(); ++i)
        o.fields.append({ListBox2->item(i)->data(kFieldRole).toInt(), ListBox2->item(i)->text()});

    // Stays -1 unless ExportDataSet returns a count.
    int rows = -1;
    {
        // The inner scope closes the progress window before the result message appears. The
        // progress callback returns whatever Step() returns, which is how ExportDataSet learns of
        // a cancel.
        TProgressWindow progress(this, QStringLiteral("正在导出数据..."));
        rows = ExportDataSet(*ds_, path, o, [&progress](qint64 done, qint64 total) {
            return progress.Step(done, total);
        });
    }
    if (rows < 0) return false; // cancelled: nothing written, the wizard stays for another try

    const int answer = messageUi().message(
        IMessageUi::Kind::Confirmation, QStringLiteral("确认"),
        QStringLiteral("\r\n数据导出成功,共 %1条记录,是否现在就打开?    ").arg(rows),
        IMessageUi::Ok | IMessageUi::Cancel);
    // The absolute path is opened through the desktop service only after the user confirms; the
    // export has already succeeded either way.
    if (answer == IMessageUi::Ok) desktop().openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}
