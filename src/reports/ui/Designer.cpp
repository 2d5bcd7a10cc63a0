/*
 * The report designer window around the design view: a field list to drag from, the page with its
 * rulers, a property editor, menus and a toolbar. The field catalog is built once from the
 * report's data sets and variables and shared by the view, the checker and the property editor.
 * Every change, from the view, a menu or a property, becomes a whole new document passed to Apply.
 * Apply pushes a TDesignCommand holding both documents and selections onto the undo stack; its
 * redo and undo both go through syncView, which replaces doc_ and refreshes the view and the
 * property editor. Saving writes through the report object and marks the stack clean, and a timer
 * keeps an autosave copy of unsaved work that OfferRestore can bring back.
 */
#include "reports/ui/Designer.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "reports/DesignProps.h"
#include "reports/ReportLayout.h"
#include "reports/kxRep.h"
#include "reports/ui/DesignCanvas.h"
#include "reports/ui/ExprEditor.h"
#include "reports/ui/PageSetup.h"
#include "reports/ui/Preview.h"
#include "reports/ui/PropEditor.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// The clipboard format for copied objects, filled by CopyObjects and read back by Paste.
const char* const kClipMime = "application/x-corvane-report-objects";
const QString kFileFilter = QStringLiteral("Fr3文件|*.Fr3|所有文件|*.*");
// 64 MiB. Larger files are refused on open, and a restore reads no more than this.
constexpr qint64 kMaxDesignFile = 64 * 1024 * 1024;

void warn(const QString& text) {
    messageUi().message(IMessageUi::Kind::Warning, QStringLiteral("警告"), text, IMessageUi::Ok);
}

// The field list: dragging an entry hands the page its data set and name.
class TFieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QLatin1String(kDesignFieldMime)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // Only leaves carry a name in UserRole + 1; data set headers have none, so dragging one
        // starts nothing.
        if (items.isEmpty() || !items.first()->data(0, Qt::UserRole + 1).isValid()) return nullptr;
        auto* m = new QMimeData;
        const QTreeWidgetItem* it = items.first();
        // The data set, a newline and the name, in UTF-8. Variables and system values have an
        // empty data set, so their data begins with the newline.
        m->setData(QLatin1String(kDesignFieldMime),
                   (it->data(0, Qt::UserRole).toString() + u'\n' + it->data(0, Qt::UserRole + 1).toString()).toUtf8());
        return m;
    }
};

} // namespace

// One change: the documents and selections before and after it.
class TDesignCommand : public QUndoCommand {
public:
    // Holds whole documents, not a diff, so undo restores exactly the document and selection from
    // before the change.
    TDesignCommand(TReportDesignerFrm* frm, TReportDoc before, TReportDoc after, QStringList selBefore,
                   QStringList selAfter, const QString& what)
        : QUndoCommand(what), frm_(frm), before_(std::move(before)), after_(std::move(after)),
          selBefore_(std::move(selBefore)), selAfter_(std::move(selAfter)) {}
    // QUndoStack::push calls redo at once, so this is also how every new edit first takes effect.
    void redo() override { frm_->syncView(after_, selAfter_); }
    void undo() override { frm_->syncView(before_, selBefore_); }

private:
    TReportDesignerFrm* frm_;
    TReportDoc before_, after_;
    QStringList selBefore_, selAfter_;
};

// Read once, when a window is built, so a new value affects only windows made afterwards.
int& TReportDesignerFrm::AutosaveInterval() {
    static int ms = 60 * 1000;
    return ms;
}

