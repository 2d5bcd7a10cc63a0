/*
 * Loads table options into memory as rows in Key order and serves each row's List text by 0-based
 * position. TOptions reads every row on construction; GetList and SetList move the current row
 * through gotoPosition. SetList changes memory only, and SaveLists later sends one update per row,
 * keyed by that row's Key. PickListItems splits a list text into combo box entries.
 */
#include "admin/Options.h"

#include "data/Errors.h"

kxProj::TPickListSet* PickListSet = nullptr;

namespace kxProj {

TOptions::TOptions() {
    KeyField = AddField(FieldKind::Integer, QStringLiteral("Key"), QStringLiteral("Key"));
    ListField = AddField(FieldKind::LongText, QStringLiteral("List"), QStringLiteral("List"));
    OpenSql(QStringLiteral("select * from options order by [Key]"));
}

bool TOptions::gotoPosition(int position) {
    MemDataSet* ds = DataSet();
    // Moving to a row past the end would land on the last row and answer with another list.
    if (!ds->active() || position < 0 || position >= ds->recordCount()) return false;
    ds->setRecNo(position + 1);
    return true;
}

QString TOptions::GetList(int position) {
    // A missing row gives an empty string, not an exception.
    return gotoPosition(position) ? ListField->asString() : QString();
}

void TOptions::SetList(int position, const QString& text) {
    if (!gotoPosition(position))
        throw AppError(QStringLiteral("下拉选项 %1 不存在.").arg(position));
    MemDataSet* ds = DataSet();
    ds->edit();
    ListField->setString(text);
    ds->post();
}

void TOptions::SaveLists() {
    MemDataSet* ds = DataSet();
    if (!ds->active()) return;
    // Leaves the last row current; an inactive set writes nothing.
    for (int p = 0; p < ds->recordCount(); ++p) {
        ds->setRecNo(p + 1);
        // The row's own key rather than its position: with a gap in the keys, writing by
        // position would move every later list into its neighbour's row.
        database()->Execute(QStringLiteral("update options set List=:List where [Key]=:Id"),
                            {DBParam(QStringLiteral("List"), ListField->asString()),
                             DBParam(QStringLiteral("Id"), KeyField->asInteger())});
    }
}

TPickListSet::TPickListSet() {
    KeyField = AddField(FieldKind::Integer, QStringLiteral("Key"));
    LabelField = AddField(FieldKind::Text, QStringLiteral("Label"));
    ListField = AddField(FieldKind::LongText, QStringLiteral("List"));
}

int TPickListSet::Count() const {
    return DataSet()->active() ? DataSet()->recordCount() : 0;
}

} // namespace kxProj

QStringList EditablePickListNames() {
    return {QStringLiteral("机型"), QStringLiteral("职员"), QStringLiteral("品牌"),
            QStringLiteral("经销商"), QStringLiteral("处理办法")};
}

// For example, "a\r\n\r\nb\r\n" gives "a", "" and "b": the first CR LF ends "a", the second ends
// an empty line, and the last ends "b" with nothing after it. Empty input gives an empty list.
QStringList PickListItems(const QString& listText) {
    QStringList items;
    const int n = int(listText.size());
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = listText.at(i);
        if (c == u'\r' || c == u'\n') {
            items.append(listText.mid(start, i - start));
            // A CR followed by LF counts as one break; "\n\r" counts as two.
            if (c == u'\r' && i + 1 < n && listText.at(i + 1) == u'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // A last line with no break after it still becomes an entry.
    if (start < n) items.append(listText.mid(start));
    return items;
}
