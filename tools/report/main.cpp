// corvane-report --db DATABASE --id N --out FILE.pdf|.png|.jpg|.html|.xlsx
//                [--where "SQL condition"] [--from yyyy-MM-dd] [--to yyyy-MM-dd]
//
// Renders the stored design N over the customer list (d0, optionally narrowed by --where) and
// every repair row (d1, linked by ClientId = Id), or for 101-103 over the summary of the range
// (--from, --to; the current month by default). DATABASE is an SQLite file or a connection
// string of the program (as cfg.ini holds it).
#include "admin/Company.h"
#include "admin/Operator.h"
#include "customers/Bizobjs.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/kxUi.h"
#include "reports/ReportDoc.h"
#include "reports/ReportExport.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPaint.h"
#include "reports/SumSets.h"
#include "reports/kxRep.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

// Prints the message after the tool's name prefix on the error stream and returns 1, so callers
// can return its result directly as the exit code.
int fail(const QString& message) {
    std::fprintf(stderr, "corvane-report: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// A value containing '=' is taken as a ready connection string; anything else is treated as a file
// path, made absolute and placed in the Data Source of the connection template.
QString connectionOf(const QString& db) {
    if (db.contains(u'=')) return db;
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                          "Password=;Data Source=%1;Persist Security Info=True")
        .arg(QFileInfo(db).absoluteFilePath());
}

// Messages of the data layer go to the error stream instead of a box.
class StderrMessages : public IMessageUi {
public:
    // Prints only the trimmed text. It answers Ok when the buttons include Ok and Yes otherwise,
    // so any question from the data layer gets an affirmative reply without a user.
    int message(Kind, const QString&, const QString& text, int buttons) override {
        std::fprintf(stderr, "%s\n", text.trimmed().toLocal8Bit().constData());
        return (buttons & Ok) ? Ok : Yes;
    }
    // File and directory prompts return an empty string, and text input reports false, as if each
    // had been cancelled.
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString directory(const QString&, const QString&) override { return {}; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Renders a stored report design to a file."));
    cl.addHelpOption();
    cl.addOption({QStringLiteral("db"), QStringLiteral("SQLite file or connection string."), QStringLiteral("DATABASE")});
    cl.addOption({QStringLiteral("id"), QStringLiteral("Report id."), QStringLiteral("N")});
    cl.addOption({QStringLiteral("out"), QStringLiteral("Output file (.pdf .png .jpg .html .xlsx)."), QStringLiteral("FILE")});
    cl.addOption({QStringLiteral("where"), QStringLiteral("Condition on the customer list."), QStringLiteral("SQL")});
    cl.addOption({QStringLiteral("from"), QStringLiteral("Summary range start."), QStringLiteral("DATE")});
    cl.addOption({QStringLiteral("to"), QStringLiteral("Summary range end."), QStringLiteral("DATE")});
    cl.process(app);
    // Exit code 2 marks a missing required option, kept apart from 1, which fail returns for
    // runtime errors.
    if (!cl.isSet("db") || !cl.isSet("id") || !cl.isSet("out")) {
        std::fprintf(stderr, "%s", cl.helpText().toLocal8Bit().constData());
        return 2;
    }
    bool ok = false;
    // The whole value must be an integer; "12a" sets ok to false and ends the run.
    const int id = cl.value("id").toInt(&ok);
    if (!ok) return fail(QStringLiteral("--id needs a number"));
    const QString out = cl.value("out");
    // The suffix is lowercased, so "OUT.PDF" is accepted. The png, jpg and jpeg suffixes reach
    // WritePageImages in the final else.
    const QString ext = QFileInfo(out).suffix().toLower();
    if (!QStringList({"pdf", "png", "jpg", "jpeg", "html", "htm", "xlsx"}).contains(ext))
        return fail(QStringLiteral("unknown output format: %1").arg(out));

    // The message handler must stay alive until after FinalizeDataLayer; it is detached only at
    // the end of main.
    StderrMessages messages;
    setMessageUi(&messages);
    InitCompanyGlobals();
    InitOperatorGlobals();
    InitDataLayer();
    // rc stays 0 unless an AppError is caught. The catch does not return, so finalization still
    // runs after a failure.
    int rc = 0;
    try {
        if (!GlobalDatabase->Connect(connectionOf(cl.value("db")))) throw AppError(QStringLiteral("无法连接数据库"));
        TProjRep rep;
        // d0 and d1 take ownership of the opened sets so they stay alive through layout and
        // writing, which use the data sets handed to rep.
        std::unique_ptr<TRecordSet> d0, d1;
        if (id >= 101 && id <= 103) {
            std::unique_ptr<TSumSet> sum;
            if (id == 101) sum = std::make_unique<TFixSumSet>();
            else if (id == 102) sum = std::make_unique<TRepairSumSet>();
            else sum = std::make_unique<TRepairRecordSet>();
            const QDate today = QDate::currentDate();
            // Without --from or --to, a run on the 17th covers the 1st to the 17th of the current
            // month.
            const QDate from = cl.isSet("from") ? QDate::fromString(cl.value("from"), Qt::ISODate) : QDate(today.year(), today.month(), 1);
            const QDate to = cl.isSet("to") ? QDate::fromString(cl.value("to"), Qt::ISODate) : today;
            // QDate::fromString returns an invalid date on text not in yyyy-MM-dd form, and that
            // stops the run here before anything is opened.
            if (!from.isValid() || !to.isValid()) throw AppError(QStringLiteral("--from/--to: yyyy-MM-dd"));
            sum->OpenRange(QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)));
            rep.AddDataSets({sum->DataSet()});
            d0 = std::move(sum);
        } else {
            auto clients = std::make_unique<TClientSet>();
            // The condition text is placed verbatim between "where" and the ordering, and matching
            // customers come newest buydate first.
            if (cl.isSet("where"))
                clients->OpenSql(QStringLiteral("select * from client where ") + cl.value("where") +
                                 QStringLiteral(" order by buydate desc"));
            else
                clients->OpenAll();
            auto repairs = std::make_unique<TServicing>();
            repairs->OpenAll();
            rep.AddDataSets({clients->DataSet(), repairs->DataSet()});
            rep.LinkDataSet(QStringLiteral("d1"), QStringLiteral("d0"), QStringLiteral("Id"), QStringLiteral("ClientId"));
            d0 = std::move(clients);
            d1 = std::move(repairs);
        }
        // LayoutData is read only after the data sets are added and linked above, so the layout
        // sees d0 and d1 in their final form.
        const TReportDoc doc = LoadReport(rep.LoadDesign(id));
        const TReportData data = rep.LayoutData();
        const QList<TLaidOutPage> pages = LayoutReport(doc, data);
        if (ext == u"pdf") WritePdf(pages, out);
        else if (ext == u"html" || ext == u"htm") WriteHtmlPages(pages, out);
        else if (ext == u"xlsx") WriteXlsxPages(pages, out);
        else WritePageImages(pages, out);
        // The page count goes to standard output; errors go to the error stream.
        std::printf("%lld pages\n", qlonglong(pages.size()));
    } catch (const AppError& e) {
        rc = fail(e.message());
    }
    // Finalization runs in the reverse order of initialization.
    FinalizeDataLayer();
    FinalizeOperatorGlobals();
    FinalizeCompanyGlobals();
    setMessageUi(nullptr);
    return rc;
}
