// corvane-bench-sort: sorting and filtering a register held in memory.
//
//   corvane-bench-sort [--rows N]
//
// Loads N generated customers (Name: random Chinese names of two or three characters; Tel:
// eleven digits) into the in-memory data set and measures:
//   sort_name_pinyin        a title-click sort by Name (setSort("Name")), the collation keys of
//                           the column built on the way; baseline: std::stable_sort of the same
//                           QStrings with QCollator::compare (zh_CN, case ignored as ours)
//   sort_name_pinyin_again  the second click on the same title (Name DESC), keys already built;
//                           same baseline
//   quick_filter_keystroke  the filter "Tel like '%13%'" set on the data set, a grid model
//                           bound to it re-reading its rows; baseline: a loop of
//                           QString::contains("13") over the same values collecting matches
// Output lines: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r>
#include "data/MemDataSet.h"
#include "grid/kxGridModel.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// A few hundred common characters: surnames first, then characters of given names.
const char16_t kSurnames[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾"
                             u"肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏"
                             u"韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴"
                             u"莫孔向汤欧阳安阿单上官司诸葛";
const char16_t kGiven[] = u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华玉萍红建国文辉力"
                          u"鹏斌宇浩凯健俊帆帅旭宁龙林欣佳梅琳丹玲雪慧莉婷颖倩晶燕海波亮飞鑫"
                          u"雷晨阳峰志宏新春兵东成博智晓晖瑞祥福贵荣昌盛德義仁礼信忠孝廉耻勤"
                          u"俭恭良让温和善美真诚朴实敬爱思源长远重行乐安康泰吉庆祯瑶琪璐琦"
                          u"琳婧妍媛嫣娴婉婵姗妮娅娇嫦娥梓涵子轩一诺依晨欣怡梓萱宇泽浩然皓"
                          u"轩睿哲博文天佑俊杰思远明轩逸辰";

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void line(const char* name, qint64 rows, double ms, double base) {
    std::printf("bench %s rows=%lld ms=%.3f baseline_ms=%.3f ratio=%.2f\n", name, rows, ms, base,
                base > 0 ? ms / base : 0.0);
    std::fflush(stdout);
}

QCollator zhCollator() {
    QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

// Id, Name, Tel; the names and telephone numbers are returned as well, for the baselines.
void load(MemDataSet& ds, qint64 rows, std::vector<QString>& names, std::vector<QString>& tels) {
    ds.addField(FieldKind::Integer, "Id", QStringLiteral("用户编码"), false);
    ds.addField(FieldKind::WideText, "Name", QStringLiteral("用户名称"), true, 20);
    ds.addField(FieldKind::WideText, "Tel", QStringLiteral("电话"), true, 15);
    const QStringView surnames(kSurnames, std::size(kSurnames) - 1);
    const QStringView given(kGiven, std::size(kGiven) - 1);
    std::mt19937 rng(20120721u);
    names.reserve(std::size_t(rows));
    tels.reserve(std::size_t(rows));
    ds.beginLoad(std::size_t(rows));
    char buf[32];
    for (qint64 id = 1; id <= rows; ++id) {
        QString name(surnames[qsizetype(rng() % surnames.size())]);
        for (unsigned n = 1 + rng() % 2; n > 0; --n)
            name += given[qsizetype(rng() % given.size())];
        const int len = std::snprintf(buf, sizeof buf, "1%010u", unsigned(rng() % 4000000000u));
        ds.appendLoadRow();
        ds.loadInteger(0, id);
        const QByteArray u = name.toUtf8();
        ds.loadText(1, u.constData(), std::size_t(u.size()));
        ds.loadText(2, buf, std::size_t(len));
        names.push_back(name);
        tels.push_back(QString::fromLatin1(buf, len));
    }
    ds.endLoad();
}

// The data set's Name column in view order equals the baseline's order (ties may differ only
// among equal names).
bool sameNames(const MemDataSet& ds, const std::vector<QString>& sorted) {
    if (ds.recordCount() != int(sorted.size())) return false;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.cellText(r, 1) != sorted[std::size_t(r)]) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else {
            std::fprintf(stderr, "usage: corvane-bench-sort [--rows N]\n");
            return 2;
        }
    }

    MemDataSet ds;
    std::vector<QString> names, tels;
    load(ds, rows, names, tels);
    const QCollator coll = zhCollator();

    // ---- sort_name_pinyin ----
    QElapsedTimer t;
    t.start();
    ds.setSort(QStringLiteral("Name"));
    const double firstMs = msSince(t);
    std::vector<QString> sorted = names;
    t.restart();
    std::stable_sort(sorted.begin(), sorted.end(), [&coll](const QString& a, const QString& b) {
        return coll.compare(a, b) < 0;
    });
    const double baseMs = msSince(t);
    if (!sameNames(ds, sorted)) {
        std::fprintf(stderr, "sort_name_pinyin: the data set's order differs from QCollator's\n");
        return 1;
    }
    line("sort_name_pinyin", rows, firstMs, baseMs);

    t.restart();
    ds.setSort(QStringLiteral("Name DESC "));
    const double againMs = msSince(t);
    std::reverse(sorted.begin(), sorted.end());
    if (!sameNames(ds, sorted)) {
        std::fprintf(stderr,
                     "sort_name_pinyin_again: the data set's order differs from QCollator's\n");
        return 1;
    }
    line("sort_name_pinyin_again", rows, againMs, baseMs);

    // ---- quick_filter_keystroke ----
    ds.setSort(QString());
    TkxGridModel model;
    model.setDataSet(&ds);
    ds.setFiltered(true);
    t.restart();
    ds.setFilterText(QStringLiteral("Tel like '%13%'"));
    const double filterMs = msSince(t);
    t.restart();
    std::vector<std::uint32_t> matches;
    for (std::size_t i = 0; i < tels.size(); ++i)
        if (tels[i].contains(QLatin1String("13"))) matches.push_back(std::uint32_t(i));
    const double loopMs = msSince(t);
    if (model.rowCount() != int(matches.size()) || ds.recordCount() != int(matches.size())) {
        std::fprintf(stderr, "quick_filter_keystroke: %d rows shown, %zu expected\n",
                     model.rowCount(), matches.size());
        return 1;
    }
    line("quick_filter_keystroke", rows, filterMs, loopMs);
    return 0;
}
