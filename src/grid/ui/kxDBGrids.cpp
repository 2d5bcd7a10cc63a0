/*
 * TkxDBGrid shows a MemDataSet, reached through a TDataSource, in a read-only, row-selecting table
 * whose columns live in TkxGridModel. Two flags keep feedback loops apart. syncing_ stops the
 * view's current row and the data set's cursor from echoing each other. applying_ stops header
 * signals from writing back while applyColumnsToView pushes the model's column order, visibility
 * and widths onto the header. The model's column list is what counts: header drags, layouts and
 * the column dialog change the model first and then reapply it. The column, layout and export
 * commands check a right before acting.
 */
#include "grid/ui/kxDBGrids.h"

#include "admin/Operator.h"
#include "data/Errors.h"
#include "data/kxDesktop.h"
#include "data/kxUi.h"
#include "data/RecordSet.h"
#include "forms/Guard.h"
#include "forms/Progress.h"
#include "forms/kxCtrls.h"
#include "grid/kxGridExport.h"
#include "grid/kxGridLayout.h"
#include "grid/ui/DataExporter.h"
#include "grid/ui/FltrDlg.h"
#include "grid/ui/kxGridHeader.h"
#include "grid/ui/Sort.h"
#include "grid/ui/xVisible.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryFile>
#include <QUrl>

// Forwards the right number to CheckCurrentRight; the commands below pass stop as true.
bool GridCheckRight(int number, bool stop) { return CheckCurrentRight(number, stop); }

TkxDBGrid::TkxDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TkxGridModel(this)), ownSource_(new TDataSource(this)),
      source_(nullptr), popupKx_(new TkxPopupMenu(this)), popup_(popupKx_) {
    setHorizontalHeader(new TkxHeaderView(this));
    setModel(model_);

    const int textH = fontMetrics().height();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows and header follow the font. A 14-pixel font height gives 16-pixel rows and a 20-pixel
    // header; a 17-pixel one gives 19 and 23.
    verticalHeader()->setDefaultSectionSize(std::max(16, textH + 2));
    verticalHeader()->hide();
    horizontalHeader()->setFixedHeight(std::max(20, textH + 6));
    // Sections may be dragged, but onSectionMoved turns every drag into a move in the model, so
    // the header order and the model order stay equal.
    horizontalHeader()->setSectionsMovable(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setFrameShape(QFrame::StyledPanel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setTracking(true);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { TitleBtnClick(logical); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                // Only user resizes are recorded, because applyColumnsToView sets applying_. A
                // zero size is not stored, so a hidden section keeps its remembered width.
                if (applying_ || logical < 0 || logical >= model_->count()) return;
                TkxColumn* c = model_->column(logical);
                if (c->visible && size > 0) c->width = size;
            });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TkxDBGrid::onSectionMoved);
    // After the model resets its rows, the current row is placed again on the data set's record.
    connect(model_, &TkxGridModel::rowsReset, this, &TkxDBGrid::syncFromDataSet);

    auto makeAction = [this](const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        connect(a, &QAction::triggered, this, Guarded(std::move(run)));
        return a;
    };
    actExport_ = makeAction(QStringLiteral("导出"), [this] { ExportClick(); });
    actExcel_ = makeAction(QStringLiteral("导出到Excel文档"), [this] { SaveToExcelClick(); });
    actHtml_ = makeAction(QStringLiteral("导出到Html网页文件"), [this] { SaveToHtmlClick(); });
    actColumns_ = makeAction(QStringLiteral("列选择"), [this] { PickColumnsClick(); });
    actSaveLayout_ = makeAction(QStringLiteral("保存表格样式"), [this] { SaveLayoutClick(); });
    actSort_ = makeAction(QStringLiteral("排序"), [this] { SortClick(); });

    AddMenuItem(popupKx_, QStringLiteral("排序"), false, [this] { SortClick(); });
    popupKx_->addSeparator();
    AddMenuItem(popupKx_, QStringLiteral("列选择"), false, [this] { PickColumnsClick(); });
    AddMenuItem(popupKx_, QStringLiteral("保存表格样式"), false, [this] { SaveLayoutClick(); });
    popupKx_->addSeparator();
    AddMenuItem(popupKx_, QStringLiteral("导出到Excel文档"), false, [this] { SaveToExcelClick(); });
    AddMenuItem(popupKx_, QStringLiteral("导出到Html网页文件"), false, [this] { SaveToHtmlClick(); });

    // Binding the own source here also runs onDataSetChanged, so the model and the column view
    // start out consistent.
    SetDataSource(ownSource_);
}

