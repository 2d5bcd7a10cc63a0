// corvane-bench-records: the customer record sets on a large SQLite register.
//
//   corvane-bench-records [--rows N] [--dir DIR] [--keep]
//
// Fills a register of N customers (3 N repairs, N visits) and one of 10,000 customers with the
// same proportions, then measures on both:
//   save_client   one new customer through the manager (max+1, insert, mirror, detail reload);
//                 baseline: the same on the small register
//   load_details  a cursor move, which reopens the customer's repairs and visits;
//                 baseline: the same on the small register
//   search_repairs the repair-page search by repairman over the large register;
//                 baseline: the sqlite3 shell running the same statement, output to /dev/null
//   find_client   the finder's customer statement (a purchase-date range and a telephone
//                 criterion) opened into the list; baseline: the sqlite3 shell running it
//   add_client    the 新增 command end to end, the client editor filled and accepted as soon as
//                 it shows; baseline: the same on the small register
// Output lines: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r>
#include "admin/Operator.h"
#include "customers/ui/ClientEditor.h"
#include "customers/ui/Facade.h"
#include "data/Database.h"
#include "data/RecordSet.h"
#include "data/SqlDialect.h"
#include "db/Schema.h"

#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qint64 kSmallRows = 10000;
constexpr int kMoves = 3000;
constexpr int kSaves = 300;
constexpr int kSearchRuns = 3;
constexpr int kAdds = 100;

// The repairman searched for; one of the twelve the generator hands out.
const char* const kRepairman = "周建平";

const char* const kFixmen[] = {"周建平", "吴海涛", "郑国强", "王立新", "冯志明", "陈晓东",
                               "褚卫国", "卫红军", "蒋文斌", "沈永刚", "韩德胜", "杨春雷"};
const char* const kFamily[] = {"赵", "钱", "孙", "李", "周", "吴", "郑", "王", "冯", "陈",
                               "褚", "卫", "蒋", "沈", "韩", "杨", "朱", "秦", "尤", "许"};
const char* const kGiven[] = {"伟", "芳", "秀英", "敏", "静", "强", "磊", "洋", "艳", "勇",
                              "军", "杰", "娟",   "涛", "明", "超", "霞", "平", "刚", "桂兰"};
const char* const kStreets[] = {"西湖大道", "延安路", "体育场路", "庆春路",   "文三路",
                                "莫干山路", "钱江路", "秋涛路",   "天目山路", "湖墅南路"};
const char* const kModels[] = {"KFR-25GW", "KFR-35GW/BP", "KFR-51LW", "KFR-72LW/SD", "KF-26GW"};
const char* const kBrands[] = {"澄屿", "远帆", "青川", "北岭"};
const char* const kShops[] = {"湖滨家电城", "延安路电器行", "澄屿直营店", "城北五金交电"};
const char* const kReasons[] = {"不制冷", "漏水", "噪音大", "遥控失灵", "室外机不启动", "缺氟"};
const char* const kSolutions[] = {"加氟", "更换电容", "清洗滤网", "更换主板", "疏通排水管"};

template <std::size_t N> const char* pick(std::mt19937& rng, const char* const (&list)[N]) {
    return list[rng() % N];
}

// 'yyyy-mm-dd hh:mm:ss' within 2005-2012, as the program stores dates in SQLite.
std::string dateText(std::mt19937& rng, bool withTime) {
    const QDate d = QDate(2005, 1, 1).addDays(rng() % 2900);
    std::string s = d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    if (withTime) {
        char t[16];
        std::snprintf(t, sizeof t, " %02u:%02u:%02u", unsigned(8 + rng() % 10), unsigned(rng() % 60),
                      unsigned(rng() % 60));
        s += t;
    }
    return s;
}

