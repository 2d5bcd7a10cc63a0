/*
 * Holds the process-wide IMessageUi pointer, which defaults to StderrUi. The standard information
 * box and the delete confirmation are built on messageUi(), and FileDialogFilter converts the
 * pair-style filter text.
 */
#include "data/kxUi.h"

#include <cstdio>

namespace {
class StderrUi final : public IMessageUi {
public:
    int message(Kind, const QString& title, const QString& text, int) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
        // Answering Cancel makes ConfirmDelete return false, so without an installed UI nothing is
        // deleted.
        return Cancel;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString directory(const QString&, const QString&) override { return {}; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
};

StderrUi g_stderrUi;
IMessageUi* g_ui = &g_stderrUi;
} // namespace

IMessageUi& messageUi() { return *g_ui; }

IMessageUi* setMessageUi(IMessageUi* ui) {
    IMessageUi* old = g_ui;
    g_ui = ui ? ui : &g_stderrUi;
    // The default is reported as nullptr, so the returned value can be passed back to setMessageUi
    // to restore the earlier state.
    return old == &g_stderrUi ? nullptr : old;
}

void ShowInfo(const QString& text) {
    messageUi().message(IMessageUi::Kind::Information, QStringLiteral("信息"),
                        QStringLiteral("\r\n") + text + QStringLiteral("\t"), IMessageUi::Ok);
}

bool ConfirmDelete(const QString& subject) {
    const QString s = subject.isEmpty() ? QStringLiteral("当前记录") : subject;
    const QString text = QStringLiteral("\r您确定要删除 %1 吗?\t\t").arg(s);
    return messageUi().message(IMessageUi::Kind::Warning, QStringLiteral("警告"), text,
                               IMessageUi::Ok | IMessageUi::Cancel) == IMessageUi::Ok;
}

QString FileDialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split(u'|');
    QStringList out;
    // Walks the parts two at a time, and an odd trailing part is ignored. Example:
    // "Text(*.txt;*.log)|*.txt;*.log" gives "Text (*.txt *.log)". The label's own parenthesis is
    // cut off and the semicolons become blanks. Several pairs are joined with ";;".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const int paren = label.indexOf(u'(');
        if (paren > 0) label = label.left(paren);
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << label.trimmed() + QStringLiteral(" (") + patterns.trimmed() + u')';
    }
    return out.join(QStringLiteral(";;"));
}