TkxDBGrid::~TkxDBGrid() {
    disconnect(sourceConn_);
    disconnect(dsCurrentConn_);
}

// ---- binding ------------------------------------------------------------------------------

void TkxDBGrid::SetDataSource(TDataSource* source) {
    // The old source's signal is cut first, so only the current source can trigger
    // onDataSetChanged. A null source leaves the grid with no data set.
    disconnect(sourceConn_);
    source_ = source;
    if (source_)
        sourceConn_ = connect(source_, &TDataSource::dataSetChanged, this, &TkxDBGrid::onDataSetChanged);
    onDataSetChanged();
}

MemDataSet* TkxDBGrid::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

void TkxDBGrid::SetDataSet(MemDataSet* ds) {
    // A grid whose source is null falls back to its own, so SetDataSet always has a source to put
    // the set in.
    if (!source_) SetDataSource(ownSource_);
    source_->SetDataSet(ds);
}

void TkxDBGrid::Bind(TRecordSet& recordSet) {
    SetDataSet(recordSet.DataSet());
}

void TkxDBGrid::onDataSetChanged() {
    // The cursor connection belongs to the data set, not the source, so it moves to the new set;
    // none is kept when the set is null.
    disconnect(dsCurrentConn_);
    MemDataSet* ds = DataSet();
    if (ds) dsCurrentConn_ = connect(ds, &MemDataSet::currentChanged, this, &TkxDBGrid::syncFromDataSet);
    model_->setDataSet(ds);
    applyColumnsToView();
}

// The data set's cursor moved: follow it with the view's current row.
void TkxDBGrid::syncFromDataSet() {
    if (syncing_ || !selectionModel()) return;
    MemDataSet* ds = DataSet();
    // recNo counts from 1 while model rows count from 0, so record 3 is row 2. A closed set, or a
    // record past the model's rows, leaves the view alone.
    const int row = (ds && ds->active()) ? ds->recNo() - 1 : -1;
    if (row < 0 || row >= model_->rowCount()) return;
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    // A hidden or missing current column would give an index the view cannot show, so the first
    // visible column is used instead; with no visible column nothing moves.
    if (col < 0 || isColumnHidden(col)) {
        col = -1;
        for (int i = 0; i < model_->count() && col < 0; ++i)
            if (!isColumnHidden(i)) col = i;
    }
    if (col < 0) return;
    const QModelIndex idx = model_->index(row, col);
    if (idx == currentIndex()) return;
    // syncing_ makes the currentChanged override below skip writing the row back to the data set.
    syncing_ = true;
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_ = false;
    scrollTo(idx);
}

// The view's current row moved (mouse, keys): move the data set's cursor with it.
void TkxDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
    MemDataSet* ds = DataSet();
    // When the row and the record number already agree, nothing is written.
    if (!ds || !ds->active() || current.row() + 1 == ds->recNo()) return;
    syncing_ = true;
    try {
        ds->setRecNo(current.row() + 1);
    } catch (...) {
        // The flag is reset before rethrowing; if it stayed set, syncing would stop in both
        // directions for good.
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

// ---- columns ------------------------------------------------------------------------------

int TkxDBGrid::defaultWidth(const TField* f) const {
    // Display widths count characters; a field without one gets a modest column.
    const QFontMetrics fm = fontMetrics();
    // Example: display width 12 and a 7-pixel '0' give 12 × 7 + 8 = 92 pixels. Width 0 counts as
    // 10 characters (78 pixels), and anything over 30 counts as 30 (218 pixels).
    const int chars = f->displayWidth() > 0 ? std::min(f->displayWidth(), 30) : 10;
    const int width = chars * fm.horizontalAdvance(u'0') + 8;
    if (f->kind() != FieldKind::DateTime) return width;
    // A date shows whole whatever the display width says: "yyyy-mm-dd" in the widest digit of
    // the grid's font, plus the text margins the item view keeps on either side and the grid
    // line.
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest)) widest = QChar(d);
    const QString sample =
        QString(4, widest) + u'-' + QString(2, widest) + u'-' + QString(2, widest);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return std::max(width, fm.horizontalAdvance(sample) + 2 * margin + 1);
}