struct Stmt {
    sqlite3_stmt* st = nullptr;
    int col = 0;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt& text(const std::string& s) {
        sqlite3_bind_text(st, ++col, s.data(), int(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& text(const char* s) { return text(std::string(s)); }
    Stmt& integer(qint64 v) {
        sqlite3_bind_int64(st, ++col, v);
        return *this;
    }
    Stmt& real(double v) {
        sqlite3_bind_double(st, ++col, v);
        return *this;
    }
    Stmt& null() {
        sqlite3_bind_null(st, ++col);
        return *this;
    }
    bool run() {
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        col = 0;
        return ok;
    }
};

// N customers, 3 N repairs and N visits, each detail row on a random customer.
bool fill(const QString& path, qint64 rows) {
    QString error;
    if (!createSqliteDatabase(path, &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
    // One transaction, no journal, and a cache large enough for the ClientId indexes.
    sqlite3_exec(
        db, "pragma journal_mode=off; pragma synchronous=off; pragma cache_size=-524288; begin",
        nullptr, nullptr, nullptr);
    std::mt19937 rng(20120721u + unsigned(rows));
    bool ok = true;
    {
        Stmt client(db, "insert into client(Id, LookId, Name, Addr, Tel, Zip, MachineNo, InnerNo, "
                        "OuterNo, Brand, Qty, Price, FixDate, Fixman, UseArea, BuyDate, Shop, "
                        "InvoiceNo, Note) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        char buf[64];
        for (qint64 id = 1; ok && id <= rows; ++id) {
            std::snprintf(buf, sizeof buf, "%010lld", id);
            client.integer(id).text(buf);
            client.text(std::string(pick(rng, kFamily)) + pick(rng, kGiven) +
                        (rng() % 2 ? pick(rng, kGiven) : ""));
            std::snprintf(buf, sizeof buf, "%u号%u室", unsigned(1 + rng() % 300),
                          unsigned(101 + rng() % 1500));
            client.text(std::string("杭州市") + pick(rng, kStreets) + buf);
            std::snprintf(buf, sizeof buf, "13%09u", unsigned(rng() % 1000000000u));
            client.text(buf);
            client.text(std::to_string(310000 + rng() % 30));
            client.text(pick(rng, kModels));
            std::snprintf(buf, sizeof buf, "N%08u", unsigned(rng() % 100000000u));
            client.text(buf);
            std::snprintf(buf, sizeof buf, "W%08u", unsigned(rng() % 100000000u));
            client.text(buf);
            client.text(pick(rng, kBrands)).integer(1 + rng() % 3).real(2000 + (rng() % 50) * 100);
            client.text(dateText(rng, false)).text(pick(rng, kFixmen)).real(10 + rng() % 60);
            client.text(dateText(rng, true)).text(pick(rng, kShops));
            std::snprintf(buf, sizeof buf, "FP%07u", unsigned(rng() % 10000000u));
            client.text(buf);
            if (rng() % 5 == 0)
                client.text("周末上门");
            else
                client.null();
            ok = client.run();
        }
        Stmt repair(db, "insert into servicing(Id, ClientId, RepDate, GoDate, FixedDate, Fixman, "
                        "Reason, Solution, Details, Costs) values (?,?,?,?,?,?,?,?,?,?)");
        for (qint64 id = 1; ok && id <= 3 * rows; ++id) {
            const std::string day = dateText(rng, false);
            repair.integer(id).integer(1 + qint64(rng() % rows)).text(day).text(day).text(day);
            repair.text(pick(rng, kFixmen)).text(pick(rng, kReasons)).text(pick(rng, kSolutions));
            if (rng() % 4 == 0)
                repair.text("用户不在家, 改日上门");
            else
                repair.null();
            repair.real(double(rng() % 40) * 10);
            ok = repair.run();
        }
        Stmt visit(db, "insert into visit(Id, ClientId, VizDate, Vizman, VizStuff, VizSolution) "
                       "values (?,?,?,?,?,?)");
        for (qint64 id = 1; ok && id <= rows; ++id) {
            visit.integer(id).integer(1 + qint64(rng() % rows)).text(dateText(rng, true));
            visit.text(pick(rng, kFixmen)).text("使用情况良好").text("无");
            ok = visit.run();
        }
    }
    if (!ok) std::fprintf(stderr, "fill failed: %s\n", sqlite3_errmsg(db));
    sqlite3_exec(db, ok ? "commit" : "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (!ok) QFile::remove(path);
    return ok;
}

QString jetConnection(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                          "Password=;Data Source=%1;Persist Security Info=True")
        .arg(path);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

TClientFinderValues repairmanSearch() {
    TClientFinderValues v;
    v.ByTable = TFindTable::ftServicing;
    v.Repairman = QString::fromUtf8(kRepairman);
    return v;
}

// Purchases in the first half of 2008 by telephone numbers holding 138.
TClientFinderValues clientSearch() {
    TClientFinderValues v;
    v.BuyDate = true;
    v.BuyDate1 = QDateTime(QDate(2008, 1, 1), QTime(0, 0));
    v.BuyDate2 = QDateTime(QDate(2008, 7, 1), QTime(0, 0));
    v.Tel = QStringLiteral("138");
    return v;
}

// Fills the client editor as soon as it shows and presses OK.
void acceptEditorWhenShown(int i) {
    QTimer::singleShot(0, [i] {
        auto* dlg = qobject_cast<TClientEditorFrm*>(QApplication::activeModalWidget());
        if (!dlg) return;
        dlg->SetClientName(QStringLiteral("新增客户%1").arg(i));
        dlg->SetTel(QStringLiteral("1370000%1").arg(i, 4, 10, QChar(u'0')));
        dlg->SetQty(1);
        dlg->SetPrice(3200);
        dlg->SetUseArea(25);
        dlg->accept();
    });
}

struct Measured {
    double saveMs = 0;
    double loadMs = 0;
    double searchMs = 0;
    int searchRows = 0;
    double addMs = 0;
    double findMs = 0;
    int findRows = 0;
};

// Medians of cursor moves and saves on one register; the search only when asked.
bool measure(const QString& path, qint64 rows, bool withSearch, Measured* out) {
    if (!GlobalDatabase->Connect(jetConnection(path))) return false;
    {
        TClientMgr m;
        QElapsedTimer t;
        t.start();
        m.OpenAll();
        std::fprintf(stderr, "opened %lld customers in %.0f ms\n", rows, msSince(t));
        MemDataSet* ds = m.DataSet();

        std::vector<double> moves;
        for (int i = 0; i < kMoves && !ds->eof(); ++i) {
            t.restart();
            ds->next();                                // LoadDetails runs on the move
            if (i >= 100) moves.push_back(msSince(t)); // the first moves warm the statement path
        }
        out->loadMs = median(moves);

        std::vector<double> saves;
        std::mt19937 rng(7);
        for (int i = 0; i < kSaves; ++i) {
            t.restart();
            ds->append();
            m.NameFld()->setString(QStringLiteral("新客户%1").arg(i));
            m.TelFld()->setString(QStringLiteral("1390000%1").arg(i, 4, 10, QChar(u'0')));
            m.MachineNoFld()->setString(QString::fromUtf8(pick(rng, kModels)));
            m.QtyFld()->setInteger(1);
            m.PriceFld()->setFloat(3200);
            m.BuyDateFld()->setDateTime(QDateTime::currentDateTime());
            m.Save();
            saves.push_back(msSince(t));
        }
        out->saveMs = median(saves);

        std::vector<double> adds;
        for (int i = 0; i < kAdds; ++i) {
            acceptEditorWhenShown(i);
            t.restart();
            m.AddClient();
            adds.push_back(msSince(t));
        }
        out->addMs = median(adds);
        // Leave the register as it was filled, so a kept file measures the same next time.
        GlobalDatabase->Execute(QStringLiteral("delete from client where Id>:Id"),
                                {DBParam(QStringLiteral("Id"), rows)});

        if (withSearch) {
            std::vector<double> runs;
            for (int i = 0; i < kSearchRuns; ++i) {
                t.restart();
                out->searchRows = m.Search(repairmanSearch());
                runs.push_back(msSince(t));
            }
            out->searchMs = median(runs);
            runs.clear();
            for (int i = 0; i < kSearchRuns; ++i) {
                t.restart();
                out->findRows = m.Search(clientSearch());
                runs.push_back(msSince(t));
            }
            out->findMs = median(runs);
        }
    }
    GlobalDatabase->SetConnected(false);
    return true;
}

// The sqlite3 shell running the statement with its output thrown away; median of a few runs
// after one that warms the page cache.
double shellMs(const QString& path, const QString& sql) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "sqlite3 shell not found\n");
        return 0;
    }
    std::vector<double> runs;
    for (int i = 0; i <= kSearchRuns; ++i) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(shell, {path, sql});
        p.waitForFinished(-1);
        if (i > 0) runs.push_back(msSince(t));
    }
    return median(runs);
}

void line(const char* name, qint64 rows, double ms, double base) {
    std::printf("bench %s rows=%lld ms=%.3f baseline_ms=%.3f ratio=%.2f\n", name, rows, ms, base,
                base > 0 ? ms / base : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The client editor is a real window; no display is needed for it, and the offscreen
    // platform's note about size hints at every showing is noise here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (!msg.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type >= QtCriticalMsg ? "error: " : "", qPrintable(msg));
    });
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    qint64 rows = 1000000;
    QString dir;
    bool keep = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: corvane-bench-records [--rows N] [--dir DIR] [--keep]\n");
            return 2;
        }
    }
    if (rows < 1) rows = 1;
    QTemporaryDir tmp;
    if (dir.isEmpty()) dir = tmp.path();
    tmp.setAutoRemove(!keep);
    const qint64 smallRows = std::min(rows, kSmallRows);
    const QString small = QDir(dir).filePath(QStringLiteral("bench_records_%1.db").arg(smallRows));
    const QString large = QDir(dir).filePath(QStringLiteral("bench_records_%1.db").arg(rows));
    for (const auto& [path, n] : {std::pair{small, smallRows}, std::pair{large, rows}}) {
        if (QFileInfo::exists(path)) continue;
        std::fprintf(stderr, "filling %lld customers, %lld repairs into %s\n", n, 3 * n,
                     qPrintable(path));
        QElapsedTimer t;
        t.start();
        if (!fill(path, n)) return 1;
        std::fprintf(stderr, "filled in %.0f ms\n", msSince(t));
    }

