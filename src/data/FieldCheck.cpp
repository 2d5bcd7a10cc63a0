/*
 * Runs the checks writers make before a statement. Widths are counted in code points; the field
 * check skips null fields, fields that are not text, and fields whose size is 0 or less. The
 * affected-row check turns an update or delete that touched no row into the stale-row AppError.
 */
#include "data/FieldCheck.h"

#include "data/Errors.h"
#include "data/MemDataSet.h"

int TextLength(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts once, so one BMP letter followed by one emoji (three UTF-16
        // units) counts as 2.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

void CheckTextWidth(const QString& label, const QString& text, int width) {
    if (width <= 0) return;
    const int length = TextLength(text);
    if (length > width)
        throw AppError(QStringLiteral("%1最多只能输入%2个字符, 现在有%3个, 请删减后再保存.")
                           .arg(label)
                           .arg(width)
                           .arg(length));
}

void CheckFieldWidths(std::initializer_list<const TField*> fields) {
    for (const TField* f : fields) {
        if (!f || (f->kind() != FieldKind::Text && f->kind() != FieldKind::WideText)) continue;
        if (f->isNull()) continue;
        CheckTextWidth(f->displayLabel(), f->asString(), f->size());
    }
}

QString StaleRowMessage() {
    return QStringLiteral("该记录已被删除或修改, 请刷新后重试.");
}

void CheckRowsAffected(int affected) {
    if (affected < 1) throw AppError(StaleRowMessage());
}
