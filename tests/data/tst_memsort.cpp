// Sorting of the in-memory data set, against hand-worked orders and against std::stable_sort on
// larger random sets, Chinese texts in pinyin order, and bookmarks through sorting and
// filtering.
#include "data/MemDataSet.h"
#include "MemFixtures.h"

#include <QCollator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

class TstMemSort : public QObject {
    Q_OBJECT
private slots:
    void sort_data();
    void sort();
    void sortUnknownColumn();
    void sortMatchesStableSort_data();
    void sortMatchesStableSort();
    void sortKeepsCurrentRow();
    void bookmarks();
    void pinyin_data();
    void pinyin();
    void pinyinAfterChanges();
    void collationMatchesQCollator_data();
    void collationMatchesQCollator();
};

// ---- sort -----------------------------------------------------------------------------------

void TstMemSort::sort_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<qint64>>("ids");
    auto row = [](const char* o, std::initializer_list<qint64> ids) {
        QTest::newRow(o) << QString::fromUtf8(o) << QList<qint64>(ids);
    };
    row("", {1, 2, 3, 4, 5, 6});
    row("Id DESC", {6, 5, 4, 3, 2, 1});
    row("Qty", {3, 2, 5, 1, 6, 4});      // nulls first, ties in physical order
    row("Qty DESC", {4, 1, 6, 2, 5, 3}); // nulls last
    row("Qty, Id DESC", {3, 5, 2, 6, 1, 4});
    row("Qty ASC,Id DESC", {3, 5, 2, 6, 1, 4});
    row("Price", {4, 6, 3, 1, 2, 5});
    row("[Price] DESC", {2, 5, 1, 3, 6, 4});
    row("BuyDate DESC", {6, 1, 3, 2, 5, 4});
    row("BuyDate", {4, 5, 2, 3, 1, 6});
    // Pinyin order, Chinese before Latin as the Chinese collation puts them, case ignored.
    row("Name", {2, 1, 4, 5, 6, 3});
    row("name desc , qty", {3, 6, 5, 4, 1, 2});
    row("Vip DESC, Id", {1, 4, 2, 5, 6, 3});
    row("Qty DESC ", {4, 1, 6, 2, 5, 3}); // as title clicks write it
    row("Qty DESC , Price", {4, 6, 1, 2, 5, 3});
    row("Note", {2, 4, 5, 3, 1, 6});
    row("Tel DESC", {5, 6, 1, 3, 2, 4});
}

void TstMemSort::sort() {
    QFETCH(QString, order);
    QFETCH(QList<qint64>, ids);
    auto ds = customers();
    QSignalSpy reset(ds.get(), &MemDataSet::viewReset);
    ds->setSort(order);
    QCOMPARE(ds->sort(), order);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(column(*ds), ids);
    // The same order comes back after a reload.
    ds->setSort(QString());
    ds->setSort(order);
    QCOMPARE(column(*ds), ids);
}

void TstMemSort::sortUnknownColumn() {
    auto ds = customers();
    ds->setSort(QStringLiteral("Id DESC"));
    for (const char* bad : {"Foo", "Id, Bar DESC", "Id DOWN"}) {
        const QString m = message([&] { ds->setSort(QString::fromLatin1(bad)); });
        QVERIFY2(m.contains(QLatin1String("not found")), qPrintable(m));
        QCOMPARE(ds->sort(), QStringLiteral("Id DESC"));
        QCOMPARE(column(*ds), idList({6, 5, 4, 3, 2, 1}));
    }
}

// Larger random sets against std::stable_sort with a plainly written comparison, so the radix
// passes, the prefix keys of texts and the in-order shortcut are all checked.
void TstMemSort::sortMatchesStableSort_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("presorted");
    for (const char* o :
         {"K", "K DESC", "T", "T DESC, K", "F", "K, T DESC", "F DESC, T", "B, K DESC", "D DESC"}) {
        QTest::addRow("%s", o) << QString::fromLatin1(o) << false;
        QTest::addRow("%s presorted", o) << QString::fromLatin1(o) << true;
    }
}

