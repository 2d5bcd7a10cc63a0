// Outside input of the error report: /etc/os-release and the kernel release it describes, and the
// report text the user may have typed anything into. The description never breaks the report's
// one-line layout, and the posted form value uses only its safe characters and decodes back to
// the text's GBK bytes.
#include "FuzzCheck.h"
#include "data/Gbk.h"
#include "support/Bugger.h"
#include "support/Httper.h"

#include <QString>

namespace {
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList parts = text.split(QChar(0x1f));
    const QString description = OsDescription(parts.value(0), parts.value(1), parts.value(2));
    FUZZ_CHECK(!description.contains(u'\n') && !description.contains(u'\r'));

    const QByteArray encoded = THttper::EncodeValue(text);
    QByteArray decoded;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            const int hi = hex(encoded[i + 1]), lo = hex(encoded[i + 2]);
            FUZZ_CHECK(hi >= 0 && lo >= 0);
            decoded += char(hi * 16 + lo);
            i += 2;
        } else {
            FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            decoded += c;
        }
    }
    FUZZ_CHECK(decoded == toGbk(text));
    return 0;
}
