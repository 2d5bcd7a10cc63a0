/*
 * A dialog for editing report text that holds bracketed expressions. It has a text box with a live
 * check line under it, a tree of data-set fields, variables and system values, and a list of
 * functions. Double-clicking a tree item or a function inserts its expression at the cursor. The
 * expression gets its own brackets only when InsideExpression, scanning the text up to the cursor,
 * finds the cursor outside an open bracket. Every text change reruns the check, and accepting is
 * refused with a warning while IsStorableText rejects the text.
 */
#include "reports/ui/ExprEditor.h"

#include "data/kxUi.h"
#include "reports/DesignProps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The expression the item inserts, without brackets; none on the group items.
constexpr int kExprRole = Qt::UserRole;

// name is the bare text a double-click inserts; signature is what the list shows, and description
// becomes that item's tooltip.
struct FunctionInfo {
    const char* name;
    QString signature;
    QString description;
};

// Builds the list afresh on each call; the constructor reads it once to fill lstFuncs1.
QList<FunctionInfo> functions() {
    return {
        {"IIF", QStringLiteral("IIF(条件, 值1, 值2)"), QStringLiteral("条件成立时取值1, 否则取值2")},
        {"FormatFloat", QStringLiteral("FormatFloat(格式, 数值)"),
         QStringLiteral("按格式显示数值, 如 FormatFloat('0.00', 1.5) 得 1.50")},
        {"FormatDateTime", QStringLiteral("FormatDateTime(格式, 日期)"),
         QStringLiteral("按格式显示日期时间, 如 FormatDateTime('yyyy-mm-dd', Date)")},
        {"DateToStr", QStringLiteral("DateToStr(日期)"), QStringLiteral("日期写成 yyyy-mm-dd")},
        {"Str", QStringLiteral("Str(值)"), QStringLiteral("值的文本")},
        {"Copy", QStringLiteral("Copy(文本, 起始, 长度)"), QStringLiteral("取文本的一段, 起始位置从 1 算起")},
        {"Length", QStringLiteral("Length(文本)"), QStringLiteral("文本的字符数")},
        {"Trim", QStringLiteral("Trim(文本)"), QStringLiteral("去掉文本首尾的空格")},
        {"UpperCase", QStringLiteral("UpperCase(文本)"), QStringLiteral("字母转为大写")},
        {"LowerCase", QStringLiteral("LowerCase(文本)"), QStringLiteral("字母转为小写")},
        {"SUM", QStringLiteral("SUM(数值)"), QStringLiteral("合计")},
        {"AVG", QStringLiteral("AVG(数值)"), QStringLiteral("平均值")},
        {"MIN", QStringLiteral("MIN(值)"), QStringLiteral("最小值")},
        {"MAX", QStringLiteral("MAX(值)"), QStringLiteral("最大值")},
        {"COUNT", QStringLiteral("COUNT(值)"), QStringLiteral("不带参数为行数, 带参数为非空值的个数")},
    };
}

} // namespace

TExprEditorFrm::TExprEditorFrm(QWidget* parent, const TDesignCatalog& catalog, const QString& text)
    : TADlgFrm(parent), catalog_(catalog) {
    setObjectName(QStringLiteral("ExprEditorFrm"));
    setWindowTitle(QStringLiteral("表达式编辑器"));
    QWidget* b = Body();

    memText1 = new QPlainTextEdit(b);
    memText1->setObjectName(QStringLiteral("memText1"));
    memText1->setPlainText(text);
    memText1->setTabChangesFocus(true);
    lblCheck1 = new QLabel(b);
    lblCheck1->setObjectName(QStringLiteral("lblCheck1"));
    lblCheck1->setWordWrap(true);
    lblCheck1->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tvFields1 = new QTreeWidget(b);
    tvFields1->setObjectName(QStringLiteral("tvFields1"));
    tvFields1->setHeaderLabel(QStringLiteral("字段和值"));
    // One top-level item per data set; these group items carry no expression, so fieldActivated
    // ignores a double-click on them.
    for (const TDesignDataSet& d : catalog_.dataSets) {
        auto* top = new QTreeWidgetItem(tvFields1, {d.name});
        for (const TDesignField& f : d.fields) {
            // The caption is shown with the name in parentheses only when it differs from the
            // name. For example, caption "Amount" on field "amt" shows "Amount (amt)", while an
            // empty caption shows just "amt".
            const QString shown = f.caption.isEmpty() || f.caption == f.name
                                      ? f.name
                                      : QStringLiteral("%1 (%2)").arg(f.caption, f.name);
            auto* item = new QTreeWidgetItem(top, {shown});
            item->setData(0, kExprRole, FieldRef(d.name, f.name));
        }
    }
    auto* values = new QTreeWidgetItem(tvFields1, {QStringLiteral("u")});
    for (const QString& v : catalog_.variables) {
        auto* item = new QTreeWidgetItem(values, {v});
        item->setData(0, kExprRole, v);
    }
    auto* system = new QTreeWidgetItem(tvFields1, {QStringLiteral("系统")});
    const QStringList systemTips = {QStringLiteral("页码"), QStringLiteral("总页数"),
                                    QStringLiteral("打印日期"), QStringLiteral("打印时间"),
                                    QStringLiteral("行号")};
    // Tips pair with system values by index; value(i) gives an empty tooltip for any value past
    // the end of systemTips.
    const QStringList systemValues = TDesignCatalog::SystemValues();
    for (int i = 0; i < systemValues.size(); ++i) {
        auto* item = new QTreeWidgetItem(system, {systemValues[i]});
        item->setData(0, kExprRole, systemValues[i]);
        item->setToolTip(0, systemTips.value(i));
    }
    tvFields1->expandAll();

    lstFuncs1 = new QListWidget(b);
    lstFuncs1->setObjectName(QStringLiteral("lstFuncs1"));
    for (const FunctionInfo& f : functions()) {
        auto* item = new QListWidgetItem(f.signature, lstFuncs1);
        // The item keeps only the bare function name; insertFunction adds the brackets and
        // parentheses.
        item->setData(kExprRole, QLatin1String(f.name));
        item->setToolTip(f.description);
    }

    auto* left = new QWidget(b);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(memText1, 1);
    lv->addWidget(lblCheck1);
    auto* right = new QSplitter(Qt::Vertical, b);
    right->addWidget(tvFields1);
    right->addWidget(lstFuncs1);
    auto* split = new QSplitter(Qt::Horizontal, b);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QHBoxLayout(b);
    layout->setContentsMargins(9, 9, 9, 4);
    layout->addWidget(split);

    connect(memText1, &QPlainTextEdit::textChanged, this, [this] { updateCheck(); });
    connect(tvFields1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { fieldActivated(item); });
    connect(lstFuncs1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        insertFunction(item->data(kExprRole).toString());
    });

    // Runs once before any edit so the label already reports on the text passed in.
    updateCheck();
    setSizeGripEnabled(true);
    // Clearing the fixed-size hint lets the dialog be resized with the size grip.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    SetClientSize(720, 440);
}