void TstMemSort::sortMatchesStableSort() {
    QFETCH(QString, order);
    QFETCH(bool, presorted);
    std::mt19937 rng(7);
    const int n = 6000;
    struct R {
        QVariant k, t, f, b, d;
    };
    std::vector<R> data;
    const char* stems[] = {"Common-Prefix-", "common-prefix-", "Common-Prefix-X", "short", ""};
    for (int i = 0; i < n; ++i) {
        R r;
        if (rng() % 10) r.k = int(rng() % 100) - 50;
        if (rng() % 10) r.t = QString::fromLatin1(stems[rng() % 5]) + QString::number(rng() % 40);
        if (rng() % 10) r.f = (int(rng() % 2001) - 1000) / 8.0;
        if (rng() % 10) r.b = bool(rng() % 2);
        if (rng() % 10)
            r.d = QDate(2005, 1, 1).addDays(rng() % 3000).toString(QStringLiteral("yyyy-MM-dd")) +
                  QStringLiteral(" 10:%1:00").arg(rng() % 60, 2, 10, QChar(u'0'));
        data.push_back(r);
    }
    struct Key {
        int col;
        bool desc;
    };
    std::vector<Key> keys;
    for (const QString& part : order.split(u',')) {
        const QStringList w = part.trimmed().split(u' ');
        keys.push_back({int(QStringLiteral("KTFBD").indexOf(w[0])), w.size() > 1});
    }
    auto value = [&](int row, int col) -> const QVariant& {
        const R& r = data[std::size_t(row)];
        switch (col) {
        case 0:
            return r.k;
        case 1:
            return r.t;
        case 2:
            return r.f;
        case 3:
            return r.b;
        default:
            return r.d;
        }
    };
    auto less = [&](int a, int b) {
        for (const Key& k : keys) {
            const QVariant &x = value(a, k.col), &y = value(b, k.col);
            int c;
            if (!x.isValid() || !y.isValid())
                c = int(x.isValid()) - int(y.isValid());
            else if (k.col == 1 || k.col == 4)
                c = x.toString().compare(y.toString(), Qt::CaseInsensitive);
            else
                c = (x.toDouble() > y.toDouble()) - (x.toDouble() < y.toDouble());
            if (c) return k.desc ? c > 0 : c < 0;
        }
        return false;
    };
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), less);
    if (presorted) { // physical order already sorted: the shortcut must give the same result
        std::vector<R> sorted;
        for (const int i : expected)
            sorted.push_back(data[std::size_t(i)]);
        data = sorted;
        std::iota(expected.begin(), expected.end(), 0);
    }
    Rows rows;
    for (int i = 0; i < n; ++i) {
        const R& r = data[std::size_t(i)];
        rows.push_back({i, r.k, r.t, r.f, r.b, r.d});
    }
    auto ds = makeSet({{FieldKind::Integer, "Id"},
                       {FieldKind::Integer, "K"},
                       {FieldKind::WideText, "T"},
                       {FieldKind::Float, "F"},
                       {FieldKind::Boolean, "B"},
                       {FieldKind::DateTime, "D"}},
                      rows);
    ds->setSort(order);
    const QList<qint64> got = column(*ds);
    QCOMPARE(got.size(), n);
    for (int i = 0; i < n; ++i)
        if (got[i] != expected[std::size_t(i)])
            QFAIL(qPrintable(QStringLiteral("position %1: row %2, expected %3")
                                 .arg(i)
                                 .arg(got[i])
                                 .arg(expected[std::size_t(i)])));
}

