#include "data/Scramble.h"

#include "data/Gbk.h"

static_assert(sizeof(ScrambleKey) == 11, "the scrambling key has ten letters");

QByteArray ScrambleText(const QByteArray& text) {
    QByteArray out(text);
    for (qsizetype j = 0; j < out.size(); ++j) {
        // Byte i (from 1) uses key letter (i mod 10) + 1, i.e. zero-based letter (i mod 10).
        const qsizetype i = j + 1;
        const char mask = char(static_cast<unsigned char>(ScrambleKey[i % 10]) % 10);
        out[j] = char(out.at(j) ^ mask);
    }
    return out;
}

QByteArray ScrambleString(const QString& text) {
    return ScrambleText(toGbk(text));
}

QString UnscrambleString(const QByteArray& stored) {
    return fromGbk(ScrambleText(stored));
}