void TkxDBGrid::applyColumnsToView() {
    applying_ = true;
    QHeaderView* h = horizontalHeader();
    for (int i = 0; i < model_->count(); ++i) {
        // Every column must have its visual index equal to its logical index. Sections the header
        // moved are put back with its signals blocked, so onSectionMoved does not react.
        if (h->visualIndex(i) != i) {
            QSignalBlocker block(h);
            h->moveSection(h->visualIndex(i), i);
        }
    }
    for (int i = 0; i < model_->count(); ++i) {
        const TkxColumn* c = model_->column(i);
        setColumnHidden(i, !c->visible);
        // Hidden columns keep their stored width, ready for when they are shown again.
        if (c->visible) setColumnWidth(i, c->width);
    }
    applying_ = false;
    viewport()->update();
    h->viewport()->update();
}

void TkxDBGrid::onSectionMoved(int, int oldVisual, int newVisual) {
    if (applying_) return;
    // The header moved a section by dragging; make the move in the column list instead so
    // that logical and visual order stay the same.
    {
        QSignalBlocker block(horizontalHeader());
        // Example: dragging visual 4 to 1 first puts the header back as it was, then moves model
        // column 4 to 1 and reapplies all columns.
        horizontalHeader()->moveSection(newVisual, oldVisual);
    }
    MoveColumn(oldVisual, newVisual);
}

int TkxDBGrid::ColumnOfField(const QString& fieldName) const {
    for (int i = 0; i < model_->count(); ++i)
        if (model_->column(i)->fieldName == fieldName) return i;
    return -1;
}

void TkxDBGrid::SetColumnVisible(int i, bool visible) {
    if (i < 0 || i >= model_->count()) return;
    model_->column(i)->visible = visible;
    applyColumnsToView();
}

void TkxDBGrid::SetColumnWidth(int i, int width) {
    if (i < 0 || i >= model_->count()) return;
    // Negative widths are stored as 0.
    model_->column(i)->width = std::max(0, width);
    applyColumnsToView();
}

void TkxDBGrid::MoveColumn(int from, int to) {
    // from and to are model positions. When they come from onSectionMoved they are header visual
    // positions, which equal model positions by the rule kept in applyColumnsToView.
    model_->moveColumn(from, to);
    applyColumnsToView();
}

int TkxDBGrid::SelectedIndex() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TkxDBGrid::SetSelectedIndex(int column) {
    if (column < 0 || column >= model_->count()) return;
    // Keeps the current row, or row 0 when none is current. An empty model (row 0 against 0 rows)
    // stops here.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (row >= model_->rowCount()) return;
    const QModelIndex idx = model_->index(row, column);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx);
}

void TkxDBGrid::RebuildColumns() {
    // The columns are rebuilt from scratch, one per visible field in field order at its default
    // width. Any earlier order, hiding and widths are lost until a layout is applied.
    model_->clearColumns();
    if (MemDataSet* ds = DataSet()) {
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const TField* f = ds->field(i);
            if (!f->visible()) continue;
            TkxColumn c;
            c.fieldName = f->fieldName();
            c.caption = f->displayLabel();
            c.width = defaultWidth(f);
            c.visible = true;
            c.titleButton = true; // every field of the data set is a stored one
            model_->addColumn(c);
        }
    }
    applyColumnsToView();
    syncFromDataSet();
}

// ---- layouts ------------------------------------------------------------------------------

