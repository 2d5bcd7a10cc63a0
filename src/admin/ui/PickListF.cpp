#include "admin/ui/PickListF.h"

#include "data/Database.h"
#include "forms/Guard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Every row of the list box 16 pixels high, whatever the font asks for.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

} // namespace

TPickListFra::TPickListFra(QWidget* parent)
    : QFrame(parent), options_(std::make_unique<Facade::TOptions>()) {
    setObjectName(QStringLiteral("PickListFra"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFixedWidth(121);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new FixedRowDelegate(ListBox1));
    QPalette pal = ListBox1->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    ListBox1->setPalette(pal);
    ListBox1->addItems(EditablePickListNames());

    Label1 = new QLabel(QStringLiteral("一行一个,切勿留空行！"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->installEventFilter(this);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(4);
    right->addWidget(Label1);
    right->addWidget(Memo1, 1);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(ListBox1);
    h->addLayout(right, 1);

    ListBox1->setCurrentRow(0);
    showList(0);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { ListBox1Click(row); });
}

TPickListFra::~TPickListFra() {
    // The memo loses the focus while the children go, after the record set is gone.
    Memo1->removeEventFilter(this);
}

QString TPickListFra::MemoText(const QString& listText) {
    QString t = listText;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

QString TPickListFra::ListText(const QString& memoText) {
    QString t = memoText;
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

bool TPickListFra::hasRow(int position) const {
    const MemDataSet* ds = options_->DataSet();
    return ds->active() && position >= 0 && position < ds->recordCount();
}

void TPickListFra::showList(int position) {
    shown_ = position;
    Memo1->setPlainText(MemoText(options_->GetList(position)));
    // A list without a row in the table could never be saved: typing into it would only lose
    // the text later.
    Memo1->setReadOnly(!hasRow(position));
}

void TPickListFra::StoreMemo() {
    if (!hasRow(shown_)) return;
    // The raw text keeps non-breaking spaces, which toPlainText() would turn into spaces.
    QString text = Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    options_->SetList(shown_, ListText(text));
}

void TPickListFra::ListBox1Click(int row) {
    if (row == shown_ || row < 0) return;
    // Stored here as well as on focus loss: the entry can change without the memo ever
    // having had the focus (keys in the list box, a programmatic selection).
    if (!RunGuarded([this] { StoreMemo(); })) {
        // The memo still holds the unsaved text; stay on its entry rather than drop it.
        const QSignalBlocker block(ListBox1);
        ListBox1->setCurrentRow(shown_);
        return;
    }
    showList(row);
}

bool TPickListFra::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::FocusOut)
        RunGuarded([this] { StoreMemo(); });
    return QFrame::eventFilter(watched, event);
}

void TPickListFra::Save() {
    StoreMemo();
    TDatabase* db = options_->database();
    db->BeginTrans();
    try {
        options_->SaveLists();
        db->CommitTrans();
    } catch (...) {
        // The original error is the one to report; a rollback on a broken connection fails too.
        try {
            db->RollbackTrans();
        } catch (...) {
        }
        throw;
    }
}
