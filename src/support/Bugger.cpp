/*
 * Builds and sends error reports for errors that reach the unhandled-error handler.
 * ShowErrorReport records the active window, focused control and time, then asks in an error box
 * whether to report. On 是 it fills a modal TBuggerFrm with the lines from ErrorReportLines, whose
 * OS line comes from uname and os-release through OsDescription. The form keeps the text with LF
 * line ends in its memo and converts it to CR LF for posting and saving. accept posts through
 * PostReport and keeps the window open on failure, so the text can be saved to a file instead. The
 * sending_ flag blocks OK, cancel and closing while a post waits for its reply.
 */
#include "support/Bugger.h"

#include "admin/Company.h"
#include "data/Gbk.h"
#include "data/Product.h"
#include "data/kxUi.h"
#include "support/Httper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>

#include <sys/utsname.h>

namespace {

// Labels are padded to this many GBK bytes so the values start in one column.
constexpr int LabelBytes = 19;

QString field(const char* name, const QString& value) {
    const QString label = QString::fromLatin1(name) + QStringLiteral("：");
    // The padding is LabelBytes minus the label's measured length, never negative: a label already
    // at or past 19 gets no spaces and the value follows it directly.
    return label + QString(qMax(0, LabelBytes - gbkLength(label)), u' ') + value;
}

// One value of os-release: quotes removed and the shell escapes undone.
QString osReleaseValue(QString raw) {
    // Surrounding quotes are stripped only when the same quote character opens and closes the
    // value. For example "Debian 12" becomes Debian 12.
    raw = raw.trimmed();
    if (raw.size() >= 2 && (raw.front() == u'"' || raw.front() == u'\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash is dropped and the character after it is kept as it is, so a\"b gives a"b. A
        // trailing lone backslash stays, because nothing follows it.
        if (raw[i] == u'\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}

QString readText(const QString& path) {
    QFile f(path);
    // An unreadable file yields an empty string; the caller treats that as missing and tries the
    // next location.
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

QStringList ErrorReportLines(const ErrorReportFacts& facts) {
    const QString equals(41, u'=');
    const QString hyphens(41, u'-');
    // The date always uses ISO order, while the time follows the system locale's long format.
    const QString time = facts.time.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                         QLocale::system().toString(facts.time.time(), QLocale::LongFormat);
    return {
        QStringLiteral("运行期异常："),
        equals,
        field("ProductName", ProductTitle),
        field("ProductVersion", ProductVersion + u' ' + ProductBuild),
        field("OS", OsDescription()),
        field("CompanyName", CurrentCompany ? CurrentCompany->CompanyName : QString()),
        field("ActiveForm", facts.activeForm),
        field("ActiveControl", facts.activeControl),
        field("ExceptionClass", facts.exceptionClass),
        field("ExceptionDescribe", facts.message),
        field("ExceptionTime", time),
        equals,
        QString(),
        QStringLiteral("请您选择描述以下问题："),
        hyphens,
        QStringLiteral("1.出现以异常时,您曾做过哪些操作?"),
        QStringLiteral("2.您认为是什么原因导致此异常的发生?"),
        QStringLiteral("3.此异常是否经常发生,是否有规律性?"),
        QStringLiteral("4.以及其他您需要描述的问题："),
        QString(),
        QStringLiteral("请留下联系方式,以便我们能及时与您联系并请教："),
        hyphens,
        QStringLiteral("电话："),
        QStringLiteral("电子邮件："),
        QStringLiteral("QQ："),
        QStringLiteral("MSN："),
    };
}

QString OsDescription() {
    utsname u{};
    // A failed uname gives "Unknown" without reading os-release at all.
    if (uname(&u) != 0) return QStringLiteral("Unknown");
    QString osRelease = readText(QStringLiteral("/etc/os-release"));
    // The first location wins whenever it has any content; the second is read only when the first
    // is missing or empty.
    if (osRelease.isEmpty()) osRelease = readText(QStringLiteral("/usr/lib/os-release"));
    return OsDescription(osRelease, QString::fromLocal8Bit(u.sysname),
                         QString::fromLocal8Bit(u.release));
}

// The kernel release stands in for the version record: "6.1.0-18-amd64" gives major 6,
// minor 1, build 0 and, in the place of the service-pack text, the rest "-18-amd64" as it is,
// so the release can be read back whole. The name is os-release's PRETTY_NAME (else NAME, else
// the kernel's name); a number the release lacks is 0.
QString OsDescription(const QString& osRelease, const QString& sysName, const QString& release) {
    QString pretty;
    QString name;
    for (const QString& line : osRelease.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without '=' or starting with '=' are skipped, so comments and blank lines add
        // nothing.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (key == QLatin1String("PRETTY_NAME")) pretty = osReleaseValue(line.mid(eq + 1));
        else if (key == QLatin1String("NAME")) name = osReleaseValue(line.mid(eq + 1));
    }
    // Falls back first to NAME, then to the kernel's name, for example when os-release is
    // unreadable.
    if (pretty.isEmpty()) pretty = name.isEmpty() ? sysName : name;

    static const QRegularExpression numbers(
        QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    // A release without leading digits, such as "abc", does not match: all three numbers stay 0
    // and the whole text becomes the rest, giving "Version 0.0 Build 0.abc". "5.15" gives 5, 15
    // and 0 with an empty rest.
    const QRegularExpressionMatch m = numbers.match(release);
    int major = 0, minor = 0, build = 0;
    QString rest = release;
    if (m.hasMatch()) {
        major = m.captured(1).toInt();
        minor = m.captured(2).toInt();
        build = m.captured(3).toInt();
        rest = m.captured(4);
    }
    // The dot before the rest is always written, so an empty rest leaves the line ending in "Build
    // 0.".
    QString line = QStringLiteral("%1 Version %2.%3 Build %4.%5").arg(pretty).arg(major).arg(minor).arg(build).arg(rest);
    // One line of the report whatever the files hold: a line break would shift every line after it.
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
    return line;
}

QString ErrorBoxText(const QString& message) {
    // Line breaks are CR LF throughout, matching the report text that is sent.
    return QStringLiteral("\r\n非常抱歉,系统遇到如下异常:\r\n\r\n") + message +
           QStringLiteral("\r\n\r\n您可以点击\"是\"将此问题作为Bug发送到我们的网站上!") +
           QStringLiteral("\r\n\r\n您也可以通过QQ(%1)或电子邮件(%2)与我们的技术支持联系.")
               .arg(MakerSupportNumber(), MakerSupportMail());
}

TBuggerFrm::TBuggerFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("BuggerFrm"));
    setWindowTitle(QStringLiteral("错误与缺陷报告"));
    QWidget* b = Body();

    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(14, 10, 14, 6);
    v->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* picture = new QLabel(b);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    picture->setFixedSize(32, 32);
    Label1 = new QLabel(QStringLiteral("欢迎"), b);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    Label1->setFont(bold);
    Label2 = new QLabel(QStringLiteral("使用在线报告工具！"), b);
    Label2->setObjectName(QStringLiteral("Label2"));
    head->addWidget(picture, 0, Qt::AlignVCenter);
    head->addWidget(Label1, 0, Qt::AlignBottom);
    head->addWidget(Label2, 1, Qt::AlignBottom);
    v->addLayout(head);

    Label3 = new QLabel(QStringLiteral("请将以下信息反馈给我们，以便能帮助我们解决此问题："), b);
    Label3->setObjectName(QStringLiteral("Label3"));
    v->addWidget(Label3);

    Memo1 = new QPlainTextEdit(b);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The labels are padded for a fixed-width font.
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    v->addWidget(Memo1, 1);

    Label4 = new QLabel(QStringLiteral("请务必确定您已连上互联网."), b);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5 = new QLabel(QStringLiteral("谢谢您的支持！我们将做得更好！"), b);
    Label5->setObjectName(QStringLiteral("Label5"));
    v->addWidget(Label4);
    v->addWidget(Label5);

    // Most shops have no way to reach the endpoint: a saved report can still be mailed. The
    // button sits at the left of the button band.
    btnSave1 = new QPushButton(QStringLiteral("保存到文件..."));
    btnSave1->setObjectName(QStringLiteral("btnSave1"));
    btnSave1->setAutoDefault(false);
    btnSave1->setFixedHeight(25);
    btnSave1->setMinimumWidth(100);
    // Finds the band by its object name and uses the first horizontal layout inside it. The 9-px
    // spacing goes first and the button second, so the button sits left of the band's own buttons.
    if (auto* band = findChild<QWidget*>(QStringLiteral("ButtonBand"))) {
        if (auto* row = band->findChild<QHBoxLayout*>()) {
            btnSave1->setParent(band);
            row->insertSpacing(0, 9);
            row->insertWidget(1, btnSave1);
        }
    }
    // If the band or its layout is not found, the button still has no parent and goes under the
    // memo instead. Adding it to the layout gives it one.
    if (!btnSave1->parent()) v->addWidget(btnSave1, 0, Qt::AlignLeft);
    connect(btnSave1, &QPushButton::clicked, this, Guarded([this] { btnSave1Click(); }));

    SetClientSize(516, 351);
}

void TBuggerFrm::SetReportLines(const QStringList& lines) {
    QString text = lines.join(u'\n');
    // CR LF is folded first; folding lone CR first would turn each CR LF into two LF and double
    // the line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    Memo1->setPlainText(text);
}

QString TBuggerFrm::ReportText() const {
    // The memo holds LF only, since SetReportLines normalised it, so each line break becomes
    // exactly one CR LF.
    return Memo1->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void TBuggerFrm::accept() {
    // A second OK while a post runs, for example from events handled during the wait, is ignored.
    if (sending_) return;
    ReportPostResult result;
    {
        sending_ = true;
        // The scope guard clears the flag even when PostReport throws, so the window can still be
        // closed afterwards.
        const auto done = qScopeGuard([this] { sending_ = false; });
        result = PostReport(ReportText());
    }
    if (result.ok) {
        ShowInfo(QStringLiteral("报告成功！我们会尽快处理并与您联系，谢谢！"));
        TADlgFrm::accept();
        return;
    }
    // The text stays for another try, a save to a file, or cancel.
    ShowInfo(ReportFailureText(result.reply));
}

void TBuggerFrm::reject() {
    if (sending_) return;
    TADlgFrm::reject();
}

void TBuggerFrm::closeEvent(QCloseEvent* event) {
    if (sending_) {
        event->ignore();
        return;
    }
    TADlgFrm::closeEvent(event);
}

void TBuggerFrm::btnSave1Click() {
    const QString path = messageUi().saveFileName(
        QStringLiteral("保存到文件"), QDir::home().filePath(QStringLiteral("错误报告.txt")),
        FileDialogFilter(QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*)|*")));
    if (path.isEmpty()) return;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was. The three steps stop at the first failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(ReportText().toUtf8()) < 0 || !file.commit()) {
        messageUi().message(IMessageUi::Kind::Error, QStringLiteral("错误"),
                            QStringLiteral("无法保存到文件 %1:\r\n%2").arg(path, file.errorString()),
                            IMessageUi::Ok);
        return;
    }
    ShowInfo(QStringLiteral("报告已保存到文件 %1,您可以将它通过电子邮件发送给我们.").arg(path));
}

void ShowErrorReport(const UnhandledError& error) {
    // Taken before the error box takes the focus.
    ErrorReportFacts facts;
    // Object names, not captions, go into the report; a window or control without a name gives an
    // empty field.
    if (QWidget* w = QApplication::activeWindow()) facts.activeForm = w->objectName();
    if (QWidget* c = QApplication::focusWidget()) facts.activeControl = c->objectName();
    facts.exceptionClass = error.className;
    facts.message = error.message;
    facts.time = QDateTime::currentDateTime();
    const int answer = messageUi().message(IMessageUi::Kind::Error, QStringLiteral("错误"),
                                           ErrorBoxText(error.message),
                                           IMessageUi::Yes | IMessageUi::No);
    // Any answer other than 是, including closing the box, ends here without a report.
    if (answer != IMessageUi::Yes) return;
    // No owner: the window that was active may be the one going away.
    TBuggerFrm frm;
    frm.SetReportLines(ErrorReportLines(facts));
    frm.exec();
}

// Replaces whatever handler was set before with ShowErrorReport.
void InstallErrorReporting() { SetUnhandledErrorHandler(ShowErrorReport); }