QString TExprEditorFrm::Text() const { return memText1->toPlainText(); }

// Reports whether position pos falls inside an open bracket. Example: in "a [x] b", pos 4 is
// inside because '[' at 2 opened it; pos 6 is outside because ']' at 4 closed it.
bool TExprEditorFrm::InsideExpression(const QString& text, int pos) {
    // The template's own scan (ReportExpr.cpp) as far as pos.
    const int n = int(text.size());
    int i = 0;
    bool inside = false;
    while (i < pos && i < n) {
        const QChar c = text[i];
        if (!inside) {
            // Outside a bracket, a doubled "[[" or "]]" is skipped as a pair, so it never opens an
            // expression. This can step past pos, so a cursor between the two brackets counts as
            // outside.
            if (c == u'[' && i + 1 < n && text[i + 1] == u'[') i += 2;
            else if (c == u']' && i + 1 < n && text[i + 1] == u']') i += 2;
            else {
                inside = c == u'[';
                ++i;
            }
            continue;
        }
        // A ']' met inside a quote is skipped by the quote scan below, so only an unquoted ']'
        // closes the expression.
        if (c == u']') {
            inside = false;
            ++i;
        } else if (c == u'\'' || c == u'"') {
            // A quoted text or name runs to its closing quote; a doubled one is the quote itself.
            ++i;
            while (i < n) {
                if (text[i] == c && i + 1 < n && text[i + 1] == c) i += 2;
                else if (text[i] == c) break;
                else ++i;
            }
            // Steps over the closing quote. With no closing quote i runs past n, the loop ends and
            // the result stays inside.
            ++i;
        } else {
            ++i;
        }
    }
    return inside;
}

void TExprEditorFrm::insertValue(const QString& expr) {
    QTextCursor cur = memText1->textCursor();
    // Tested at the selection start because insertText replaces any selected text.
    const bool inside = InsideExpression(memText1->toPlainText(), cur.selectionStart());
    cur.insertText(inside ? expr : u'[' + expr + u']');
    memText1->setTextCursor(cur);
    memText1->setFocus();
}

void TExprEditorFrm::insertFunction(const QString& name) {
    QTextCursor cur = memText1->textCursor();
    const bool inside = InsideExpression(memText1->toPlainText(), cur.selectionStart());
    // Outside brackets a bare call would print as literal text.
    const QString before = (inside ? QString() : QStringLiteral("[")) + name + u'(';
    const QString after = inside ? QStringLiteral(")") : QStringLiteral(")]");
    cur.insertText(before + after);
    // Moves back over ")" or ")]" to leave the cursor between the parentheses, ready for
    // arguments. For example, SUM outside brackets inserts "[SUM()]" and moves left 2, landing
    // after "(".
    cur.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, int(after.size()));
    memText1->setTextCursor(cur);
    memText1->setFocus();
}

void TExprEditorFrm::fieldActivated(QTreeWidgetItem* item) {
    // A null item, or one with no expression such as a group item, gives an empty string, and
    // nothing is inserted.
    const QString expr = item ? item->data(0, kExprRole).toString() : QString();
    if (!expr.isEmpty()) insertValue(expr);
}

void TExprEditorFrm::updateCheck() {
    // An empty result from CheckDesignText means the text passes; any other text is shown in red
    // as the error.
    const QString error = CheckDesignText(catalog_, Text());
    lblCheck1->setText(error.isEmpty() ? QStringLiteral("表达式正确") : error);
    lblCheck1->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color: #c00000;"));
}

void TExprEditorFrm::accept() {
    // Returning without calling the base accept keeps the dialog open, so the user can remove the
    // characters and retry.
    if (!IsStorableText(Text())) {
        messageUi().message(IMessageUi::Kind::Warning, QStringLiteral("警告"),
                            QStringLiteral("文本含有不能保存的控制字符, 请删除后再确定."), IMessageUi::Ok);
        return;
    }
    TADlgFrm::accept();
}