void TkxDBGrid::SetLayoutId(int id) {
    // The id is also the key SaveLayoutClick saves under, when it is positive.
    layoutId_ = id;
    LoadLayout(id);
}

void TkxDBGrid::LoadLayout(int key) { ApplyLayout(LoadLayoutText(key)); }

void TkxDBGrid::ApplyLayout(const QString& text) {
    // The layout starts from the data set's fields, so an empty text leaves the default columns.
    RebuildColumns();
    if (text.isEmpty()) return;
    QList<LayoutColumn> cols;
    for (int i = 0; i < model_->count(); ++i) {
        const TkxColumn* c = model_->column(i);
        // Each entry's id is the column's position before the text is applied; byId below maps the
        // id back to that column.
        cols.append({c->fieldName, c->visible, c->width, i});
    }
    // An unreadable value stops the rest; what came before it is kept.
    ApplyLayoutText(cols, text);
    // The pointers are taken before any move, so the ids still lead to the right columns while
    // they are reordered.
    QList<TkxColumn*> byId;
    for (int i = 0; i < model_->count(); ++i)
        byId.append(model_->column(i));
    for (const LayoutColumn& l : cols) {
        byId[l.id]->visible = l.visible;
        byId[l.id]->width = l.width;
    }
    // Each listed column is moved into place in turn. Example: entries with ids 2, 0, 1 move
    // column 2 to the front, after which columns 0 and 1 already sit at positions 1 and 2.
    for (int pos = 0; pos < cols.size(); ++pos) {
        const int from = model_->indexOf(byId[cols[pos].id]);
        if (from != pos) model_->moveColumn(from, pos);
    }
    applyColumnsToView();
    syncFromDataSet();
}

QString TkxDBGrid::GetLayoutText() const {
    QList<LayoutColumn> cols;
    for (int i = 0; i < model_->count(); ++i) {
        const TkxColumn* c = model_->column(i);
        cols.append({c->fieldName, c->visible, c->width, i});
    }
    return BuildLayoutText(cols);
}

bool TkxDBGrid::SaveLayout(int key) { return SaveLayoutText(key, GetLayoutText()); }

// ---- title sorting ------------------------------------------------------------------------

void TkxDBGrid::TitleBtnClick(int column) {
    // The signal goes out for every header click, before the checks, even for columns that cannot
    // sort and when no data set is open.
    emit titleBtnClicked(column);
    if (column < 0 || column >= model_->count() || !model_->column(column)->titleButton) return;
    MemDataSet* ds = DataSet();
    if (!ds || !ds->active()) return;
    // The clicked column's marker advances, and the sort is rebuilt from every column that carries
    // a marker.
    model_->cycleMarker(column);
    ApplyTitleSort();
}

QString TkxDBGrid::TitleSortString() const {
    QList<SortMark> marks;
    for (const TkxColumn* c : model_->markedColumns())
        marks.append({c->fieldName, c->marker == TSortMarker::Descending});
    return BuildTitleSortString(marks);
}

void TkxDBGrid::ApplyTitleSort() {
    if (MemDataSet* ds = DataSet()) ds->setSort(TitleSortString());
}

bool TkxDBGrid::CheckDataReady() {
    // The checks run in order and stop at the first failure, each with its own message; callers
    // end their command on false.
    if (!source_) {
        ShowInfo(QStringLiteral("系统错误: 没有为DBGrid指定DataSource对象,请与作者联系!"));
        return false;
    }
    if (!source_->DataSet()) {
        ShowInfo(QStringLiteral("系统错误: 没有为DBGrid.DataSource指定DataSet对象,请与作者联系!"));
        return false;
    }
    if (!source_->DataSet()->active()) {
        ShowInfo(QStringLiteral("系统提示: 请先打开数据再操作!"));
        return false;
    }
    return true;
}

// ---- commands -----------------------------------------------------------------------------

