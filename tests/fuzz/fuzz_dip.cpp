// The DIP server's reply: any bytes decode and split without trouble; the lines never hold a
// line break and, joined again, give back the decoded reply.
#include "FuzzCheck.h"
#include "data/Configer.h"
#include "data/Gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = fromGbk(body);
    const QStringList lines = SplitReplyLines(text);
    for (const QString& l : lines)
        FUZZ_CHECK(!l.contains(u'\n'));
    if (text.isEmpty()) {
        FUZZ_CHECK(lines.isEmpty());
    } else if (!text.contains(u'\r')) {
        QString joined = lines.join(u'\n');
        if (text.endsWith(u'\n')) joined += u'\n';
        FUZZ_CHECK(joined == text);
    }
    if (lines.size() == 5) {
        const QString cs =
            TConfiger::DipConnectionString(lines[0], lines[2], lines[3], lines[4]);
        FUZZ_CHECK(cs.contains(lines[0]));
    }
    return 0;
}
