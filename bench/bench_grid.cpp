// corvane-bench-grid: the customer grid over a register held in memory.
//
//   corvane-bench-grid [--rows N]
//
// Loads N generated customers into the in-memory data set, binds the grid to it and measures:
//   grid_sort    a title click that sorts by BuyDate descending (ascending first, as the user
//                clicks twice; the second click is timed); baseline: std::stable_sort of the
//                same dates
//   grid_scroll  one page of the grid painted at a random scroll position (median of 200);
//                baseline: the 16.7 ms of one frame at 60 Hz
// Output lines: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r>
#include "data/MemDataSet.h"
#include "grid/ui/kxDBGrids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const char* const kFamily[] = {"赵", "钱", "孙", "李", "周", "吴", "郑", "王", "冯", "陈"};
const char* const kGiven[] = {"伟", "芳", "秀英", "敏", "静", "强", "磊", "洋", "艳", "勇"};
const char* const kStreets[] = {"西湖大道", "延安路", "体育场路", "庆春路", "文三路"};

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void line(const char* name, qint64 rows, double ms, double base) {
    std::printf("bench %s rows=%lld ms=%.3f baseline_ms=%.3f ratio=%.2f\n", name, rows, ms, base,
                base > 0 ? ms / base : 0.0);
    std::fflush(stdout);
}

// Id, Name, Addr, Tel, Price, BuyDate: the columns a customer list shows most.
std::vector<NaiveMsecs> load(MemDataSet& ds, qint64 rows) {
    ds.addField(FieldKind::Integer, "Id", QStringLiteral("用户编码"), false);
    ds.addField(FieldKind::WideText, "Name", QStringLiteral("用户名称"), true, 20);
    ds.addField(FieldKind::WideText, "Addr", QStringLiteral("地址"), true, 40);
    ds.addField(FieldKind::WideText, "Tel", QStringLiteral("电话"), true, 15);
    ds.addField(FieldKind::Float, "Price", QStringLiteral("单价"));
    ds.addField(FieldKind::DateTime, "BuyDate", QStringLiteral("购买日期"));
    std::mt19937 rng(20120721u);
    std::vector<NaiveMsecs> dates;
    dates.reserve(std::size_t(rows));
    const NaiveMsecs start = toNaiveMsecs(QDateTime(QDate(2005, 1, 1), QTime(0, 0)));
    ds.beginLoad(std::size_t(rows));
    char buf[96];
    for (qint64 id = 1; id <= rows; ++id) {
        ds.appendLoadRow();
        ds.loadInteger(0, id);
        int n = std::snprintf(buf, sizeof buf, "%s%s", kFamily[rng() % 10], kGiven[rng() % 10]);
        ds.loadText(1, buf, std::size_t(n));
        n = std::snprintf(buf, sizeof buf, "杭州市%s%u号", kStreets[rng() % 5], unsigned(1 + rng() % 300));
        ds.loadText(2, buf, std::size_t(n));
        n = std::snprintf(buf, sizeof buf, "13%09u", unsigned(rng() % 1000000000u));
        ds.loadText(3, buf, std::size_t(n));
        ds.loadFloat(4, 2000 + (rng() % 50) * 100);
        const NaiveMsecs d = start + NaiveMsecs(rng() % (2900u * 86400u)) * 1000;
        ds.loadDateTime(5, d);
        dates.push_back(d);
    }
    ds.endLoad();
    return dates;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else {
            std::fprintf(stderr, "usage: corvane-bench-grid [--rows N]\n");
            return 2;
        }
    }

    MemDataSet ds;
    std::vector<NaiveMsecs> dates = load(ds, rows);
    TkxDBGrid grid;
    grid.resize(1200, 800);
    grid.SetDataSet(&ds);
    grid.RebuildColumns();
    grid.show();
    QCoreApplication::processEvents();

    const int col = grid.ColumnOfField(QStringLiteral("BuyDate"));
    if (col < 0) {
        std::fprintf(stderr, "the grid shows no BuyDate column\n");
        return 1;
    }
    grid.TitleBtnClick(col); // ascending
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    grid.TitleBtnClick(col); // descending
    QCoreApplication::processEvents();
    const double sortMs = msSince(t);
    if (ds.sort().isEmpty() || !ds.active()) {
        std::fprintf(stderr, "the title click did not sort (sort '%s')\n", qPrintable(ds.sort()));
        return 1;
    }
    t.restart();
    std::stable_sort(dates.begin(), dates.end(), [](NaiveMsecs a, NaiveMsecs b) { return a > b; });
    line("grid_sort", rows, sortMs, msSince(t));

    std::mt19937 rng(7);
    QImage page(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> pages;
    QScrollBar* bar = grid.verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        bar->setValue(int(rng() % unsigned(std::max(1, bar->maximum()))));
        t.restart();
        QPainter p(&page);
        grid.viewport()->render(&p);
        p.end();
        pages.push_back(msSince(t));
    }
    std::sort(pages.begin(), pages.end());
    line("grid_scroll", rows, pages[pages.size() / 2], 1000.0 / 60.0);
    return 0;
}
