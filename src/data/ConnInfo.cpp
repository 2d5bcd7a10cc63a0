/*
 * Walks the string once with one index: skips blanks, reads a keyword up to '=' or a blank, then a
 * quoted or bare value, and appends each pair in order. The first syntax problem throws, naming
 * the keyword it concerns.
 */
#include "data/ConnInfo.h"

QList<std::pair<QString, QString>> SplitConnInfo(const QString& s) {
    QList<std::pair<QString, QString>> pairs;
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && s[i].isSpace()) ++i;
        if (i >= n) break;
        const qsizetype keyStart = i;
        while (i < n && s[i] != u'=' && !s[i].isSpace()) ++i;
        const QString key = s.mid(keyStart, i - keyStart);
        while (i < n && s[i].isSpace()) ++i;
        // Checked before the empty-keyword test, so "=x" reaches NoKeyword while a keyword with
        // nothing after it ("host") gives MissingEquals.
        if (i >= n || s[i] != u'=') throw TConnInfoSyntax{TConnInfoSyntax::MissingEquals, key};
        if (key.isEmpty()) throw TConnInfoSyntax{TConnInfoSyntax::NoKeyword, key};
        ++i;
        while (i < n && s[i].isSpace()) ++i;
        QString value;
        if (i < n && s[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // A backslash as the last character is kept; otherwise it is dropped and the next
                // character taken, so 'it\'s' gives it's.
                if (s[i] == u'\\' && i + 1 < n) {
                    value += s[i + 1];
                    i += 2;
                } else if (s[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += s[i++];
                }
            }
            if (!closed) throw TConnInfoSyntax{TConnInfoSyntax::Unterminated, key};
        } else {
            while (i < n && !s[i].isSpace()) {
                if (s[i] == u'\\' && i + 1 < n) ++i;
                value += s[i++];
            }
        }
        pairs.append({key, value});
    }
    return pairs;
}
