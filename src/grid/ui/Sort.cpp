/*
 * The sort dialog keeps three parallel lists, names_, labels_ and dirs_, with one entry per grid
 * row. Every reorder moves all three together, and setRow repaints a row from them. LoadFields
 * must come first to fill the lists. SetSortString then seeds the directions and the priority, and
 * SortString or SortLabels read the result after exec. A double-click cycles a row's direction,
 * while the buttons and a mouse drag on the viewport reorder rows through MoveRow.
 */
#include "grid/ui/Sort.h"

#include "grid/ui/kxColumnList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TSortFrm::TSortFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SortFrm"));
    setWindowTitle(QStringLiteral("排序"));
    resize(405, 395);

    StringGrid1 = MakeColumnListGrid(this);
    // Watching the viewport rather than the grid lets eventFilter see the presses and releases on
    // rows that make up a drag.
    StringGrid1->viewport()->installEventFilter(this);

    upBtn1 = new QPushButton(QStringLiteral("上移(&U)"), this);
    upBtn1->setObjectName(QStringLiteral("upBtn1"));
    upBtn1->setEnabled(false);
    downBtn1 = new QPushButton(QStringLiteral("下移(&D)"), this);
    downBtn1->setObjectName(QStringLiteral("downBtn1"));
    Button3 = new QPushButton(QStringLiteral("确定(&Y)"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("取消(&Q)"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    for (QPushButton* b : {upBtn1, downBtn1, Button3, Button4})
        b->setAutoDefault(false);
    Label1 = new QLabel(QStringLiteral("提示:双击空白处切换排序方式(升/降/无),单击上下移动键调整优先顺序"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setEnabled(false);

    auto* side = new QVBoxLayout;
    side->addWidget(upBtn1);
    side->addWidget(downBtn1);
    side->addStretch();
    side->addWidget(Button3);
    side->addWidget(Button4);
    auto* top = new QHBoxLayout;
    top->addWidget(StringGrid1, 1);
    top->addLayout(side);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(Label1);

    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { CycleDirection(row); });
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
    connect(upBtn1, &QPushButton::clicked, this, [this] {
        const int r = StringGrid1->currentRow();
        if (r > 0) MoveRow(r, r - 1);
    });
    connect(downBtn1, &QPushButton::clicked, this, [this] {
        const int r = StringGrid1->currentRow();
        if (r >= 0 && r + 1 < names_.size()) MoveRow(r, r + 1);
    });
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

QString TSortFrm::directionText(const QString& dir) {
    if (dir == QLatin1String("ASC")) return QStringLiteral("升序");
    if (dir == QLatin1String("DESC")) return QStringLiteral("降序");
    return QString();
}

void TSortFrm::setRow(int row) {
    // setRowCount leaves the cells without items, so items are created the first time a row is
    // filled. An empty direction shows as a blank cell.
    if (!StringGrid1->item(row, 0)) StringGrid1->setItem(row, 0, new QTableWidgetItem);
    if (!StringGrid1->item(row, 1)) StringGrid1->setItem(row, 1, new QTableWidgetItem);
    StringGrid1->item(row, 0)->setText(labels_[row]);
    StringGrid1->item(row, 1)->setText(directionText(dirs_[row]));
}

void TSortFrm::updateButtons() {
    const int r = StringGrid1->currentRow();
    upBtn1->setEnabled(r > 0);
    downBtn1->setEnabled(r >= 0 && r + 1 < names_.size());
}

void TSortFrm::LoadFields(MemDataSet* ds, bool allFields) {
    names_.clear();
    labels_.clear();
    dirs_.clear();
    for (int i = 0; ds && i < ds->fieldCount(); ++i) {
        const TField* f = ds->field(i);
        const FieldKind k = f->kind();
        if (k == FieldKind::Blob || k == FieldKind::LongText) continue;
        if (!allFields && !f->visible()) continue;
        names_ << f->fieldName();
        labels_ << f->displayLabel();
        dirs_ << QString();
    }
    StringGrid1->setRowCount(int(names_.size()));
    for (int r = 0; r < names_.size(); ++r)
        setRow(r);
    updateButtons();
}

QString TSortFrm::SortString() const {
    QString s;
    for (int r = 0; r < names_.size(); ++r)
        if (!dirs_[r].isEmpty()) s += u',' + names_[r] + u' ' + dirs_[r];
    // Each item is prefixed with a comma, so the one leading comma is dropped. Rows Name ASC, Tel
    // with no direction and Addr DESC give Name ASC,Addr DESC.
    if (!s.isEmpty()) s.remove(0, 1);
    return s;
}

QString TSortFrm::SortLabels() const {
    QString s;
    for (int r = 0; r < names_.size(); ++r)
        if (!dirs_[r].isEmpty()) s += u',' + labels_[r] + u' ' + directionText(dirs_[r]);
    if (!s.isEmpty()) s.remove(0, 1);
    return s;
}

void TSortFrm::SetSortString(const QString& sort) {
    for (int r = 0; r < dirs_.size(); ++r)
        dirs_[r].clear();
    int k = 0;
    for (const QString& part : sort.split(u',')) {
        const QStringList words = part.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        // A name alone, or a name followed by any second word other than DESC (in any case), sorts
        // ascending; words past the second are ignored.
        QString dir = QStringLiteral("ASC");
        if (words.size() > 1 && words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            dir = QStringLiteral("DESC");
        int row = -1;
        for (int r = 0; r < names_.size() && row < 0; ++r)
            if (names_[r].compare(words[0], Qt::CaseInsensitive) == 0) row = r;
        if (row < 0) continue;
        dirs_[row] = dir;
        // Each found row goes to slot k, the next head position. Example: rows Name, Tel, Addr
        // with the sort addr desc,name become Addr DESC, Name ASC, then Tel with no direction.
        names_.move(row, k);
        labels_.move(row, k);
        dirs_.move(row, k);
        ++k;
    }
    // Every row is repainted because the moves can shift any of them.
    for (int r = 0; r < names_.size(); ++r)
        setRow(r);
    updateButtons();
}

void TSortFrm::CycleDirection(int row) {
    if (row < 0 || row >= dirs_.size()) return;
    QString& d = dirs_[row];
    // The cycle is none, ASC, DESC, then none again, as the hint text says.
    d = d.isEmpty() ? QStringLiteral("ASC") : d == QLatin1String("ASC") ? QStringLiteral("DESC") : QString();
    setRow(row);
}

void TSortFrm::MoveRow(int from, int to) {
    // Out-of-range or equal indexes change nothing. QList::move takes the entry out at from and
    // inserts it at to, so only the rows between the two shift and need repainting.
    if (from < 0 || to < 0 || from >= names_.size() || to >= names_.size() || from == to) return;
    names_.move(from, to);
    labels_.move(from, to);
    dirs_.move(from, to);
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        setRow(r);
    // The moved row becomes current, so repeated up or down clicks keep moving the same field. The
    // column falls back to 0 when none is current.
    StringGrid1->setCurrentCell(to, StringGrid1->currentColumn() < 0 ? 0 : StringGrid1->currentColumn());
    updateButtons();
}

// Dragging a row with the mouse drops it where the button is released.
bool TSortFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StringGrid1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // rowAt gives -1 below the last row, and the release check treats that as no drag.
            if (me->button() == Qt::LeftButton) dragFrom_ = StringGrid1->rowAt(me->position().toPoint().y());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            const int to = StringGrid1->rowAt(me->position().toPoint().y());
            const int from = dragFrom_;
            // dragFrom_ is cleared on every release, so a later release without a recorded press
            // cannot move a row.
            dragFrom_ = -1;
            if (me->button() == Qt::LeftButton && from >= 0 && to >= 0 && from != to) {
                MoveRow(from, to);
                // The release is consumed only when a row moved. A press and release on the same
                // row still reach the view as a normal click.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
