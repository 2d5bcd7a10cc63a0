// Sorting of the in-memory data set, against hand-worked orders and against std::stable_sort on
// larger random sets, and bookmarks through sorting and filtering.
#include "MemFixtures.h"
#include "data/MemDataSet.h"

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
    row("Name", {5, 3, 6, 2, 1, 4}); // ASCII folded, then code point order
    row("name desc , qty", {4, 1, 2, 6, 3, 5});
    row("Vip DESC, Id", {1, 4, 2, 5, 6, 3});
    row("Qty DESC ", {4, 1, 6, 2, 5, 3}); // as title clicks write it
    row("Qty DESC , Price", {4, 6, 1, 2, 5, 3});
    row("Note", {2, 5, 3, 1, 6, 4});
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
    QCOMPARE(ds->recNo(), 2);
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

QTEST_GUILESS_MAIN(TstMemSort)
#include "tst_memsort.moc"
