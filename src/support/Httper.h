#pragma once
// The report post: the error report window and the feedback form send their text to the maker's
// report endpoint through PostReport.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

// One post: a list of form fields, each a line name=value, sent as one urlencoded body. Made
// for one post and dropped after it.
class THttper {
public:
    // Appends the field line "name=value" (the value may be empty).
    void AddField(const QString& line);
    // Sets the value of the first field called name; adds the field when there is none.
    void SetValue(const QString& name, const QString& value);
    // The field lines as they stand.
    QStringList Fields() const;
    // The request body: fields joined with '&', every value in EncodeValue's form.
    QByteArray Body() const;
    // POSTs Body() to url. True exactly when a 2xx reply with the body "ok" arrived within
    // timeoutMs; reply is the reply body as text then, and empty after any HTTP or network
    // failure.
    bool Post(const QUrl& url, int timeoutMs, QString& reply) const;

    // The value's GBK bytes one by one: space as '+', ASCII letters and digits as they are,
    // every other byte as %XX with upper-case hex digits.
    static QByteArray EncodeValue(const QString& value);

private:
    QList<QPair<QString, QString>> fields_;
};

struct ReportPostResult {
    bool ok = false;
    QString reply;
};

// The report endpoint: cfg.ini [publish] ReportUrl when set, else the maker's /back.asp.
QUrl ReportEndpoint();
// How long a post may wait for the whole reply, in ms (15 s unless a test shortens it).
int ReportTimeoutMs();
void SetReportTimeoutMs(int ms);

// Posts the one field Data=text to the report endpoint. The busy cursor shows while it waits
// (windows keep painting, input is held back) and is restored on every path.
ReportPostResult PostReport(const QString& text);

// The maker's support contacts named in the error box and the failure message: cfg.ini
// [publish] keys qq and mail when set, else the maker's own.
QString MakerSupportNumber();
QString MakerSupportMail();
// What a failed post tells the user: the reply as it came, or when there was none the fixed
// sentence with the support number.
QString ReportFailureText(const QString& reply);
