/*
 * Builds and sends the report post. THttper collects name=value fields and encodes each value as
 * GBK bytes in urlencoded form, then hands the pairs to HttpPostForm. The reply body is decoded as
 * UTF-8, or else as GBK, and counts as success only when it reads exactly "ok". PostReport ties
 * this together for one Data field: it reads the endpoint from cfg.ini [publish], uses the shared
 * timeout and holds a wait cursor while it waits. The support number, the mail and the failure
 * sentence come from the same [publish] section, with built-in fallbacks.
 */
#include "support/Httper.h"

#include "data/Gbk.h"
#include "data/IniFile.h"
#include "data/kxHttp.h"
#include "data/kxPaths.h"

#include <QGuiApplication>
#include <QStringDecoder>

namespace {

// Plain HTTP on port 80, on the host of the maker's web site.
const char* const DefaultReportUrl = "http://corvane.example.com/back.asp";
const char* const DefaultSupportNumber = "800061234";
const char* const DefaultSupportMail = "support@corvane.example.com";
// 15 s; g_timeoutMs starts at this value, and SetReportTimeoutMs falls back to it for zero or
// negative input.
constexpr int DefaultTimeoutMs = 15000;
// Process-wide: every PostReport reads it, so shortening it affects all later posts.
int g_timeoutMs = DefaultTimeoutMs;

// Plain byte ranges that do not depend on the locale; GBK lead and trail bytes lie outside them,
// so they are always percent-encoded.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The endpoint answers in whatever its page is written in: UTF-8 when the bytes are valid
// UTF-8, else GBK (what a Chinese server page usually is).
QString replyText(const QByteArray& body) {
    // A stateful decoder: hasError reports whether any byte sequence in body was invalid UTF-8, so
    // a pure ASCII reply such as "ok" is decoded here.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    if (!utf8.hasError()) return text;
    return fromGbk(body);
}

// Reads the ini file again on every call; an unreadable file, a missing key or a value that is
// blank after trimming all give def.
QString publishSetting(const QString& key, const QString& def) {
    IniFile ini(ConfigFilePath());
    if (!ini.load()) return def;
    const QString v = ini.readString(QStringLiteral("publish"), key).trimmed();
    return v.isEmpty() ? def : v;
}

// The hourglass while a post blocks; nothing without a GUI application (command-line tools).
class BusyCursor {
public:
    // Decided once in the constructor, so the destructor restores the cursor exactly when the
    // constructor set one.
    BusyCursor() : on_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (on_) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool on_;
};

} // namespace

// Splits at the first '=': "a=b=c" gives the name "a" and the value "b=c"; a line without '='
// becomes a name with an empty value.
void THttper::AddField(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) fields_.append({line, QString()});
    else fields_.append({line.left(eq), line.mid(eq + 1)});
}

// Only the first field with that name changes; later duplicates keep their values.
void THttper::SetValue(const QString& name, const QString& value) {
    for (auto& field : fields_) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields_.append({name, value});
}

QStringList THttper::Fields() const {
    QStringList lines;
    for (const auto& [name, value] : fields_) lines << name + u'=' + value;
    return lines;
}

// Example: "a b%" gives the bytes a, space and %, and encodes to "a+b%25"; a Chinese character
// gives two %XX groups.
QByteArray THttper::EncodeValue(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = toGbk(value);
    QByteArray out;
    // In the worst case every byte becomes three characters.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (c == ' ') {
            out += '+';
        } else if (isAsciiAlnum(c)) {
            out += c;
        } else {
            // Goes through unsigned char so that bytes of 0x80 and above index hex with 0..15
            // instead of a negative value.
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

QByteArray THttper::Body() const {
    QByteArray body;
    for (const auto& [name, value] : fields_) {
        if (!body.isEmpty()) body += '&';
        // Names go in as UTF-8 without encoding; only values pass through EncodeValue.
        body += name.toUtf8() + '=' + EncodeValue(value);
    }
    return body;
}

bool THttper::Post(const QUrl& url, int timeoutMs, QString& reply) const {
    QList<QPair<QString, QByteArray>> encoded;
    // Values are encoded here and passed as pairs; HttpPostForm builds the request from them.
    for (const auto& [name, value] : fields_) encoded.append({name, EncodeValue(value)});
    const HttpResult result = HttpPostForm(url, encoded, timeoutMs);
    reply = result.ok ? replyText(result.body) : QString();
    // Exact comparison: "OK", or "ok" followed by a line break, counts as failure, yet the reply
    // text is still handed back.
    return result.ok && reply == QLatin1String("ok");
}

QUrl ReportEndpoint() {
    return QUrl(publishSetting(QStringLiteral("ReportUrl"), QString::fromLatin1(DefaultReportUrl)));
}

int ReportTimeoutMs() { return g_timeoutMs; }

// Zero or negative resets the timeout to the default.
void SetReportTimeoutMs(int ms) { g_timeoutMs = ms > 0 ? ms : DefaultTimeoutMs; }

ReportPostResult PostReport(const QString& text) {
    THttper httper;
    // The field is created empty and then filled by SetValue, so the text is never split at an '='
    // it contains.
    httper.AddField(QStringLiteral("Data="));
    httper.SetValue(QStringLiteral("Data"), text);
    const QUrl url = ReportEndpoint();
    ReportPostResult result;
    // Set only around the blocking post; its destructor restores the cursor when the function
    // returns.
    BusyCursor busy;
    result.ok = httper.Post(url, ReportTimeoutMs(), result.reply);
    return result;
}

QString MakerSupportNumber() {
    return publishSetting(QStringLiteral("qq"), QString::fromLatin1(DefaultSupportNumber));
}

QString MakerSupportMail() {
    return publishSetting(QStringLiteral("mail"), QString::fromLatin1(DefaultSupportMail));
}

QString ReportFailureText(const QString& reply) {
    // A non-empty reply, such as the text of an error page, is shown exactly as the server sent
    // it.
    if (!reply.isEmpty()) return reply;
    return QStringLiteral("对不起,发送失败,请检查网络后重试,如果仍不成功请与我们QQ联系") +
           MakerSupportNumber() + u'.';
}