void TstMemSort::sortKeepsCurrentRow() {
    auto ds = customers();
    QSignalSpy changed(ds.get(), &MemDataSet::currentChanged);
    ds->setRecNo(2); // Id 2
    ds->setSort(QStringLiteral("Price DESC"));
    QCOMPARE(ds->field(0)->asInteger(), qint64(2));
    QCOMPARE(ds->recNo(), 1);
    QCOMPARE(changed.count(), 1); // the setRecNo only
}

void TstMemSort::bookmarks() {
    auto ds = customers();
    ds->setRecNo(3);
    const qint64 bm = ds->bookmark();
    QCOMPARE(bm, qint64(2));
    ds->setSort(QStringLiteral("Name"));
    ds->first();
    QVERIFY(ds->gotoBookmark(bm));
    QCOMPARE(ds->field(0)->asInteger(), qint64(3));
    QCOMPARE(ds->recNo(), 6);
    ds->setSort(QStringLiteral("Id DESC"));
    ds->first();
    QVERIFY(ds->gotoBookmark(bm));
    QCOMPARE(ds->recNo(), 4);
    ds->setFilterText(QStringLiteral("Id <> 3"));
    ds->setFiltered(true);
    QVERIFY(!ds->gotoBookmark(bm));
    QCOMPARE(ds->recNo(), 1);
    QVERIFY(!ds->gotoBookmark(-1));
    QVERIFY(!ds->gotoBookmark(1000));
    ds->setFiltered(false);
    QVERIFY(ds->gotoBookmark(bm));
    QCOMPARE(ds->field(0)->asInteger(), qint64(3));
}

// ---- Chinese texts ----------------------------------------------------------------------------

namespace {

// Id, City, Name, Qty. In code-point order 上 < 北 < 广 < 重 and 张 < 李 < 王 < 阿, so code-point
// sorting shows in every case.
std::unique_ptr<MemDataSet> chineseCustomers() {
    const QVariant null;
    return makeSet({{FieldKind::Integer, "Id"},
                    {FieldKind::WideText, "City"},
                    {FieldKind::WideText, "Name"},
                    {FieldKind::Integer, "Qty"}},
                   {
                       {1, "上海", "张伟", 3},
                       {2, "北京", "王芳", 1},
                       {3, "上海", "李娜", 2},
                       {4, "重庆", null, 5},
                       {5, "北京", "阿强", 1},
                       {6, "上海", "alice", 4},
                       {7, "广州", "丁一", 2},
                       {8, "北京", "安娜", 3},
                       {9, null, "Bob", 1},
                       {10, "上海", "ALICE", 2},
                   });
}

QStringList texts(const MemDataSet& ds, int col) {
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << (ds.cellIsNull(r, col) ? QStringLiteral("<null>") : ds.cellText(r, col));
    return out;
}

} // namespace

void TstMemSort::pinyin_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<qint64>>("ids");
    auto row = [](const char* o, std::initializer_list<qint64> ids) {
        QTest::newRow(o) << QString::fromUtf8(o) << QList<qint64>(ids);
    };
    // Nulls first, Chinese by pinyin (阿 安 丁 李 王 张), then Latin letters with case ignored;
    // alice and ALICE tie and keep their physical order.
    row("Name", {4, 5, 8, 7, 3, 2, 1, 6, 10, 9});
    row("Name DESC", {9, 6, 10, 1, 2, 3, 7, 8, 5, 4}); // ties still in physical order
    row("City", {9, 2, 5, 8, 4, 7, 1, 3, 6, 10}); // bei, chong, guang, shang
    row("City, Name", {9, 5, 8, 2, 4, 7, 3, 1, 6, 10});
    row("City DESC, Qty", {3, 10, 1, 6, 7, 4, 2, 5, 8, 9});
    row("Qty, City", {9, 2, 5, 7, 3, 10, 8, 1, 6, 4});
}

