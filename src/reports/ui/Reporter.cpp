/*
 * The report-list dialog for one group. SetGroupId fills ListBox1 with the group's stored designs,
 * each item carrying its design id under Qt::UserRole. The toolbar actions and the preview button
 * act on the current item through the runner set by SetReper. New, rename and delete refill the
 * list afterwards. showEvent places the window around the pointer with ReporterPlacement.
 */
#include "reports/ui/Reporter.h"

#include "data/kxUi.h"
#include "forms/Guard.h"
#include "reports/kxRep.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

// Example on a 1920×1080 screen with a 326×324 window: a cursor at (800,500) fits, giving left
// 800−163=637 and top 500−81=419; a cursor at (1800,500) overflows on the right, so the window is
// centred at (797,378). A negative edge becomes 10, and one past the right or bottom is set flush
// with that edge.
QPoint ReporterPlacement(const QPoint& cursor, const QSize& size, const QSize& screen) {
    const int w = size.width(), h = size.height();
    int top, left;
    if (cursor.y() + h > screen.height() || cursor.x() + w > screen.width()) {
        top = screen.height() / 2 - h / 2;
        left = screen.width() / 2 - w / 2;
    } else {
        top = cursor.y() - h / 4;
        left = cursor.x() - w / 2;
    }
    if (top < 0) top = 10;
    else if (top > screen.height() - h) top = screen.height() - h;
    if (left < 0) left = 10;
    else if (left > screen.width() - w) left = screen.width() - w;
    return {left, top};
}

TReporterFrm::TReporterFrm(QWidget* parent) : TaFrm(parent) {
    setObjectName(QStringLiteral("ReporterFrm"));
    setWindowTitle(QStringLiteral("打印"));
    SetClientSize(326, 324);

    Label1 = new QLabel(QStringLiteral("请选择一种打印样式"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbNew1 = ToolBar1->addAction(QStringLiteral("新建"));
    tbNew1->setObjectName(QStringLiteral("tbNew1"));
    ToolBar1->addSeparator();
    tbDelete1 = ToolBar1->addAction(QStringLiteral("删除"));
    tbDelete1->setObjectName(QStringLiteral("tbDelete1"));
    tbRename1 = ToolBar1->addAction(QStringLiteral("重命名"));
    tbRename1->setObjectName(QStringLiteral("tbRename1"));
    tbDesign1 = ToolBar1->addAction(QStringLiteral("设计"));
    tbDesign1->setObjectName(QStringLiteral("tbDesign1"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setUniformItemSizes(true);
    btnPreview1 = new QPushButton(QStringLiteral("预览"), this);
    btnPreview1->setObjectName(QStringLiteral("btnPreview1"));

    auto* side = new QVBoxLayout;
    side->addWidget(btnPreview1);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(ListBox1, 1);
    body->addLayout(side);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(ToolBar1);
    main->addLayout(body, 1);

    // Every handler is wrapped in Guarded.
    connect(tbNew1, &QAction::triggered, this, Guarded([this] { NewClick(); }));
    connect(tbDelete1, &QAction::triggered, this, Guarded([this] { DeleteClick(); }));
    connect(tbRename1, &QAction::triggered, this, Guarded([this] { RenameClick(); }));
    connect(tbDesign1, &QAction::triggered, this, Guarded([this] { DesignClick(); }));
    connect(btnPreview1, &QPushButton::clicked, this, Guarded([this] { PreviewClick(); }));
    // A double click previews, the same as the button.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, Guarded([this] { PreviewClick(); }));
}

void TReporterFrm::SetGroupId(int id) {
    groupId_ = id;
    refill();
}

void TReporterFrm::SetCanDesign(bool on) {
    // Only the four upkeep actions are switched; preview always stays available.
    for (QAction* a : {tbNew1, tbDelete1, tbRename1, tbDesign1}) a->setEnabled(on);
}

void TReporterFrm::refill() {
    ListBox1->clear();
    TRepSet set;
    set.OpenGroup(groupId_);
    MemDataSet* ds = set.DataSet();
    for (ds->first(); !ds->eof(); ds->next()) {
        auto* item = new QListWidgetItem(set.TitleField()->asString(), ListBox1);
        // Each item keeps the design id, which selected() reads back.
        item->setData(Qt::UserRole, set.IdField()->asInteger());
        // Rows are held at 25 pixels high, with the text's own width.
        item->setSizeHint(QSize(item->sizeHint().width(), 25));
    }
    // The first design becomes current; an empty group leaves none.
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

bool TReporterFrm::selected(int* id, QString* title) {
    QListWidgetItem* item = ListBox1->currentItem();
    // The item must be both current and selected; otherwise the user gets a message and the caller
    // stops.
    if (!item || !item->isSelected()) {
        messageUi().message(IMessageUi::Kind::Plain, windowTitle(),
                            QStringLiteral("请先从左框列表中选中您要操作的项目."), IMessageUi::Ok);
        return false;
    }
    *id = item->data(Qt::UserRole).toInt();
    if (title) *title = item->text();
    return true;
}

void TReporterFrm::PreviewClick() {
    int id = 0;
    // With no runner set, nothing happens after a successful selection.
    if (!selected(&id) || !reper_) return;
    reper_->Preview(id);
    // The list closes once the preview returns.
    close();
}

void TReporterFrm::DesignClick() {
    int id = 0;
    if (!selected(&id) || !reper_) return;
    // The list stays open after designing and is not refilled.
    reper_->Design(id);
}

void TReporterFrm::NewClick() {
    if (!reper_) return;
    QString title;
    if (!messageUi().inputText(QStringLiteral("添加报表"), QStringLiteral("请输入报表名称:\t\t"), title))
        return;
    // The list is rebuilt so the new design appears.
    reper_->AddReport(title, groupId_);
    refill();
}

void TReporterFrm::RenameClick() {
    int id = 0;
    QString title;
    if (!selected(&id, &title) || !reper_) return;
    // The input starts from the current title.
    if (!messageUi().inputText(QStringLiteral("修改报表标题"), QStringLiteral("请输入新的报表名称:\t\t"), title))
        return;
    reper_->RenameReport(id, title);
    refill();
}

void TReporterFrm::DeleteClick() {
    int id = 0;
    QString title;
    if (!selected(&id, &title) || !reper_) return;
    const int answer = messageUi().message(IMessageUi::Kind::Warning, QStringLiteral("警告"),
                                           QStringLiteral("确定要删除") + title + QStringLiteral("吗?"),
                                           IMessageUi::Ok | IMessageUi::Cancel);
    // Only an explicit Ok deletes.
    if (answer != IMessageUi::Ok) return;
    reper_->DeleteReport(id);
    refill();
}

void TReporterFrm::showEvent(QShowEvent* event) {
    TaFrm::showEvent(event);
    // Show events from the window system leave the position alone; only a show made by the program
    // places the window.
    if (event->spontaneous()) return;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->geometry();
    // The pointer is made relative to the screen's top-left for the placement, and the result is
    // moved back into global coordinates.
    move(ReporterPlacement(QCursor::pos() - avail.topLeft(), frameGeometry().size(), avail.size()) +
         avail.topLeft());
}