TReportDesignerFrm::TReportDesignerFrm(QWidget* parent, TRep* rep, const TReportDoc& doc, const QString& title)
    : TaFrm(parent), rep_(rep), doc_(doc), title_(title) {
    setObjectName(QStringLiteral("ReportDesignerFrm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    SetPosition(TFormPosition::ScreenCenter);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The window fits the primary screen's free area, leaving room around it, and is at most
        // 1400 by 940.
        resize(std::min(1400, avail.width() - 40), std::min(940, avail.height() - 60));
    } else {
        resize(1200, 800);
    }

    for (const auto& [name, ds] : rep_->DataSets()) {
        TDesignDataSet set;
        set.name = name;
        // A data set with no object is still listed, with no fields.
        if (ds)
            for (int i = 0; i < ds->fieldCount(); ++i) {
                const TField* f = ds->field(i);
                set.fields << TDesignField{f->fieldName(), f->displayLabel(), f->displayWidth()};
            }
        catalog_.dataSets << set;
    }
    catalog_.variables = rep_->VariableNames();

    undo_ = new QUndoStack(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    View1 = new TDesignView(this);
    View1->SetCatalog(catalog_);
    const TDesignCatalog catalog = catalog_;
    // The checker keeps its own copy of the catalog, so it does not reach back into the window.
    View1->SetChecker([catalog](const QString& text) { return CheckDesignText(catalog, text); });
    RulerH1 = new TDesignRuler(this, View1, Qt::Horizontal);
    RulerV1 = new TDesignRuler(this, View1, Qt::Vertical);
    Props1 = new TDesignPropsEditor(this);
    Props1->SetCatalog(catalog_);
    tvFields1 = new TFieldTree(this);
    tvFields1->setObjectName(QStringLiteral("tvFields1"));
    tvFields1->setHeaderLabel(QStringLiteral("字段"));
    tvFields1->setDragEnabled(true);
    tvFields1->setDragDropMode(QAbstractItemView::DragOnly);
    cmbZoom1 = new QComboBox(this);
    cmbZoom1->setObjectName(QStringLiteral("cmbZoom1"));
    cmbZoom1->setEditable(true);
    cmbZoom1->addItems({QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                        QStringLiteral("200%"), QStringLiteral("页宽")});
    lblStatus1 = new QLabel(this);
    lblStatus1->setObjectName(QStringLiteral("lblStatus1"));
    lblStatus1->setContentsMargins(6, 2, 6, 2);

    // Run before the splitter is added: it sets the layout's menu bar and adds the toolbar first,
    // so the toolbar sits above the page.
    buildMenus(this);

    auto* canvas = new QWidget(this);
    auto* grid = new QGridLayout(canvas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(RulerH1, 0, 1);
    grid->addWidget(RulerV1, 1, 0);
    grid->addWidget(View1, 1, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(tvFields1);
    split->addWidget(canvas);
    split->addWidget(Props1);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 760, 300});
    root->addWidget(split, 1);
    root->addWidget(lblStatus1);

    fillFields();
    connect(View1, &TDesignView::edited, this, [this](const TReportDoc& d, const QString& what, const QStringList& sel) {
        Apply(d, what, sel);
    });
    connect(View1, &TDesignView::selectionChanged, this, &TReportDesignerFrm::selectionChanged);
    connect(View1, &TDesignView::zoomChanged, this, &TReportDesignerFrm::setZoomText);
    connect(View1, &TDesignView::contextMenuWanted, this, [this](const QPoint& at) { mnuObject1->popup(at); });
    connect(View1, &TDesignView::textEditWanted, this, [this](const QString& name) { RunGuarded([&] { EditExpression(name); }); });
    connect(Props1, &TDesignPropsEditor::propertyEdited, this, &TReportDesignerFrm::propertyEdited);
    connect(cmbZoom1, &QComboBox::textActivated, this, [this](const QString& text) {
        // The page-width entry fits the paper to the view and scrolls to its top.
        if (text == QStringLiteral("页宽")) {
            View1->ZoomToWidth();
            View1->ShowPageTop();
            return;
        }
        QString t = text;
        t.remove(u'%');
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        // Example: "150%" becomes 1.5. Text that does not parse, or a value of zero or less, puts
        // the current zoom back in the box.
        if (ok && v > 0) View1->SetZoom(v / 100.0);
        else setZoomText(View1->Zoom());
    });
    // Both signals rewrite the title, so the modified mark follows undo and redo as well as
    // saving.
    connect(undo_, &QUndoStack::cleanChanged, this, &TReportDesignerFrm::updateTitle);
    connect(undo_, &QUndoStack::indexChanged, this, &TReportDesignerFrm::updateTitle);

    autosave_ = new QTimer(this);
    autosave_->setInterval(AutosaveInterval());
    connect(autosave_, &QTimer::timeout, this, &TReportDesignerFrm::AutoSave);
    autosave_->start();

    // The first showing, with nothing selected.
    syncView(doc_, {});
    setZoomText(View1->Zoom());
    updateTitle();
}

TReportDesignerFrm::~TReportDesignerFrm() {
    // The stack goes with the window's children, after this: it must not call back into a
    // window that is half gone.
    disconnect(undo_, nullptr, this, nullptr);
    undo_->clear();
}

void TReportDesignerFrm::showEvent(QShowEvent* event) {
    TaFrm::showEvent(event);
    // The fit runs only on the first showing, so later showings keep the user's zoom.
    if (shown_) return;
    shown_ = true;
    // The whole width of the paper, from its top, once the window has its size.
    QTimer::singleShot(0, this, [this] {
        View1->ZoomToWidth();
        View1->ShowPageTop();
    });
}

void TReportDesignerFrm::buildMenus(QWidget* host) {
    auto* bar = new QMenuBar(host);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    // Assumes the layout is the QVBoxLayout the constructor set up.
    static_cast<QVBoxLayout*>(layout())->setMenuBar(bar);
    auto* tools = new QToolBar(host);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setIconSize(QSize(16, 16));
    layout()->addWidget(tools);

    auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                         std::function<void()> fn) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
        menu->addAction(a);
        return a;
    };
    // Edits of the selection act where it is: on the page, not in a property's text box.
    auto pageOnly = [this](QAction* a) {
        a->setShortcutContext(Qt::WidgetShortcut);
        View1->addAction(a);
    };

    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    actSave1 = action(file, "actSave1", QStringLiteral("保存(&S)"), QKeySequence::Save, [this] { Save(); });
    actSaveAs1 = action(file, "actSaveAs1", QStringLiteral("另存为(&A)..."), {}, [this] { SaveAs(); });
    actOpen1 = action(file, "actOpen1", QStringLiteral("打开(&O)..."), QKeySequence::Open, [this] { OpenFile(); });
    file->addSeparator();
    actPageSetup1 = action(file, "actPageSetup1", QStringLiteral("页面设置(&U)..."), {}, [this] { PageSetupClick(); });
    actPreview1 = action(file, "actPreview1", QStringLiteral("预览(&V)"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PreviewClick(); });
    file->addSeparator();
    action(file, "actClose1", QStringLiteral("关闭(&C)"), {}, [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    actUndo1 = action(edit, "actUndo1", QStringLiteral("撤销(&U)"), QKeySequence::Undo, [this] { undo_->undo(); });
    actRedo1 = action(edit, "actRedo1", QStringLiteral("重做(&R)"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { undo_->redo(); });
    connect(undo_, &QUndoStack::canUndoChanged, actUndo1, &QAction::setEnabled);
    connect(undo_, &QUndoStack::canRedoChanged, actRedo1, &QAction::setEnabled);
    actUndo1->setEnabled(false);
    actRedo1->setEnabled(false);
    edit->addSeparator();
    actCut1 = action(edit, "actCut1", QStringLiteral("剪切(&T)"), QKeySequence::Cut, [this] { Cut(); });
    actCopy1 = action(edit, "actCopy1", QStringLiteral("复制(&C)"), QKeySequence::Copy, [this] { Copy(); });
    actPaste1 = action(edit, "actPaste1", QStringLiteral("粘贴(&P)"), QKeySequence::Paste, [this] { Paste(); });
    actDelete1 = action(edit, "actDelete1", QStringLiteral("删除(&D)"), QKeySequence::Delete, [this] {
        // A copy of the selection, taken before the edit starts.
        const QStringList sel = View1->Selection();
        // A single selected band deletes the band; anything else deletes the selected objects.
        if (sel.size() == 1 && FindBand(doc_, sel.first()))
            Edit(QStringLiteral("删除带区"), [&](TReportDoc& d) { DeleteBand(d, sel.first()); return QStringList(); });
        else
            Edit(QStringLiteral("删除"), [&](TReportDoc& d) { DeleteObjects(d, sel); return QStringList(); });
    });
    edit->addSeparator();
    actSelectAll1 = action(edit, "actSelectAll1", QStringLiteral("全选(&A)"), QKeySequence::SelectAll,
                           [this] { SetSelection(AllObjects(doc_)); });
    for (QAction* a : {actCut1, actCopy1, actPaste1, actDelete1, actSelectAll1}) pageOnly(a);

    mnuObject1 = bar->addMenu(QStringLiteral("对象(&O)"));
    mnuObject1->setObjectName(QStringLiteral("mnuObject1"));
    // QActionGroup is exclusive by default, so exactly one tool is checked at a time.
    auto* toolGroup = new QActionGroup(this);
    struct ToolDef { const char* name; QString text; std::optional<TReportObject::Kind> kind; };
    const ToolDef toolDefs[] = {
        {"actToolSelect1", QStringLiteral("选择"), std::nullopt},
        {"actToolText1", QStringLiteral("文本"), TReportObject::Text},
        {"actToolLine1", QStringLiteral("直线"), TReportObject::Line},
        {"actToolRect1", QStringLiteral("矩形"), TReportObject::Rect},
        {"actToolPicture1", QStringLiteral("图片"), TReportObject::Picture},
        {"actToolBarcode1", QStringLiteral("条码"), TReportObject::Barcode},
    };
    QList<QAction*> toolActions;
    for (const ToolDef& t : toolDefs) {
        QAction* a = action(mnuObject1, t.name, t.text, {}, [this, kind = t.kind] { View1->SetTool(kind); });
        a->setCheckable(true);
        toolGroup->addAction(a);
        toolActions << a;
    }
    toolActions.first()->setChecked(true);
    // Once the view has drawn an object, the check goes back to the selecting tool.
    connect(View1, &TDesignView::toolFinished, this, [toolActions] { toolActions.first()->setChecked(true); });
    mnuObject1->addSeparator();
    QMenu* align = mnuObject1->addMenu(QStringLiteral("对齐"));
    struct AlignDef { const char* name; QString text; TAlign how; };
    const AlignDef aligns[] = {
        {"actAlignLeft1", QStringLiteral("左对齐"), TAlign::Left},
        {"actAlignRight1", QStringLiteral("右对齐"), TAlign::Right},
        {"actAlignTop1", QStringLiteral("顶端对齐"), TAlign::Top},
        {"actAlignBottom1", QStringLiteral("底端对齐"), TAlign::Bottom},
        {"actAlignHCenter1", QStringLiteral("水平居中"), TAlign::HCenter},
        {"actAlignVCenter1", QStringLiteral("垂直居中"), TAlign::VCenter},
    };
    QList<QAction*> alignActions;
    for (const AlignDef& d : aligns)
        alignActions << action(align, d.name, d.text, {}, [this, how = d.how] {
            const QStringList sel = Selection();
            Edit(QStringLiteral("对齐"), [&](TReportDoc& doc) { AlignObjects(doc, sel, how); return sel; });
        });
    // Wraps an operation on the selection as an undoable edit that keeps the same names selected.
    auto selectionEdit = [this](const QString& what, void (*op)(TReportDoc&, const QStringList&)) {
        return [this, what, op] {
            const QStringList sel = Selection();
            Edit(what, [&](TReportDoc& d) { op(d, sel); return sel; });
        };
    };
    action(mnuObject1, "actSameWidth1", QStringLiteral("同宽"), {}, selectionEdit(QStringLiteral("同宽"), &SameWidth));
    action(mnuObject1, "actSameHeight1", QStringLiteral("同高"), {}, selectionEdit(QStringLiteral("同高"), &SameHeight));
    action(mnuObject1, "actSpaceH1", QStringLiteral("水平等距分布"), {}, [this] {
        const QStringList sel = Selection();
        Edit(QStringLiteral("分布"), [&](TReportDoc& d) { Distribute(d, sel, Qt::Horizontal); return sel; });
    });
    action(mnuObject1, "actSpaceV1", QStringLiteral("垂直等距分布"), {}, [this] {
        const QStringList sel = Selection();
        Edit(QStringLiteral("分布"), [&](TReportDoc& d) { Distribute(d, sel, Qt::Vertical); return sel; });
    });
    mnuObject1->addSeparator();
    action(mnuObject1, "actToFront1", QStringLiteral("置于顶层"), {}, selectionEdit(QStringLiteral("置于顶层"), &BringToFront));
    action(mnuObject1, "actToBack1", QStringLiteral("置于底层"), {}, selectionEdit(QStringLiteral("置于底层"), &SendToBack));
    mnuObject1->addSeparator();
    action(mnuObject1, "actEditText1", QStringLiteral("编辑表达式..."), {}, [this] {
        const QStringList sel = Selection();
        if (sel.size() == 1 && FindObject(doc_, sel.first())) EditExpression(sel.first());
    });
    mnuObject1->addSeparator();
    mnuObject1->addAction(actCut1);
    mnuObject1->addAction(actCopy1);
    mnuObject1->addAction(actPaste1);
    mnuObject1->addAction(actDelete1);

    QMenu* bands = bar->addMenu(QStringLiteral("带区(&B)"));
    QMenu* addBand = bands->addMenu(QStringLiteral("添加带区"));
    addBand->setObjectName(QStringLiteral("mnuAddBand1"));
    for (TBandKind kind : AllBandKinds()) {
        QAction* a = action(addBand, "", BandCaption(kind), {}, [this, kind] {
            Edit(QStringLiteral("添加带区"), [&](TReportDoc& d) {
                // A data band gets a data set: DetailData takes the second when there is more than
                // one, others the first. Other bands, or a report without data sets, get none.
                const QString ds = IsDataBand(kind) && !catalog_.dataSets.isEmpty()
                                       ? catalog_.dataSets[kind == TBandKind::DetailData && catalog_.dataSets.size() > 1 ? 1 : 0].name
                                       : QString();
                // The new band's name becomes the selection.
                return QStringList{AddBand(d, kind, ds)};
            });
        });
        a->setObjectName(QStringLiteral("actAddBand_") + BandPrefix(kind));
    }
    actDeleteBand1 = action(bands, "actDeleteBand1", QStringLiteral("删除带区"), {}, [this] {
        // The selected band, the band of the selected object, or else the first band there is.
        const QString band = targetBand();
        if (band.isEmpty()) return;
        Edit(QStringLiteral("删除带区"), [&](TReportDoc& d) { DeleteBand(d, band); return QStringList(); });
    });

    QMenu* view = bar->addMenu(QStringLiteral("视图(&V)"));
    for (const QString& z : {QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                             QStringLiteral("200%"), QStringLiteral("页宽")})
        action(view, "", QStringLiteral("缩放 ") + z, {}, [this, z] {
            // Unlike the zoom box, this fit keeps the current scroll position.
            if (z == QStringLiteral("页宽")) View1->ZoomToWidth();
            else View1->SetZoom(QString(z).remove(u'%').toDouble() / 100.0);
        });
    view->addSeparator();
    actGrid1 = action(view, "actGrid1", QStringLiteral("显示网格"), {}, [this] { View1->SetGridVisible(actGrid1->isChecked()); });
    actGrid1->setCheckable(true);
    // Checked at the start to match the view, which starts with its grid shown and snapping on.
    actGrid1->setChecked(true);
    actSnap1 = action(view, "actSnap1", QStringLiteral("对齐到网格和对象"), {}, [this] { View1->SetSnap(actSnap1->isChecked()); });
    actSnap1->setCheckable(true);
    actSnap1->setChecked(true);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    action(help, "actHelp1", QStringLiteral("帮助(&H)"), QKeySequence(Qt::Key_F1), [this] { ShowHelp(); });

    tools->addAction(actSave1);
    tools->addAction(actPreview1);
    tools->addSeparator();
    tools->addAction(actUndo1);
    tools->addAction(actRedo1);
    tools->addSeparator();
    for (QAction* a : toolActions) tools->addAction(a);
    tools->addSeparator();
    for (QAction* a : alignActions) tools->addAction(a);
    tools->addSeparator();
    tools->addWidget(new QLabel(QStringLiteral(" 缩放 "), tools));
    tools->addWidget(cmbZoom1);
}

// Each leaf stores its data set in UserRole and its name in UserRole + 1; TFieldTree::mimeData
// reads them back when it is dragged.
void TReportDesignerFrm::fillFields() {
    tvFields1->clear();
    auto leaf = [](QTreeWidgetItem* parent, const QString& text, const QString& dataset, const QString& name) {
        auto* it = new QTreeWidgetItem(parent, {text});
        it->setData(0, Qt::UserRole, dataset);
        it->setData(0, Qt::UserRole + 1, name);
        // The tooltip shows the expression that dropping the entry would give: "[name]" for a
        // value, FieldExpression for a data set field.
        it->setToolTip(0, dataset.isEmpty() ? QStringLiteral("[%1]").arg(name) : FieldExpression(dataset, name));
        return it;
    };
    for (const TDesignDataSet& ds : catalog_.dataSets) {
        auto* top = new QTreeWidgetItem(tvFields1, {ds.name});
        top->setFlags(top->flags() & ~Qt::ItemIsDragEnabled);
        for (const TDesignField& f : ds.fields)
            leaf(top, f.caption == f.name || f.caption.isEmpty() ? f.name : QStringLiteral("%1 (%2)").arg(f.caption, f.name), ds.name, f.name);
        // Only the data set named "d0" starts open.
        top->setExpanded(ds.name == QStringLiteral("d0"));
    }
    auto* u = new QTreeWidgetItem(tvFields1, {QStringLiteral("u")});
    u->setFlags(u->flags() & ~Qt::ItemIsDragEnabled);
    for (const QString& v : catalog_.variables) leaf(u, v, QString(), v);
    u->setExpanded(true);
    auto* sys = new QTreeWidgetItem(tvFields1, {QStringLiteral("系统变量")});
    sys->setFlags(sys->flags() & ~Qt::ItemIsDragEnabled);
    for (const QString& v : TDesignCatalog::SystemValues()) leaf(sys, v, QString(), v);
    sys->setExpanded(true);
}

QStringList TReportDesignerFrm::Selection() const { return View1->Selection(); }

void TReportDesignerFrm::SetSelection(const QStringList& names) { View1->SetSelection(names); }

bool TReportDesignerFrm::IsModified() const { return !undo_->isClean(); }

// Props1 takes the view's selection as it stands after SetSelection, rather than the list passed
// in.
void TReportDesignerFrm::syncView(const TReportDoc& doc, const QStringList& selection) {
    doc_ = doc;
    View1->SetDoc(doc_);
    View1->SetSelection(selection);
    Props1->SetSelection(doc_, View1->Selection());
    selectionChanged();
}

void TReportDesignerFrm::Apply(const TReportDoc& after, const QString& what, const QStringList& selection) {
    // A document equal to the current one adds no undo step, but is still shown again so the view
    // drops what it drew during the drag.
    if (after == doc_) {
        // Nothing changed (a drag that came back to where it started): show the document again.
        syncView(doc_, selection);
        return;
    }
    // The selection before is read from the view now; the one after is the edit's result.
    undo_->push(new TDesignCommand(this, doc_, after, View1->Selection(), selection, what));
}

// The change works on a copy of doc_, so a failed edit leaves the document as it was. Only
// AppError is caught; any other exception passes on to the caller.
void TReportDesignerFrm::Edit(const QString& what, const std::function<QStringList(TReportDoc&)>& change) {
    TReportDoc d = doc_;
    QStringList sel;
    try {
        sel = change(d);
    } catch (const AppError& e) {
        warn(e.message());
        // Puts the property editor back to the current document, so a value it refused does not
        // stay shown.
        Props1->SetSelection(doc_, View1->Selection());
        return;
    }
    Apply(d, what, sel);
}

void TReportDesignerFrm::selectionChanged() {
    const QStringList sel = View1->Selection();
    Props1->SetSelection(doc_, sel);
    QString status;
    if (sel.size() == 1) {
        if (const TReportObject* o = FindObject(doc_, sel.first())) {
            const QRect r = ObjectRect(*o);
            // Scene units are tenths of a millimetre; for example, x = 125 shows as 12.5.
            status = QStringLiteral("%1   左 %2  上 %3  宽 %4  高 %5 (毫米)")
                         .arg(o->name)
                         .arg(r.x() / 10.0, 0, 'f', 1)
                         .arg(r.y() / 10.0, 0, 'f', 1)
                         .arg(r.width() / 10.0, 0, 'f', 1)
                         .arg(r.height() / 10.0, 0, 'f', 1);
            if (QString p = View1->ProblemOf(o->name); !p.isEmpty()) status += QStringLiteral("   表达式错误: ") + p;
        } else if (const TReportBand* b = FindBand(doc_, sel.first())) {
            status = QStringLiteral("%1: %2   高 %3 (毫米)").arg(BandCaption(b->kind), b->name).arg(b->height / 10.0, 0, 'f', 1);
        }
    } else if (sel.size() > 1) {
        status = QStringLiteral("选中 %1 个对象").arg(sel.size());
    }
    lblStatus1->setText(status);
}

void TReportDesignerFrm::propertyEdited(const QString& key, const QVariant& value) {
    const QStringList sel = View1->Selection();
    Edit(QStringLiteral("修改属性"), [&](TReportDoc& d) {
        SetDesignProp(d, sel, key, value);
        // A renamed object or band stays chosen under its new name.
        if (key == QStringLiteral("name") && sel.size() == 1) return QStringList{value.toString()};
        return sel;
    });
}

void TReportDesignerFrm::updateTitle() {
    QString t = QStringLiteral("报表设计 - %1").arg(title_.isEmpty() ? QStringLiteral("报表 %1").arg(rep_->Tag()) : title_);
    if (doc_.readOnly) t += QStringLiteral(" (只读: 由较新版本的程序保存)");
    // "[*]" is where Qt shows the modified mark that setWindowModified turns on and off.
    setWindowTitle(t + QStringLiteral("[*]"));
    setWindowModified(IsModified());
}

void TReportDesignerFrm::setZoomText(double zoom) {
    // Example: a zoom of 1.25 shows as "125%".
    cmbZoom1->setEditText(QStringLiteral("%1%").arg(qRound(zoom * 100)));
}

QString TReportDesignerFrm::targetBand() const {
    const QStringList sel = View1->Selection();
    if (!sel.isEmpty()) {
        // A selected band first, then the band of the first selected object.
        if (FindBand(doc_, sel.first())) return sel.first();
        if (QString b = BandOf(doc_, sel.first()); !b.isEmpty()) return b;
    }
    // With nothing usable selected, the first band of the first page that has any; empty when no
    // page has a band.
    for (const TReportPage& p : doc_.pages)
        if (!p.bands.empty()) return p.bands.front().name;
    return {};
}

bool TReportDesignerFrm::Save() {
    QByteArray bytes;
    try {
        bytes = SaveReport(doc_);
        rep_->WriteDesign(rep_->Tag(), bytes);
    } catch (const AppError& e) {
        warn(QStringLiteral("报表设计没有保存:\r\n") + e.message());
        return false;
    }
    // Marking the stack clean clears the modified mark through cleanChanged; the autosave copy is
    // then out of date and is removed.
    undo_->setClean();
    removeAutosave();
    lblStatus1->setText(QStringLiteral("已保存 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    return true;
}

// Writes only the file: the stored design and the undo stack's clean state are left as they are.
void TReportDesignerFrm::SaveAs() {
    QString path = messageUi().saveFileName(QStringLiteral("另存为"), QString(), FileDialogFilter(kFileFilter));
    if (path.isEmpty()) return;
    // A name typed without a suffix gets ".fr3".
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".fr3");
    QByteArray bytes;
    try {
        bytes = SaveReport(doc_);
    } catch (const AppError& e) {
        warn(QStringLiteral("报表设计没有保存:\r\n") + e.message());
        return;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        warn(QStringLiteral("无法写入文件 %1:\r\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    lblStatus1->setText(QStringLiteral("已另存为 %1").arg(QDir::toNativeSeparators(path)));
}

void TReportDesignerFrm::OpenFile() {
    const QString path = messageUi().openFileName(QStringLiteral("打开"), QString(), FileDialogFilter(kFileFilter));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("无法打开文件 %1:\r\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    // The size is checked before anything is read, so an oversized file is never loaded into
    // memory.
    if (file.size() > kMaxDesignFile) {
        warn(QStringLiteral("文件 %1 太大, 不是报表设计.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    TReportDoc loaded;
    try {
        loaded = LoadReport(file.readAll());
    } catch (const AppError& e) {
        warn(QStringLiteral("文件 %1 不是可以打开的报表设计:\r\n%2").arg(QDir::toNativeSeparators(path), e.message()));
        return;
    }
    // The design keeps the id it was opened under: a plain save replaces the stored design.
    Apply(loaded, QStringLiteral("打开文件"), {});
}

void TReportDesignerFrm::PreviewClick() {
    TReportData data = rep_->LayoutData();
    data.errorsAsText = true;
    // Previews doc_ as it stands, unsaved changes included.
    ShowReportPreview(doc_, data, title_);
}

void TReportDesignerFrm::PageSetupClick() {
    // The dialog edits the first page only.
    TPageSetupFrm dlg(this, doc_.pages.front());
    if (dlg.exec() != QDialog::Accepted) return;
    const TReportPage page = dlg.Page();
    Edit(QStringLiteral("页面设置"), [&](TReportDoc& d) {
        // The bands are moved out and put back, so only the page's own settings change and every
        // band and object stays.
        std::vector<TReportBand> bands = std::move(d.pages.front().bands);
        d.pages.front() = page;
        d.pages.front().bands = std::move(bands);
        return View1->Selection();
    });
}

void TReportDesignerFrm::Copy() {
    QStringList objects;
    // Bands in the selection are left out; only objects are copied.
    for (const QString& n : View1->Selection())
        if (FindObject(doc_, n)) objects << n;
    // With no objects selected the clipboard is not touched.
    if (objects.isEmpty()) return;
    auto* m = new QMimeData;
    m->setData(QLatin1String(kClipMime), CopyObjects(doc_, objects));
    QApplication::clipboard()->setMimeData(m);
}

void TReportDesignerFrm::Cut() {
    // Copied first, so the clipboard holds the objects before they are deleted.
    Copy();
    QStringList objects;
    for (const QString& n : View1->Selection())
        if (FindObject(doc_, n)) objects << n;
    if (objects.isEmpty()) return;
    Edit(QStringLiteral("剪切"), [&](TReportDoc& d) { DeleteObjects(d, objects); return QStringList(); });
}

void TReportDesignerFrm::Paste() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    if (!m || !m->hasFormat(QLatin1String(kClipMime))) return;
    const QByteArray bytes = m->data(QLatin1String(kClipMime));
    const QString band = targetBand();
    if (band.isEmpty()) {
        warn(QStringLiteral("请先添加一个带区, 再粘贴."));
        return;
    }
    Edit(QStringLiteral("粘贴"), [&](TReportDoc& d) {
        // Pasted beside the originals when they are in this design, so both can be seen.
        const TReportDoc clip = LoadReport(bytes);
        bool here = false;
        for (const QString& n : AllObjects(clip)) here = here || FindObject(d, n);
        // When any copied name is already in the design, the copies land 50 units (5 mm) right and
        // down; the pasted names become the selection.
        return PasteObjects(d, band, bytes, here ? 50 : 0, here ? 50 : 0);
    });
}

void TReportDesignerFrm::EditExpression(const QString& name) {
    const TReportObject* o = FindObject(doc_, name);
    if (!o) return;
    QString text, key;
    // A text edits its "text" property and a barcode its "data"; other kinds have no expression to
    // edit.
    if (const auto* t = std::get_if<TReportText>(&o->data)) {
        text = t->text;
        key = QStringLiteral("text");
    } else if (const auto* b = std::get_if<TReportBarcode>(&o->data)) {
        text = b->data;
        key = QStringLiteral("data");
    } else {
        return;
    }
    TExprEditorFrm dlg(this, catalog_, text);
    if (dlg.exec() != QDialog::Accepted) return;
    const QString edited = dlg.Text();
    Edit(QStringLiteral("编辑文本"), [&](TReportDoc& d) {
        // Through SetDesignProp, the same path the property editor uses, as one undo step.
        SetDesignProp(d, {name}, key, edited);
        return QStringList{name};
    });
}

QString TReportDesignerFrm::AutosavePath() const {
    // One file per database and design, so two shops' databases on one machine never mix.
    const QString source = GlobalDatabase ? GlobalDatabase->GetDataSource() : QString();
    // The first 12 hex digits of the data source's SHA-1; with no database the source is empty and
    // every design falls back to one shared key.
    const QString key = QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/autosave/report-%1-%2.fr3").arg(key).arg(rep_->Tag());
}

void TReportDesignerFrm::AutoSave() {
    // Only a modified design is written, so an unchanged one never leaves an autosave file behind.
    if (!IsModified()) return;
    QByteArray bytes;
    try {
        bytes = SaveReport(doc_);
    } catch (const AppError&) {
        return; // a read-only design cannot be kept; the user is told on saving
    }
    const QString path = AutosavePath();
    // The autosave folder is created the first time it is needed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        lblStatus1->setText(QStringLiteral("已自动保存 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    else
        lblStatus1->setText(QStringLiteral("自动保存失败: %1").arg(file.errorString()));
}

void TReportDesignerFrm::removeAutosave() { QFile::remove(AutosavePath()); }

void TReportDesignerFrm::OfferRestore() {
    const QString path = AutosavePath();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    // The file's time, shown to the user in the question below.
    const QDateTime when = QFileInfo(path).lastModified();
    TReportDoc kept;
    try {
        kept = LoadReport(file.read(kMaxDesignFile));
    } catch (const AppError&) {
        file.close();
        QFile::remove(path); // a damaged copy is of no use to anyone
        return;
    }
    file.close();
    // A copy equal to what is open has nothing to offer and is removed.
    if (kept == doc_) {
        QFile::remove(path);
        return;
    }
    const int answer = messageUi().message(
        IMessageUi::Kind::Confirmation, QStringLiteral("确认"),
        QStringLiteral("这个报表有一份 %1 自动保存的设计, 其中的修改没有保存 (程序可能没有正常退出).\r\n要恢复它吗?")
            .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
        IMessageUi::Yes | IMessageUi::No);
    // Restoring is an undoable edit and leaves the design modified, so closing asks whether to
    // save it.
    if (answer == IMessageUi::Yes) Apply(kept, QStringLiteral("恢复自动保存的设计"), {});
    else QFile::remove(path);
}

void TReportDesignerFrm::reject() {
    // Both the close button and Esc come here: QDialog's close event rejects.
    if (IsModified()) {
        const int answer = messageUi().message(IMessageUi::Kind::Confirmation, QStringLiteral("确认"),
                                               QStringLiteral("报表设计已修改, 要保存吗?"),
                                               IMessageUi::Yes | IMessageUi::No | IMessageUi::Cancel);
        // Cancel keeps the window open and the autosave copy on disk.
        if (answer == IMessageUi::Cancel) return;
        // A failed save also keeps the window open, so the changes are not lost.
        if (answer == IMessageUi::Yes && !Save()) return;
    }
    // Reached after a save or after "No": the autosave copy is removed and the timer stopped
    // before the window goes.
    removeAutosave();
    autosave_->stop();
    TaFrm::reject();
}