void TkxDBGrid::SortClick() {
    if (!CheckDataReady()) return;
    MemDataSet* ds = DataSet();
    TSortFrm dlg(this);
    // All fields are offered, hidden ones too, and the dialog opens with the set's current sort.
    // Cancelling leaves the sort as it was.
    dlg.LoadFields(ds, true);
    dlg.SetSortString(ds->sort());
    if (dlg.exec() == QDialog::Accepted) ds->setSort(dlg.SortString());
}

void TkxDBGrid::FilterClick() {
    if (!CheckDataReady()) return;
    TFltrDlgFrm::FilterDataSet(DataSet(), this);
}

void TkxDBGrid::PickColumnsClick() {
    GridCheckRight(RightGridColumns, true);
    RColItems items;
    for (int i = 0; i < model_->count(); ++i)
        items.append({i, model_->column(i)->caption, model_->column(i)->visible});
    TxVisibleFrm dlg(this);
    dlg.LoadItems(items);
    if (dlg.exec() != QDialog::Accepted) return;
    // Each item carries its column's position as Index, so the answer is mapped back by position;
    // indexes out of range are skipped.
    for (const RColItem& it : items)
        if (it.Index >= 0 && it.Index < model_->count()) model_->column(it.Index)->visible = it.Visible;
    applyColumnsToView();
}

void TkxDBGrid::SaveLayoutClick() {
    GridCheckRight(RightGridSaveLayout, true);
    // Saved under the layout id when one is set, otherwise under tag_.
    SaveLayout(layoutId_ > 0 ? layoutId_ : tag_);
    ShowInfo(QStringLiteral("列样式保存成功."));
}

void TkxDBGrid::SaveToExcelClick() {
    GridCheckRight(RightGridExport, true);
    ExportToExcel();
}

void TkxDBGrid::SaveToHtmlClick() {
    GridCheckRight(RightGridExport, true);
    ExportToHtml();
}

void TkxDBGrid::ExportClick() {
    GridCheckRight(RightGridExport, true);
    MemDataSet* ds = DataSet();
    if (ds && ds->active()) TDataExporterFrm::Execute(this, ds);
}

QList<ExportColumn> TkxDBGrid::visibleExportColumns() const {
    QList<ExportColumn> cols;
    MemDataSet* ds = DataSet();
    for (int i = 0; i < model_->count(); ++i) {
        const TkxColumn* c = model_->column(i);
        if (!c->visible) continue;
        // A column whose field is not found in the set is exported with field index -1.
        const TField* f = ds ? ds->findField(c->fieldName) : nullptr;
        cols.append({c->caption, f ? f->index() : -1});
    }
    return cols;
}

void TkxDBGrid::ExportToExcel() {
    // An empty ExportFolder means the system temp folder.
    const QString folder = ExportFolder.isEmpty() ? QDir::tempPath() : ExportFolder;
    QString path;
    {
        // QTemporaryFile is used only to reserve a unique name. The XXXXXX is replaced by
        // generated characters, autoRemove off keeps the file, and leaving the block closes it
        // before the writer opens the path.
        QTemporaryFile name(QDir(folder).filePath(QStringLiteral("导出-XXXXXX.xlsx")));
        name.setAutoRemove(false);
        if (!name.open()) throw AppError(QStringLiteral("无法在 %1 创建文件.").arg(folder));
        path = name.fileName();
    }
    bool written = false;
    {
        // The progress window is scoped so that it closes before the file is opened or removed.
        // The callback's return value is how a cancel reaches the writer.
        TProgressWindow progress(this, QStringLiteral("正在导出到 Excel..."));
        written = WriteXlsxSheet(path, visibleExportColumns(), DataSet(),
                                 [&progress](qint64 done, qint64 total) { return progress.Step(done, total); });
    }
    if (!written) {
        QFile::remove(path); // the reserved name stays empty when cancelled
        return;
    }
    // The file is opened with the desktop's handler for .xlsx files, and a failure is reported as
    // Excel not being installed.
    if (!desktop().openUrl(QUrl::fromLocalFile(path)))
        messageUi().message(IMessageUi::Kind::Error, QStringLiteral("错误"),
                            QStringLiteral("Excel 没有正确安装!"), IMessageUi::Ok);
}