    InitDataLayer();
    InitOperatorGlobals();
    AddRightItem(CurrentOperator->Rights, RightAddClient);
    Measured base, big;
    const QString sql = ServicingSearchSql(*GlobalDatabase, repairmanSearch());
    const QString shellSql = translateSql(sql, DbEngine::SQLite).text;
    if (!measure(small, smallRows, false, &base) || !measure(large, rows, true, &big)) {
        std::fprintf(stderr, "cannot open the register\n");
        return 1;
    }
    const double shell = shellMs(large, shellSql);
    const double findShell =
        shellMs(large, translateSql(ClientSearchSql(*GlobalDatabase, clientSearch()), DbEngine::SQLite).text);
    std::fprintf(stderr, "search found %d customers, find %d\n", big.searchRows, big.findRows);

    line("save_client", rows, big.saveMs, base.saveMs);
    line("load_details", rows, big.loadMs, base.loadMs);
    line("search_repairs", rows, big.searchMs, shell);
    line("find_client", rows, big.findMs, findShell);
    line("add_client", rows, big.addMs, base.addMs);
    FinalizeOperatorGlobals();
    FinalizeDataLayer();
    if (!keep && dir != tmp.path()) {
        QFile::remove(small);
        QFile::remove(large);
    }
    return 0;
}
