#include "data/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <cstdlib>

namespace {
// Qt reaches GBK only through ICU. Without it every cfg.ini value would be garbled silently, so a
// build lacking the codec stops at its first use instead.
void requireCodec() {
    static const bool available = [] {
        return QStringEncoder("GBK").isValid() && QStringDecoder("GBK").isValid();
    }();
    if (!available) {
        std::fputs("corvane: the GBK text codec is not available (Qt built without ICU)\n", stderr);
        std::abort();
    }
}
} // namespace

QByteArray toGbk(const QString& text) {
    requireCodec();
    if (text.isEmpty()) return {};
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString fromGbk(const QByteArray& bytes) {
    requireCodec();
    if (bytes.isEmpty()) return {};
    // A fresh decoder per call: the decoder keeps state after a broken sequence.
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

int gbkLength(const QString& text) {
    return int(toGbk(text).size());
}