void TstMemSort::pinyin() {
    QFETCH(QString, order);
    QFETCH(QList<qint64>, ids);
    auto ds = chineseCustomers();
    ds->setSort(order);
    QCOMPARE(column(*ds), ids);
    // Sorting the sorted view again (the in-order shortcut) and from another order agree.
    ds->setSort(order);
    QCOMPARE(column(*ds), ids);
    ds->setSort(QStringLiteral("Id DESC"));
    ds->setSort(order);
    QCOMPARE(column(*ds), ids);
}

// The sort keys of a column are kept between sorts; every change of its texts must be seen.
void TstMemSort::pinyinAfterChanges() {
    auto ds = chineseCustomers();
    const QString byName = QStringLiteral("Name");
    ds->setSort(byName);
    QCOMPARE(column(*ds), idList({4, 5, 8, 7, 3, 2, 1, 6, 10, 9}));

    QVERIFY(ds->locate(QStringLiteral("Id"), 1));
    ds->edit();
    ds->fieldByName(QStringLiteral("Name"))->setString(QStringLiteral("艾伟")); // ai: before 安
    ds->post();
    QVERIFY(ds->locate(QStringLiteral("Id"), 4));
    ds->edit();
    ds->fieldByName(QStringLiteral("Name"))->setString(QStringLiteral("Zoe")); // was null
    ds->post();
    ds->setSort(byName);
    QCOMPARE(column(*ds), idList({5, 1, 8, 7, 3, 2, 6, 10, 9, 4}));

    ds->append(); // a new row joins the next sort
    ds->fieldByName(QStringLiteral("Id"))->setInteger(11);
    ds->fieldByName(QStringLiteral("Name"))->setString(QStringLiteral("曾")); // ceng
    ds->post();
    ds->setSort(byName);
    QCOMPARE(column(*ds), idList({5, 1, 8, 11, 7, 3, 2, 6, 10, 9, 4}));

    QVERIFY(ds->locate(QStringLiteral("Id"), 8));
    ds->deleteRecord();
    ds->setSort(QStringLiteral("Name DESC"));
    QCOMPARE(column(*ds), idList({4, 9, 6, 10, 2, 3, 7, 11, 1, 5}));

    // A reload brings other texts into the same column, as many rows as before.
    const QStringList reloaded = QString::fromUtf8("王 阿 张 安 丁 李 曾 赵 钱 孙 周").split(u' ');
    Rows rows;
    for (int i = 0; i < reloaded.size(); ++i)
        rows.push_back({i + 1, QVariant(), reloaded[i]});
    fill(*ds, rows);
    QCOMPARE(ds->sort(), QStringLiteral("Name DESC"));
    QCOMPARE(texts(*ds, 2), QString::fromUtf8("周 赵 张 王 孙 钱 李 丁 曾 安 阿").split(u' '));
    ds->setSort(byName);
    QCOMPARE(column(*ds), idList({2, 4, 7, 5, 6, 9, 10, 1, 3, 8, 11}));
}