void TkxDBGrid::ExportToHtml() {
    QString path = messageUi().saveFileName(QString(), QString(),
                                            QStringLiteral("网页文件(*.htm *.html)"));
    if (path.isEmpty()) return;
    // A name without a suffix gets .html: report becomes report.html, while report.htm is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".html");
    bool written = false;
    {
        TProgressWindow progress(this, QStringLiteral("正在导出网页..."));
        written = WriteHtmlTable(path, visibleExportColumns(), DataSet(),
                                 [&progress](qint64 done, qint64 total) { return progress.Step(done, total); });
    }
    // Nothing is asked when the write failed or was cancelled.
    if (!written) return;
    const int answer = messageUi().message(IMessageUi::Kind::Confirmation, QStringLiteral("确认"),
                                           QStringLiteral("\r\n导出成功,是否现在就打开?    "),
                                           IMessageUi::Ok | IMessageUi::Cancel);
    if (answer == IMessageUi::Ok) desktop().openUrl(QUrl::fromLocalFile(path));
}

// ---- keys and menu ------------------------------------------------------------------------

void TkxDBGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    MemDataSet* ds = DataSet();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int cur = SelectedIndex();
        const int step = key == Qt::Key_Left ? -1 : 1;
        // Hidden columns are skipped. Example: with column 1 hidden, Right from column 0 lands on
        // column 2. With no current column (cur -1), nothing moves.
        for (int i = cur + step; cur >= 0 && i >= 0 && i < model_->count(); i += step) {
            if (model_->column(i)->visible) {
                SetSelectedIndex(i);
                break;
            }
        }
        event->accept();
        break;
    }
    case Qt::Key_Up:
        // Up and Down move the data set's cursor, not the view; the view follows through the
        // currentChanged connection.
        if (ds && ds->active()) ds->prior();
        scrollToCurrent();
        event->accept();
        break;
    case Qt::Key_Down:
        // Moves only; the last row never grows a new one.
        if (ds && ds->active()) ds->next();
        scrollToCurrent();
        event->accept();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // By the rows the viewport shows whole, stopping at the first or last row.
        if (ds && ds->active() && !ds->isEmpty()) {
            const int rowH = std::max(1, verticalHeader()->defaultSectionSize());
            // Example: a 300-pixel viewport with 18-pixel rows pages by 16 records.
            const int page = std::max(1, viewport()->height() / rowH);
            ds->setRecNo(ds->recNo() + (key == Qt::Key_PageDown ? page : -page));
        }
        scrollToCurrent();
        event->accept();
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // As in Qt's item views: with Ctrl the first or last row, else the first or last
        // visible column of the current row.
        if (event->modifiers() & Qt::ControlModifier) {
            if (ds && ds->active()) {
                if (key == Qt::Key_Home)
                    ds->first();
                else
                    ds->last();
            }
        } else if (SelectedIndex() >= 0) {
            const int n = model_->count();
            for (int k = 0; k < n; ++k) {
                const int i = key == Qt::Key_Home ? k : n - 1 - k;
                if (model_->column(i)->visible) {
                    SetSelectedIndex(i);
                    break;
                }
            }
        }
        scrollToCurrent();
        event->accept();
        break;
    default:
        // The base view never sees the keys not handled here, so they pass on to the parent
        // widget.
        event->ignore();
        break;
    }
    // The hook hears every key, handled or not, after the grid has acted on it.
    if (OnKeyDown) OnKeyDown(key, event->modifiers());
}

// The view follows the data set's cursor only when the row changes; a key that leaves the row
// where it is (Up at the first row, Ctrl+Home there) still brings it back into view.
void TkxDBGrid::scrollToCurrent() {
    if (currentIndex().isValid()) scrollTo(currentIndex());
}

void TkxDBGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (popup_) {
        // popup_ may be a menu other than the built-in one; when none is set, no menu appears.
        popup_->popup(event->globalPos());
        event->accept();
    }
}

// ---- customer list ------------------------------------------------------------------------