// Larger random sets against std::stable_sort with QCollator itself: Chinese names, among them
// pairs the collation reads as one word (沈阳, 重庆), Latin texts with case, accents and
// combining marks, characters that weigh as two letters, long texts with long common
// beginnings, and a view too small to rank the whole column.
void TstMemSort::collationMatchesQCollator_data() {
    QTest::addColumn<QStringList>("pool");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("desc");
    QTest::addColumn<bool>("smallView");
    const QStringList chinese = QString::fromUtf8(
        "张 王 李 赵 阿 安 丁 曾 重 长 行 单 陈 林 黄 周 吴 徐 孙 胡 朱 高 郭 何 罗 郑 梁 谢 宋 "
        "唐 许 邓 冯 韩 曹 彭 萧 田 董 潘 袁 蔡 蒋 余 于 杜 叶 程 魏 苏 吕 伟 芳 娜 秀 英 敏 静 "
        "丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 兰 霞 平 刚 桂 庆 沈 阳").split(u' ');
    // Fewer characters: more of the rows hold 沈阳 or 重庆.
    const QStringList words = chinese.mid(0, 20) + QStringList{"沈", "阳", "重", "庆"};
    // Case, accents and a combining mark: letters decide before accents and case.
    const QStringList latin = {"a", "A", "á", "b", "e", "É", "é", "z", "Z", "-", " ", "1", "0",
                               "ö", "o", "\u0301" /* combining acute */};
    // Characters that weigh as two letters (æ as ae, ß as ss) defeat the quick way.
    const QStringList expanding = latin + QStringList{"æ", "ß", "s"};
    const QStringList mixed = chinese.mid(0, 12) + expanding + QStringList{"ａ", "（", "•", "\t"};
    // Texts that differ only after their first 64 characters.
    const QStringList longTexts = {QString::fromUtf8("浙江省杭州市西湖区文三路").repeated(6), "张", "王",
                                   "阿", "Z", "a", "沈", "阳"};
    const int text = int(FieldKind::WideText);
    for (const bool desc : {false, true}) {
        const char* d = desc ? "desc" : "asc";
        QTest::addRow("chinese %s", d) << chinese << text << desc << false;
        QTest::addRow("chinese words %s", d) << words << text << desc << false;
        QTest::addRow("latin %s", d) << latin << text << desc << false;
        QTest::addRow("expanding %s", d) << expanding << text << desc << false;
        QTest::addRow("long texts %s", d) << longTexts << int(FieldKind::LongText) << desc << false;
        QTest::addRow("mixed %s", d) << mixed << text << desc << false;
        QTest::addRow("chinese small view %s", d) << chinese << text << desc << true;
        QTest::addRow("mixed small view %s", d) << mixed << text << desc << true;
        QTest::addRow("mixed variant %s", d) << mixed << int(FieldKind::Variant) << desc << false;
    }
}

void TstMemSort::collationMatchesQCollator() {
    QFETCH(QStringList, pool);
    QFETCH(int, kind);
    QFETCH(bool, desc);
    QFETCH(bool, smallView);
    std::mt19937 rng(11);
    const int n = 8000;
    Rows rows;
    std::vector<QVariant> names;
    for (int i = 0; i < n; ++i) {
        QVariant v;
        if (rng() % 12) {
            // Mostly short (names), some long enough to need several rounds of the radix sort.
            const int len = rng() % 8 ? int(1 + rng() % 3) : int(4 + rng() % 12);
            QString s;
            for (int j = 0; j < len; ++j)
                s += pool[int(rng() % pool.size())];
            v = s;
        }
        names.push_back(v);
        rows.push_back({i, v});
    }
    auto ds = makeSet({{FieldKind::Integer, "Id"}, {FieldKind(kind), "Name"}}, rows);
    if (smallView) { // a detail-sized view of a large column
        ds->setFilterText(QStringLiteral("Id < %1").arg(n / 20));
        ds->setFiltered(true);
    }
    ds->setSort(desc ? QStringLiteral("Name DESC") : QStringLiteral("Name"));

    QCollator coll{QLocale(QLocale::Chinese, QLocale::China)};
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> expected(smallView ? n / 20 : n);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const QVariant &x = names[std::size_t(a)], &y = names[std::size_t(b)];
        int c;
        if (!x.isValid() || !y.isValid())
            c = int(x.isValid()) - int(y.isValid());
        else
            c = coll.compare(x.toString(), y.toString());
        return desc ? c > 0 : c < 0;
    });
    const QList<qint64> got = column(*ds);
    QCOMPARE(got.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (got[qsizetype(i)] != expected[i])
            QFAIL(qPrintable(QStringLiteral("position %1: %2 (row %3), expected %4 (row %5)")
                                 .arg(i)
                                 .arg(names[std::size_t(got[qsizetype(i)])].toString())
                                 .arg(got[qsizetype(i)])
                                 .arg(names[std::size_t(expected[i])].toString())
                                 .arg(expected[i])));
}

QTEST_GUILESS_MAIN(TstMemSort)
#include "tst_memsort.moc"
