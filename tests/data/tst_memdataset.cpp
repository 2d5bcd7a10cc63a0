// The in-memory data set: the date helpers, kinds and conversions, cursor and states, editing
// and master-detail, on small hand-made fixtures.
#include "data/MemDataSet.h"
#include "data/NaiveDate.h"
#include "MemFixtures.h"
#include "support/CommaLocale.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <random>

// Test class for the in-memory data set, run by QtTest. Each private slot is one test, and a slot
// ending in _data fills the row table that the test of the same name reads with QFETCH.
class TstMemDataSet : public QObject {
    Q_OBJECT
private slots:
    void dateParse_data();
    void dateParse();
    void dateReject_data();
    void dateReject();
    void dateRoundTrip_data();
    void dateRoundTrip();

    void nullReading_data();
    void nullReading();
    void asString_data();
    void asString();
    void setValueConversion_data();
    void setValueConversion();
    void numbersIgnoreLocale_data();
    void numbersIgnoreLocale();
    void byteOrderMarkKept();
    void textNotTruncated();
    void bigTexts();

    void cursor();
    void cursorOnEmptySet();
    void currentChangedSignals();
    void editPostCancel();
    void editErrors();
    void movingWhileEditingPosts();
    void appendGoesToEnd();
    void deleteRecord();
    void deleteAll();
    void locate();
    void cellAccess();
    void closeAndReopen();

    void masterDetail();
    void masterDetailIndex();
};

// ---- date helpers ---------------------------------------------------------------------------

void TstMemDataSet::dateParse_data() {
    // The rows show the canonical text: a T separator becomes a space, one-digit parts are padded,
    // missing seconds are written as :00, and milliseconds are kept in the value but dropped from
    // the text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<QString>("formatted");
    const QDate d(2012, 7, 21);
    QTest::newRow("date") << "2012-07-21" << QDateTime(d, QTime(0, 0)) << "2012-07-21";
    QTest::newRow("date time") << "2012-07-21 10:19:00" << QDateTime(d, QTime(10, 19))
                               << "2012-07-21 10:19:00";
    QTest::newRow("T") << "2012-07-21T10:19:05" << QDateTime(d, QTime(10, 19, 5))
                       << "2012-07-21 10:19:05";
    QTest::newRow("no seconds") << "2012-07-21 10:19" << QDateTime(d, QTime(10, 19))
                                << "2012-07-21 10:19:00";
    QTest::newRow("msecs") << "2012-07-21 10:19:00.250" << QDateTime(d, QTime(10, 19, 0, 250))
                           << "2012-07-21 10:19:00";
    // Only a value that is exactly midnight, milliseconds included, formats as a date alone; 500
    // ms past midnight already gets the full time part.
    QTest::newRow("just after midnight")
        << "2012-07-21 00:00:00.500" << QDateTime(d, QTime(0, 0, 0, 500)) << "2012-07-21 00:00:00";
    // Digits after the third fractional one are cut, not rounded: .123456 gives 123 ms.
    QTest::newRow("microseconds cut")
        << "2012-07-21 10:19:00.123456" << QDateTime(d, QTime(10, 19, 0, 123))
        << "2012-07-21 10:19:00";
    QTest::newRow("one-digit parts")
        << "2012-7-1 8:05:09" << QDateTime(QDate(2012, 7, 1), QTime(8, 5, 9))
        << "2012-07-01 08:05:09";
    QTest::newRow("leap day") << "2000-02-29" << QDateTime(QDate(2000, 2, 29), QTime(0, 0))
                              << "2000-02-29";
    QTest::newRow("before 1970") << "1969-12-31 23:59:59"
                                 << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59))
                                 << "1969-12-31 23:59:59";
    // The first and last representable years bound the range the parser has to accept.
    QTest::newRow("year 1") << "0001-01-01" << QDateTime(QDate(1, 1, 1), QTime(0, 0))
                            << "0001-01-01";
    QTest::newRow("year 9999") << "9999-12-31 23:59:59"
                               << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))
                               << "9999-12-31 23:59:59";
}

// Every row must parse, give the same count as toNaiveMsecs of the expected value, convert back to
// that exact QDateTime, and format to the canonical text.
void TstMemDataSet::dateParse() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(QString, formatted);
    const QByteArray u = text.toUtf8();
    // The -1 start value has to be overwritten by a successful parse.
    NaiveMsecs ms = -1;
    // The parser takes a pointer and a byte count, so the UTF-8 bytes are passed without relying
    // on a terminating zero.
    QVERIFY(parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms));
    QCOMPARE(ms, toNaiveMsecs(expected));
    QCOMPARE(fromNaiveMsecs(ms), expected);
    QCOMPARE(formatNaiveMsecs(ms), formatted);
}

// Rejected forms: month or day out of range, February 29 in a non-leap year (a year divisible by
// 100 but not by 400 included), two- or five-digit years, other separators, an incomplete date,
// hour 24, minute or second 60, trailing junk, a doubled or trailing space, a dot with no digits,
// a three-digit month and a leading space.
void TstMemDataSet::dateReject_data() {
    QTest::addColumn<QString>("text");
    for (const char* t : {"2012-13-01",
                          "2012-00-10",
                          "2013-02-29",
                          "1900-02-29",
                          "2012-07-32",
                          "2012-07-00",
                          "12-07-21",
                          "20120-07-21",
                          "2012/07/21",
                          "2012-07",
                          "garbage",
                          "",
                          "2012-07-21 24:00:00",
                          "2012-07-21 10:60",
                          "2012-07-21 10:19:60",
                          "2012-07-21 10",
                          "2012-07-21 10:19:00x",
                          "2012-07-21  10:19",
                          "2012-07-21 ",
                          "2012-07-21 10:19:00.",
                          "2012-007-21",
                          " 2012-07-21"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

// A failed parse must leave the output untouched; the sentinel 12345 would show any partial write.
void TstMemDataSet::dateReject() {
    QFETCH(QString, text);
    const QByteArray u = text.toUtf8();
    NaiveMsecs ms = 12345;
    QVERIFY(!parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms));
    QCOMPARE(ms, NaiveMsecs(12345));
}

// Values around zero check that negative counts work: -1 is one millisecond before the epoch. The
// other rows cover an odd millisecond, an early year and a leap day in a year divisible by 400.
void TstMemDataSet::dateRoundTrip_data() {
    QTest::addColumn<NaiveMsecs>("ms");
    QTest::newRow("epoch") << NaiveMsecs(0);
    QTest::newRow("one msec before") << NaiveMsecs(-1);
    QTest::newRow("2012") << toNaiveMsecs(QDateTime(QDate(2012, 7, 21), QTime(10, 19, 0, 7)));
    QTest::newRow("1601") << toNaiveMsecs(QDateTime(QDate(1601, 1, 1), QTime(0, 0)));
    QTest::newRow("2400 leap") << toNaiveMsecs(QDateTime(QDate(2400, 2, 29), QTime(23, 0)));
}

// Each value must survive msecs → QDateTime → msecs unchanged. The expected text uses the
// date-only form only when the time is exactly midnight; -1 is 23:59:59.999 on the previous day
// and formats with 23:59:59, the .999 being dropped.
void TstMemDataSet::dateRoundTrip() {
    QFETCH(NaiveMsecs, ms);
    QCOMPARE(toNaiveMsecs(fromNaiveMsecs(ms)), ms);
    const QDateTime dt = fromNaiveMsecs(ms);
    const QString expected = dt.time() == QTime(0, 0)
                                 ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                 : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QCOMPARE(formatNaiveMsecs(ms), expected);
}

// ---- kinds and conversions ------------------------------------------------------------------

void TstMemDataSet::nullReading_data() {
    // One row for each of the nine kinds listed, each stored as null.
    QTest::addColumn<int>("kind");
    QTest::newRow("integer") << int(FieldKind::Integer);
    QTest::newRow("float") << int(FieldKind::Float);
    QTest::newRow("datetime") << int(FieldKind::DateTime);
    QTest::newRow("boolean") << int(FieldKind::Boolean);
    QTest::newRow("text") << int(FieldKind::Text);
    QTest::newRow("widetext") << int(FieldKind::WideText);
    QTest::newRow("longtext") << int(FieldKind::LongText);
    QTest::newRow("blob") << int(FieldKind::Blob);
    QTest::newRow("variant") << int(FieldKind::Variant);
}

// A null cell of any kind reads as the empty or zero default of each reader instead of failing,
// both through the field and through the cell accessors.
void TstMemDataSet::nullReading() {
    QFETCH(int, kind);
    const FieldKind k = FieldKind(kind);
    // A one-field, one-row set whose single value is null; the cursor is on that row.
    auto ds = makeSet({{k, "V"}}, {{QVariant()}});
    TField* f = ds->field(0);
    QVERIFY(f->isNull());
    QVERIFY(!f->value().isValid());
    QCOMPARE(f->asString(), QString());
    QCOMPARE(f->asInteger(), qint64(0));
    QCOMPARE(f->asFloat(), 0.0);
    QCOMPARE(f->asBoolean(), false);
    QVERIFY(!f->asDateTime().isValid());
    QVERIFY(f->asBytes().isEmpty());
    QVERIFY(ds->cellIsNull(0, 0));
    QCOMPARE(ds->cellText(0, 0), QString());
    // The edit buffer starts from the same null.
    ds->edit();
    QVERIFY(f->isNull());
    QCOMPARE(f->asString(), QString());
}

// The expected texts show the number rules: whole floats print without a fraction, at most 15
// significant digits are kept (so 0.1 + 0.2 reads 0.3 and 1/3 gives fifteen 3s), and a capital E
// exponent is used from 1E15 up and for 1.5E-7, while 0.00001 stays fixed. Booleans read True and
// False.
void TstMemDataSet::asString_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, FieldKind k, const QVariant& v, const char* text) {
        QTest::newRow(name) << int(k) << v << QString::fromUtf8(text);
    };
    row("int", FieldKind::Integer, 42, "42");
    row("negative int", FieldKind::Integer, -7, "-7");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the integer has to reach its
    // text without passing through floating point.
    row("int64", FieldKind::Integer, qlonglong(9007199254740993LL), "9007199254740993");
    row("float", FieldKind::Float, 1234.5, "1234.5");
    row("whole float", FieldKind::Float, 3.0, "3");
    row("float sum", FieldKind::Float, 0.1 + 0.2, "0.3");
    row("third", FieldKind::Float, 1.0 / 3, "0.333333333333333");
    row("negative float", FieldKind::Float, -2.25, "-2.25");
    // Fifteen digits still print in fixed form; the next row with sixteen switches to the exponent
    // form.
    row("15 digits", FieldKind::Float, 123456789012345.0, "123456789012345");
    row("1E15", FieldKind::Float, 1e15, "1E15");
    row("big", FieldKind::Float, 1.5e20, "1.5E20");
    row("small fixed", FieldKind::Float, 0.00001, "0.00001");
    row("tiny", FieldKind::Float, 1.5e-7, "1.5E-7");
    row("zero", FieldKind::Float, 0.0, "0");
    row("price", FieldKind::Float, 1999.99, "1999.99");
    row("midnight", FieldKind::DateTime, "2012-07-21", "2012-07-21");
    row("with time", FieldKind::DateTime, "2012-07-21 10:19:00", "2012-07-21 10:19:00");
    row("true", FieldKind::Boolean, true, "True");
    row("false", FieldKind::Boolean, false, "False");
    row("chinese", FieldKind::WideText, "浙江省杭州市解放路1号", "浙江省杭州市解放路1号");
    row("empty text", FieldKind::Text, "", "");
    // The blob holds a zero byte in its middle, so the test compares it as bytes.
    row("blob", FieldKind::Blob, QByteArray("ab\0c", 4), "ab\0c");
    row("variant float", FieldKind::Variant, 2.5, "2.5");
    row("variant int", FieldKind::Variant, qlonglong(12), "12");
    row("variant text", FieldKind::Variant, "中文", "中文");
}

// Each row loads a single value and must not read as null. Blobs are checked only by their bytes,
// and every other kind must give the same text through the field and through cellText.
void TstMemDataSet::asString() {
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    auto ds = makeSet({{FieldKind(kind), "V"}}, {{value}});
    QVERIFY(!ds->field(0)->isNull());
    if (FieldKind(kind) == FieldKind::Blob) {
        QCOMPARE(ds->field(0)->asBytes(), value.toByteArray());
        return;
    }
    QCOMPARE(ds->field(0)->asString(), text);
    QCOMPARE(ds->cellText(0, 0), text);
}

// A desktop with a decimal comma changes neither the texts of numbers nor how texts are read
// back into numbers.
void TstMemDataSet::numbersIgnoreLocale_data() {
    // Besides numbers stored as numbers, the last row writes a float as text, which must be read
    // without the locale.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, FieldKind k, const QVariant& v, const char* text) {
        QTest::newRow(name) << int(k) << v << QString::fromUtf8(text);
    };
    row("fraction", FieldKind::Float, 1234.75, "1234.75");
    row("whole", FieldKind::Float, 3200.0, "3200");
    row("negative", FieldKind::Float, -0.5, "-0.5");
    row("small fixed", FieldKind::Float, 0.00001, "0.00001");
    row("exponent", FieldKind::Float, 1.5e20, "1.5E20");
    row("big int", FieldKind::Integer, qlonglong(1234567890123LL), "1234567890123");
    row("variant float", FieldKind::Variant, 2.5, "2.5");
    row("float from text", FieldKind::Float, "1234.75", "1234.75");
}

void TstMemDataSet::numbersIgnoreLocale() {
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // The guard stays alive for the whole test, so both the writes and the reads below run under a
    // decimal-comma locale.
    CommaLocale comma;
    if (!comma.cLocale()) qWarning("no comma locale for the C library: only Qt's side is checked");
    // The set starts null and the value goes in through edit, setValue and post, so both the
    // conversion on write and the formatting on read run under the comma locale.
    auto ds = makeSet({{FieldKind(kind), "V"}}, {{QVariant()}});
    ds->edit();
    ds->field(0)->setValue(value);
    ds->post();
    QCOMPARE(ds->field(0)->asString(), text);
    QCOMPARE(ds->cellText(0, 0), text);
    // The text reads back as the same number.
    ds->edit();
    ds->field(0)->setValue(text);
    ds->post();
    QCOMPARE(ds->field(0)->asString(), text);
    if (FieldKind(kind) == FieldKind::Float) {
        QCOMPARE(ds->field(0)->asFloat(), text.toDouble());
        // A comma is no decimal separator here, whatever the desktop says.
        ds->edit();
        // A comma decimal text must throw AppError; cancel then drops the failed edit, and the
        // stored row keeps the earlier value.
        QVERIFY_THROWS_EXCEPTION(AppError, ds->field(0)->setValue(QStringLiteral("1234,75")));
        ds->cancel();
    }
}

// A leading byte order mark is part of the text: stored, loaded and read back as it is.
void TstMemDataSet::byteOrderMarkKept() {
    // The mark is U+FEFF at the front of the text.
    const QString text = QStringLiteral("\uFEFFabc");
    // The mark goes through a wide-text field and a variant field, both written with setString.
    auto ds = makeSet({{FieldKind::WideText, "T"}, {FieldKind::Variant, "V"}}, {{QVariant(), QVariant()}});
    ds->edit();
    ds->field(0)->setString(text);
    ds->field(1)->setString(text);
    ds->post();
    QCOMPARE(ds->field(0)->asString(), text);
    QCOMPARE(ds->cellText(0, 0), text);
    QCOMPARE(ds->field(1)->asString(), text);
    QCOMPARE(ds->cellValue(0, 0).toString(), text);
    // Loaded as the record-set layer does, from UTF-8 bytes.
    const QByteArray utf8 = text.toUtf8();
    MemDataSet loaded;
    loaded.addField(FieldKind::WideText, QStringLiteral("T"));
    loaded.addField(FieldKind::Variant, QStringLiteral("V"));
    // Load protocol: beginLoad, then appendLoadRow before each row's load calls, then endLoad.
    // Text columns take raw UTF-8 bytes with a length, and variant columns take a QVariant.
    loaded.beginLoad();
    loaded.appendLoadRow();
    loaded.loadText(0, utf8.constData(), std::size_t(utf8.size()));
    loaded.loadVariant(1, text);
    loaded.endLoad();
    QCOMPARE(loaded.field(0)->asString(), text);
    QCOMPARE(loaded.field(1)->asString(), text);
    // Sorting builds keys from the same bytes and leaves the texts alone.
    loaded.setSort(QStringLiteral("T"));
    QCOMPARE(loaded.cellText(0, 0), text);
}

// The text column holds asString after the write, or "<null>" when the field must end up null;
// rows marked as failing must throw and have no text.
void TstMemDataSet::setValueConversion_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("text"); // asString afterwards; "<null>" for null
    QTest::addColumn<bool>("fails");
    auto ok = [](const char* name, FieldKind k, const QVariant& v, const char* text) {
        QTest::newRow(name) << int(k) << v << QString::fromUtf8(text) << false;
    };
    auto bad = [](const char* name, FieldKind k, const QVariant& v) {
        QTest::newRow(name) << int(k) << v << QString() << true;
    };
    // Integers accept trimmed text, round a float (2.6 gives 3), take true as 1 and turn empty
    // text into null, but refuse letters, a date and decimal text such as "12.5".
    ok("int from text", FieldKind::Integer, "12", "12");
    ok("int from padded text", FieldKind::Integer, " 12 ", "12");
    ok("int from float rounds", FieldKind::Integer, 2.6, "3");
    ok("int from bool", FieldKind::Integer, true, "1");
    ok("int from empty text is null", FieldKind::Integer, "", "<null>");
    ok("int null", FieldKind::Integer, QVariant(), "<null>");
    bad("int from letters", FieldKind::Integer, "abc");
    bad("int from date", FieldKind::Integer, QDateTime(QDate(2012, 7, 21), QTime(0, 0)));
    bad("int from 12.5 text", FieldKind::Integer, "12.5");
    // Floats accept numeric text and integers and refuse text that is not a number.
    ok("float from text", FieldKind::Float, "1234.5", "1234.5");
    ok("float from int", FieldKind::Float, 7, "7");
    bad("float from letters", FieldKind::Float, "x1");
    // Dates accept QDate, QDateTime and canonical text; an invalid QDate gives null, while an
    // impossible month and a plain number are refused.
    ok("date from QDate", FieldKind::DateTime, QDate(2012, 7, 21), "2012-07-21");
    ok("date from QDateTime", FieldKind::DateTime, QDateTime(QDate(2012, 7, 21), QTime(10, 19)),
       "2012-07-21 10:19:00");
    ok("date from text", FieldKind::DateTime, "2012-07-21 10:19:00", "2012-07-21 10:19:00");
    ok("date from invalid QDate is null", FieldKind::DateTime, QDate(), "<null>");
    bad("date month 13", FieldKind::DateTime, "2012-13-01");
    bad("date from number", FieldKind::DateTime, 5);
    // Booleans accept True and false in either case and 1 or 0 as numbers or text; any other word
    // is refused.
    ok("bool from True", FieldKind::Boolean, "True", "True");
    ok("bool from false", FieldKind::Boolean, "false", "False");
    ok("bool from 1", FieldKind::Boolean, 1, "True");
    ok("bool from 0 text", FieldKind::Boolean, "0", "False");
    bad("bool from maybe", FieldKind::Boolean, "maybe");
    // Text kinds format other values with the same rules as asString, and empty text stays an
    // empty text instead of becoming null.
    ok("text from int", FieldKind::WideText, 42, "42");
    ok("text from float", FieldKind::WideText, 3.5, "3.5");
    ok("text from date", FieldKind::Text, QDate(2012, 7, 21), "2012-07-21");
    ok("text from bool", FieldKind::Text, true, "True");
    ok("text empty stays text", FieldKind::Text, "", "");
    ok("long text chinese", FieldKind::LongText, "客户要求周末上门", "客户要求周末上门");
    ok("variant keeps", FieldKind::Variant, 2.5, "2.5");
}

// Each row starts from a single null field named Qty, in edit state.
void TstMemDataSet::setValueConversion() {
    QFETCH(int, kind);
    QFETCH(QVariant, input);
    QFETCH(QString, text);
    QFETCH(bool, fails);
    auto ds = makeSet({{FieldKind(kind), "Qty"}}, {{QVariant()}});
    ds->edit();
    TField* f = ds->field(0);
    if (fails) {
        // A failing write must throw, and the error text must quote the field name. The test
        // returns without posting.
        const QString m = message([&] { f->setValue(input); });
        QVERIFY2(m.contains(QLatin1String("'Qty'")), qPrintable(m));
        return;
    }
    f->setValue(input);
    ds->post();
    // The "<null>" marker stands for a null field, which no text comparison can check.
    if (text == QLatin1String("<null>")) {
        QVERIFY(f->isNull());
    } else {
        QVERIFY(!f->isNull());
        QCOMPARE(f->asString(), text);
    }
}

// The field is declared with a width of 5, which displayWidth reports, yet a much longer text is
// stored and read back whole.
void TstMemDataSet::textNotTruncated() {
    auto ds = std::make_unique<MemDataSet>();
    TField* f = ds->addField(FieldKind::Text, QStringLiteral("Tel"), QString(), true, 5);
    QCOMPARE(f->displayWidth(), 5);
    // fill loads the given rows and opens the set, so there is a current row to edit.
    fill(*ds, {{"1"}});
    ds->edit();
    f->setString(QStringLiteral("0571-88886666 转 808"));
    ds->post();
    QCOMPARE(f->asString(), QStringLiteral("0571-88886666 转 808"));
}

// Texts spread over several arena chunks, one over the chunk size, and edits of both.
void TstMemDataSet::bigTexts() {
    // 3000 texts of 1000 to 3999 bytes each fill many chunks, and the texts pushed after them
    // probe the sizes around the chunk limits, ending with one multi-byte character.
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::LongText, QStringLiteral("T"));
    std::vector<QByteArray> values;
    for (int i = 0; i < 3000; ++i)
        values.push_back(QByteArray(1000 + i, char('a' + i % 26)));
    values.push_back(QByteArray(5 << 20, 'x'));       // bigger than a chunk
    values.push_back(QByteArray((1 << 20) + 1, 'y')); // just over the own-chunk limit
    values.push_back(QByteArray((1 << 20) - 1, 'z')); // just under it
    values.push_back(QString::fromUtf8("尾").toUtf8());
    ds->beginLoad();
    for (const QByteArray& v : values) {
        ds->appendLoadRow();
        ds->loadText(0, v.constData(), std::size_t(v.size()));
    }
    ds->endLoad();
    // 3004 rows: 3000 generated plus four special ones.
    QCOMPARE(ds->recordCount(), int(values.size()));
    // Each row must give back its exact bytes; the row number goes into the failure message.
    for (int r = 0; r < int(values.size()); ++r)
        QVERIFY2(ds->cellValue(r, 0).toString().toUtf8() == values[std::size_t(r)],
                 qPrintable(QString::number(r)));
    // Record numbers count from 1, so 3001 is values[3000], the 5 MiB text.
    ds->setRecNo(3001);
    QCOMPARE(ds->field(0)->asBytes(), values[3000]);
    // The replacement is 6 << 20 characters of a character that takes more than one byte in UTF-8,
    // so it is stored far larger than the text it replaces.
    const QString big(6 << 20, u'中');
    ds->edit();
    ds->field(0)->setString(big);
    ds->post();
    QCOMPARE(ds->field(0)->asString(), big);
    // The edit of one big row must leave the first and the last rows as they were.
    QCOMPARE(ds->cellText(0, 0).toUtf8(), values[0]);
    QCOMPARE(ds->cellText(int(values.size()) - 1, 0), QString::fromUtf8("尾"));
}

// ---- cursor and states ----------------------------------------------------------------------

void TstMemDataSet::cursor() {
    // The customers fixture holds six rows with Ids 1 to 6 in order. After opening, the cursor is
    // on record 1 with bof set.
    auto ds = customers();
    QVERIFY(ds->active());
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QCOMPARE(ds->recordCount(), 6);
    QCOMPARE(ds->recNo(), 1);
    QVERIFY(ds->bof());
    QVERIFY(!ds->eof());
    QList<qint64> seen;
    // The loop ends when next on the last row sets eof; the cursor does not move past that row.
    for (ds->first(); !ds->eof(); ds->next())
        seen << ds->field(0)->asInteger();
    QCOMPARE(seen, idList({1, 2, 3, 4, 5, 6}));
    QCOMPARE(ds->recNo(), 6); // next past the end sets eof but stays on the last row
    QCOMPARE(ds->field(0)->asInteger(), qint64(6));
    ds->prior();
    QVERIFY(!ds->eof());
    QCOMPARE(ds->recNo(), 5);
    // prior on the first row leaves bof set and the cursor on record 1.
    ds->first();
    QVERIFY(ds->bof());
    ds->prior();
    QVERIFY(ds->bof());
    QCOMPARE(ds->recNo(), 1);
    ds->next();
    QVERIFY(!ds->bof());
    // last sets eof at once, without a further next.
    ds->last();
    QVERIFY(ds->eof());
    QCOMPARE(ds->field(0)->asInteger(), qint64(6));
    // setRecNo clamps out-of-range numbers: 0 becomes 1 and 99 becomes 6.
    ds->setRecNo(0);
    QCOMPARE(ds->recNo(), 1);
    ds->setRecNo(99);
    QCOMPARE(ds->recNo(), 6);
    ds->setRecNo(3);
    QCOMPARE(ds->field(1)->asString(), QStringLiteral("Zhang San"));
    // Field lookup by name ignores case. findField returns null for an unknown name, while
    // fieldByName throws with the message checked below.
    QCOMPARE(ds->fieldByName(QStringLiteral("NAME")), ds->field(1));
    QVERIFY(!ds->findField(QStringLiteral("Nope")));
    QCOMPARE(message([&] { ds->fieldByName(QStringLiteral("Nope")); }),
             QStringLiteral("Field 'Nope' not found"));
}

// An open set with no rows is active yet has record number 0 and bookmark -1, and every move
// leaves both bof and eof set.
void TstMemDataSet::cursorOnEmptySet() {
    auto ds = makeSet({{FieldKind::Integer, "Id"}}, {});
    QVERIFY(ds->active());
    QVERIFY(ds->isEmpty());
    QCOMPARE(ds->recNo(), 0);
    QCOMPARE(ds->bookmark(), qint64(-1));
    // Each move is called through a pointer to member function, so one loop body checks all four.
    for (auto move :
         {&MemDataSet::first, &MemDataSet::next, &MemDataSet::prior, &MemDataSet::last}) {
        (ds.get()->*move)();
        QVERIFY(ds->eof());
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 0);
    }
    // With no current row, fields read as null and locate finds nothing.
    QVERIFY(ds->field(0)->isNull());
    QVERIFY(!ds->locate(QStringLiteral("Id"), 1));
    // setRecNo cannot move onto a row that does not exist, so the record number stays 0.
    ds->setRecNo(1);
    QCOMPARE(ds->recNo(), 0);

    // A set with fields that was never opened is inactive, empty and at eof, but moving its cursor
    // throws.
    MemDataSet closed;
    closed.addField(FieldKind::Integer, QStringLiteral("Id"));
    QVERIFY(!closed.active());
    QVERIFY(closed.isEmpty());
    QVERIFY(closed.eof());
    QCOMPARE(message([&] { closed.first(); }),
             QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// The open emits currentChanged once. first raises the count even though the cursor was already on
// row 1, while next at the end and setRecNo to the current row emit nothing.
void TstMemDataSet::currentChangedSignals() {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, QStringLiteral("Id"));
    QSignalSpy changed(ds.get(), &MemDataSet::currentChanged);
    QSignalSpy opened(ds.get(), &MemDataSet::opened);
    fill(*ds, {{1}, {2}, {3}});
    QCOMPARE(opened.count(), 1);
    QCOMPARE(changed.count(), 1); // the open
    ds->first();
    QCOMPARE(changed.count(), 2);
    ds->next();
    ds->next();
    QCOMPARE(changed.count(), 4);
    ds->next(); // at the end: no move
    QCOMPARE(changed.count(), 4);
    ds->setRecNo(3);
    QCOMPARE(changed.count(), 4);
    // locate moves from record 3 to record 1, a real move, so one more signal.
    ds->locate(QStringLiteral("Id"), 1);
    QCOMPARE(changed.count(), 5);

    // An open without rows has no current row to announce.
    changed.clear();
    fill(*ds, {});
    QCOMPARE(changed.count(), 0);
    QCOMPARE(opened.count(), 2);
}

// Edits go to a buffer. The fields and the cell of the current row, view row 1 counting from 0,
// show the buffer, while other rows show stored values.
void TstMemDataSet::editPostCancel() {
    auto ds = customers();
    TField* name = ds->fieldByName(QStringLiteral("Name"));
    TField* qty = ds->fieldByName(QStringLiteral("Qty"));
    QSignalSpy rowChanged(ds.get(), &MemDataSet::rowChanged);
    QSignalSpy stateChanged(ds.get(), &MemDataSet::stateChanged);
    ds->setRecNo(2);
    ds->edit();
    QCOMPARE(ds->state(), MemDataSet::State::Edit);
    name->setString(QStringLiteral("李娜娜"));
    qty->setInteger(5);
    QCOMPARE(name->asString(), QStringLiteral("李娜娜")); // the buffer
    QCOMPARE(ds->cellText(1, 1), QStringLiteral("李娜娜"));
    QCOMPARE(ds->cellText(0, 1), QStringLiteral("王伟"));
    // post writes the buffer back and emits rowChanged once, with the zero-based view row 1.
    ds->post();
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QCOMPARE(rowChanged.count(), 1);
    QCOMPARE(rowChanged.at(0).at(0).toInt(), 1);
    QCOMPARE(name->asString(), QStringLiteral("李娜娜"));
    QCOMPARE(qty->asInteger(), qint64(5));

    // cancel restores both fields from the stored row and emits no rowChanged.
    ds->edit();
    name->setString(QStringLiteral("x"));
    qty->clear();
    QVERIFY(qty->isNull());
    ds->cancel();
    QCOMPARE(name->asString(), QStringLiteral("李娜娜"));
    QCOMPARE(qty->asInteger(), qint64(5));
    QCOMPARE(rowChanged.count(), 1);
    // Four state changes: into Edit and back to Browse for the posted edit, and the same again for
    // the cancelled one.
    QCOMPARE(stateChanged.count(), 4);
}

// Writing a field in Browse state throws. After close, edit and append throw, while adding a field
// to the closed set is allowed; message returns an empty text when nothing was thrown.
void TstMemDataSet::editErrors() {
    auto ds = customers();
    QVERIFY(message([&] {
                ds->field(1)->setString(QStringLiteral("x"));
            }).contains(QLatin1String("not in edit or insert mode")));
    ds->close();
    QVERIFY(message([&] { ds->edit(); }).contains(QLatin1String("closed dataset")));
    QVERIFY(message([&] { ds->append(); }).contains(QLatin1String("closed dataset")));
    QVERIFY(message([&] { ds->addField(FieldKind::Integer, QStringLiteral("X")); }).isEmpty());

    // An open set with no rows refuses edit and delete, and it refuses new fields because it is
    // open, but append works and post stores its first row.
    auto empty = makeSet({{FieldKind::Integer, "Id"}}, {});
    QVERIFY(message([&] { empty->edit(); }).contains(QLatin1String("empty dataset")));
    QVERIFY(message([&] { empty->deleteRecord(); }).contains(QLatin1String("empty dataset")));
    QVERIFY(message([&] {
                empty->addField(FieldKind::Integer, QStringLiteral("X"));
            }).contains(QLatin1String("open dataset")));
    empty->append();
    empty->field(0)->setInteger(7);
    empty->post();
    QCOMPARE(empty->recordCount(), 1);
    QCOMPARE(empty->field(0)->asInteger(), qint64(7));
}

// Moving the cursor during an edit posts it first: next stores the change and returns to Browse.
// first then posts the appended row, which lands at view index 6.
void TstMemDataSet::movingWhileEditingPosts() {
    auto ds = customers();
    ds->edit();
    ds->field(1)->setString(QStringLiteral("changed"));
    ds->next();
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QCOMPARE(ds->cellText(0, 1), QStringLiteral("changed"));
    ds->append();
    ds->field(0)->setInteger(70);
    ds->first();
    QCOMPARE(ds->recordCount(), 7);
    QCOMPARE(ds->recNo(), 1);
    QCOMPARE(ds->cellValue(6, 0).toLongLong(), qint64(70));
    ds->edit();
    ds->field(1)->setString(QStringLiteral("again"));
    // The edit is on record 1, which holds Id 1, so locating Id 1 after the re-sort finds the
    // posted text.
    ds->setSort(QStringLiteral("Id DESC")); // rebuilding the view posts as well
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QVERIFY(ds->locate(QStringLiteral("Id"), 1));
    QCOMPARE(ds->field(1)->asString(), QStringLiteral("again"));
}

// Cancelling an append drops the new row and returns the cursor to record 2, where it was.
void TstMemDataSet::appendGoesToEnd() {
    auto ds = customers();
    ds->setSort(QStringLiteral("Name DESC"));
    ds->setRecNo(2);
    QSignalSpy reset(ds.get(), &MemDataSet::viewReset);
    ds->append();
    QCOMPARE(ds->state(), MemDataSet::State::Insert);
    QVERIFY(ds->field(0)->isNull());
    ds->cancel();
    QCOMPARE(ds->recordCount(), 6);
    QCOMPARE(ds->recNo(), 2);

    // The posted row goes to the end of the current order, whatever the sort key says, and the
    // view is reset once.
    ds->append();
    ds->field(0)->setInteger(7);
    ds->field(1)->setString(QStringLiteral("aaa")); // would sort elsewhere, stays at the end
    ds->post();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(ds->recordCount(), 7);
    QCOMPARE(ds->recNo(), 7);
    QCOMPARE(ds->field(1)->asString(), QStringLiteral("aaa"));
    QCOMPARE(column(*ds), idList({3, 6, 5, 4, 1, 2, 7}));
    // A field not written during the append stays null.
    QVERIFY(ds->field(2)->isNull());
    // A new sort takes it in.
    ds->setSort(QStringLiteral("Name"));
    // Re-sorting places the new row by its Name like any other row.
    QCOMPARE(column(*ds), idList({2, 1, 4, 7, 5, 6, 3}));
}

// Deleting record 3 (Id 3) resets the view once. The cursor keeps record number 3, now showing Id
// 4, and the deleted row's bookmark can no longer be reached.
void TstMemDataSet::deleteRecord() {
    auto ds = customers();
    QSignalSpy reset(ds.get(), &MemDataSet::viewReset);
    ds->setRecNo(3);
    const qint64 bm = ds->bookmark();
    ds->deleteRecord();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(ds->recordCount(), 5);
    QCOMPARE(ds->recNo(), 3);
    QCOMPARE(ds->field(0)->asInteger(), qint64(4));
    QVERIFY(!ds->gotoBookmark(bm));
    // Deleting the last row moves the cursor onto the new last row: record 4, Id 5.
    ds->last();
    ds->deleteRecord();
    QCOMPARE(ds->recNo(), 4);
    QCOMPARE(ds->field(0)->asInteger(), qint64(5));
    // Deleted rows stay gone through sorting and filtering.
    ds->setSort(QStringLiteral("Id DESC"));
    QCOMPARE(column(*ds), idList({5, 4, 2, 1}));
    ds->setFilterText(QStringLiteral("Id > 0"));
    ds->setFiltered(true);
    QCOMPARE(column(*ds), idList({5, 4, 2, 1}));
    // Delete in insert state only drops the new row; in edit state it deletes the row.
    ds->append();
    ds->deleteRecord();
    QCOMPARE(ds->recordCount(), 4);
    ds->first();
    ds->edit();
    // In Edit state the row under the cursor, Id 5 first in descending order, is deleted and the
    // state returns to Browse.
    ds->deleteRecord();
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QCOMPARE(column(*ds), idList({4, 2, 1}));
}

// Deleting row after row, starting from the first row and then from the last, must end with six
// deletes and an empty set.
void TstMemDataSet::deleteAll() {
    for (const bool fromEnd : {false, true}) {
        auto ds = customers();
        if (fromEnd) ds->last();
        int n = 0;
        while (!ds->isEmpty()) {
            ds->deleteRecord();
            ++n;
        }
        QCOMPARE(n, 6);
        // The emptied set stays open, at bof and eof with record number 0 and null fields, and
        // re-sorting it keeps it at zero rows.
        QVERIFY(ds->active());
        QVERIFY(ds->eof());
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 0);
        QVERIFY(ds->field(0)->isNull());
        ds->setSort(QStringLiteral("Id"));
        QCOMPARE(ds->recordCount(), 0);
    }
}

// locate matches field names in any case and converts the value to the field's kind: "5" finds Id
// 5 and integer 2999 finds a float price. Text matches are case-sensitive, and a failed search
// leaves the cursor where it was.
void TstMemDataSet::locate() {
    auto ds = customers();
    QVERIFY(ds->locate(QStringLiteral("id"), 4));
    QCOMPARE(ds->recNo(), 4);
    QVERIFY(ds->locate(QStringLiteral("Id"), QStringLiteral("5"))); // converted to the kind
    QCOMPARE(ds->recNo(), 5);
    QVERIFY(ds->locate(QStringLiteral("Name"), QStringLiteral("Zhang San")));
    QCOMPARE(ds->recNo(), 3);
    QVERIFY(!ds->locate(QStringLiteral("Name"), QStringLiteral("zhang san"))); // case-sensitive
    QCOMPARE(ds->recNo(), 3);
    // A value that cannot be converted to the field's kind gives false here instead of throwing.
    QVERIFY(!ds->locate(QStringLiteral("Qty"), QStringLiteral("abc")));
    // A null value finds a row whose Qty is null, here record 3.
    QVERIFY(ds->locate(QStringLiteral("Qty"), QVariant()));
    QCOMPARE(ds->recNo(), 3);
    QVERIFY(ds->locate(QStringLiteral("BuyDate"), QDate(2012, 7, 22)));
    QCOMPARE(ds->recNo(), 6);
    QVERIFY(ds->locate(QStringLiteral("Price"), 2999));
    QCOMPARE(ds->recNo(), 2);
    // Only an unknown field name makes locate throw.
    QVERIFY(!message([&] { ds->locate(QStringLiteral("Nope"), 1); }).isEmpty());
}

// Cell accessors take zero-based view rows and columns. cellValue returns double for floats,
// qlonglong for integers and bool for booleans.
void TstMemDataSet::cellAccess() {
    auto ds = customers();
    QCOMPARE(ds->cellText(3, 1), QStringLiteral("王小明"));
    QCOMPARE(ds->cellValue(0, 5).toDateTime(), QDateTime(QDate(2012, 7, 21), QTime(10, 19)));
    QCOMPARE(ds->cellValue(0, 4).typeId(), int(QMetaType::Double));
    QCOMPARE(ds->cellValue(0, 0).typeId(), int(QMetaType::LongLong));
    QCOMPARE(ds->cellValue(0, 6).typeId(), int(QMetaType::Bool));
    QVERIFY(ds->cellIsNull(3, 2));
    QVERIFY(!ds->cellIsNull(2, 2));
    // Rows or columns out of range read as null or as empty text instead of throwing.
    QVERIFY(ds->cellIsNull(99, 0));
    QCOMPARE(ds->cellText(-1, 0), QString());
    QCOMPARE(ds->cellText(0, 42), QString());
    // physicalRow maps a view row to its storage row and gives -1 past the end.
    QCOMPARE(ds->physicalRow(5), qint64(5));
    QCOMPARE(ds->physicalRow(6), qint64(-1));
    // After the descending sort, view row 0 is storage row 5, and the current row, Id 1, moves to
    // record 6 in the new order.
    ds->setSort(QStringLiteral("Id DESC"));
    QCOMPARE(ds->physicalRow(0), qint64(5));
    QCOMPARE(ds->recNo(), 6); // the current row kept its place in the new order
    QCOMPARE(ds->field(0)->asInteger(), qint64(1));
}

// Closing during an edit emits closed once, goes to Inactive and drops the rows, yet keeps all
// eight field definitions. A second close emits nothing.
void TstMemDataSet::closeAndReopen() {
    auto ds = customers();
    QSignalSpy closed(ds.get(), &MemDataSet::closed);
    ds->edit();
    ds->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!ds->active());
    QCOMPARE(ds->state(), MemDataSet::State::Inactive);
    QCOMPARE(ds->recordCount(), 0);
    QVERIFY(ds->field(0)->isNull());
    QCOMPARE(ds->fieldCount(), 8);
    ds->close();
    QCOMPARE(closed.count(), 1);
    // fill reopens the closed set with its old fields.
    fill(*ds, {{9, "新"}});
    QCOMPARE(ds->recordCount(), 1);
    QCOMPARE(ds->field(1)->asString(), QStringLiteral("新"));
    // clearFields removes the definitions while the set is closed.
    ds->clearFields();
    QCOMPARE(ds->fieldCount(), 0);
    QVERIFY(!ds->active());
}

// ---- master-detail --------------------------------------------------------------------------

void TstMemDataSet::masterDetail() {
    auto master = makeSet({{FieldKind::Integer, "Id"}, {FieldKind::WideText, "Name"}},
                          {{1, "王伟"}, {2, "李娜"}, {3, "alice"}});
    auto detail = makeSet({{FieldKind::Integer, "Id"},
                           {FieldKind::Integer, "ClientId"},
                           {FieldKind::WideText, "Note"}},
                          {{10, 1, "a"},
                           {11, 2, "b"},
                           {12, 1, "c"},
                           {13, 3, "d"},
                           {14, 1, "e"},
                           {15, QVariant(), "f"}});
    // An unknown master field name throws and leaves the detail unfiltered, still showing all six
    // rows.
    QVERIFY(!message([&] {
                 detail->setMasterLink(master.get(), QStringLiteral("Nope"),
                                       QStringLiteral("ClientId"));
             }).isEmpty());
    QCOMPARE(detail->recordCount(), 6);
    QSignalSpy changed(detail.get(), &MemDataSet::currentChanged);
    // The detail field name matches in any case. Row 15 has a null ClientId, so no master Id ever
    // shows it.
    detail->setMasterLink(master.get(), QStringLiteral("Id"), QStringLiteral("clientid"));
    QCOMPARE(column(*detail), idList({10, 12, 14}));
    master->next();
    QCOMPARE(column(*detail), idList({11}));
    QCOMPARE(detail->field(0)->asInteger(), qint64(11));
    master->setRecNo(3);
    QCOMPARE(column(*detail), idList({13}));
    QCOMPARE(changed.count(), 2);

    // The detail's own filter and sort apply within the master's rows.
    master->first();
    detail->setSort(QStringLiteral("Id DESC"));
    QCOMPARE(column(*detail), idList({14, 12, 10}));
    detail->setFilterText(QStringLiteral("Note <> 'c'"));
    detail->setFiltered(true);
    QCOMPARE(column(*detail), idList({14, 10}));
    detail->setFiltered(false);
    detail->setSort(QString());

    // A master without rows, or closed, leaves the detail empty.
    master->setFilterText(QStringLiteral("Id = 99"));
    master->setFiltered(true);
    QVERIFY(detail->isEmpty());
    master->setFiltered(false);
    QCOMPARE(column(*detail), idList({10, 12, 14}));

    // A new detail row takes the master's key and shows at the end.
    detail->append();
    QCOMPARE(detail->field(1)->asInteger(), qint64(1));
    detail->field(0)->setInteger(16);
    detail->post();
    QCOMPARE(column(*detail), idList({10, 12, 14, 16}));
    QCOMPARE(detail->field(0)->asInteger(), qint64(16));
    // Leaving the master row and coming back shows row 16 again, so it was stored with ClientId 1.
    master->next();
    master->prior();
    QCOMPARE(column(*detail), idList({10, 12, 14, 16}));

    // Editing the key column moves the row to another master.
    detail->first();
    detail->edit();
    detail->field(1)->setInteger(2);
    detail->post();
    // Row 10 now has ClientId 2 and shows under master Id 2 before row 11, keeping its storage
    // order.
    master->next();
    QCOMPARE(column(*detail), idList({10, 11}));

    // Changing the master's key on its current row is followed as well.
    master->edit();
    master->field(0)->setInteger(3);
    master->post();
    QCOMPARE(column(*detail), idList({13}));

    // Closing the master empties the detail without closing it; refilling the master with Id 1
    // shows rows 12, 14 and 16, since row 10 now belongs to 2.
    master->close();
    QVERIFY(detail->isEmpty());
    QVERIFY(detail->active());
    fill(*master, {{1, "x"}});
    QCOMPARE(column(*detail), idList({12, 14, 16}));

    master.reset(); // a destroyed master drops the link
    QCOMPARE(detail->recordCount(), 7);

    // Reloading the detail applies the link of a new master at once.
    auto other = makeSet({{FieldKind::Integer, "Id"}}, {{3}});
    detail->setMasterLink(other.get(), QStringLiteral("Id"), QStringLiteral("ClientId"));
    QCOMPARE(column(*detail), idList({13}));
    // Reloading the detail while it is linked filters the new rows by the master's current Id 3 at
    // once.
    fill(*detail, {{20, 3, "x"}, {21, 4, "y"}, {22, 3, "z"}});
    QCOMPARE(column(*detail), idList({20, 22}));
    // A null master removes the link and brings back all three rows.
    detail->setMasterLink(nullptr, QString(), QString());
    QCOMPARE(detail->recordCount(), 3);
}

// The key index against a plain scan, for integer and text keys, with rows appended and
// deleted after the index was built.
void TstMemDataSet::masterDetailIndex() {
    for (const FieldKind kind : {FieldKind::Integer, FieldKind::WideText}) {
        // The fixed seed makes the random keys the same on every run.
        std::mt19937 rng(11);
        Rows rows;
        for (int i = 0; i < 5000; ++i) {
            QVariant key;
            // About one row in twenty keeps a null key; the rest get keys 0 to 59. The master has
            // keys 0 to 61, so 60 and 61 start with no detail rows.
            if (rng() % 20) key = int(rng() % 60);
            if (kind == FieldKind::WideText && key.isValid())
                key = QStringLiteral("客户%1").arg(key.toInt());
            rows.push_back({i, key});
        }
        Rows masterRows;
        for (int k = 0; k < 62; ++k)
            masterRows.push_back({kind == FieldKind::Integer
                                      ? QVariant(k)
                                      : QVariant(QStringLiteral("客户%1").arg(k))});
        auto master = makeSet({{kind, "Key"}}, masterRows);
        auto detail = makeSet({{FieldKind::Integer, "Id"}, {kind, "Key"}}, rows);
        // The detail Key column becomes the link key and is compared with the master's Key column.
        detail->setMasterLink(master.get(), QStringLiteral("Key"), QStringLiteral("Key"));
        // Appends after the index exists, then a few deletes.
        for (int i = 0; i < 50; ++i) {
            detail->append();
            detail->field(0)->setInteger(5000 + i);
            // The appended rows take keys i % 62 for i below 50, so keys 0 to 49 gain one row each
            // and 60 and 61 still match nothing.
            detail->field(1)->setValue(masterRows[std::size_t(i % 62)][0]);
            detail->post();
            rows.push_back({5000 + i, masterRows[std::size_t(i % 62)][0]});
        }
        // The flags are indexed by Id, which works because every Id equals its position in rows.
        std::vector<bool> deleted(rows.size(), false);
        for (int i = 0; i < 3; ++i) {
            detail->first();
            deleted[std::size_t(detail->field(0)->asInteger())] = true;
            detail->deleteRecord();
        }
        master->last(); // so that every setRecNo below moves
        for (int m = 0; m < 62; ++m) {
            // Record numbers count from 1, so m + 1 selects masterRows[m].
            master->setRecNo(m + 1);
            QList<qint64> expected;
            // The scan keeps the order of rows, with appends at the end, so the index must return
            // the rows of a key in that same order. A null key never equals a master key, so null
            // rows are never expected.
            for (const QVariantList& r : rows)
                if (!deleted[std::size_t(r[0].toInt())] && r[1] == masterRows[std::size_t(m)][0])
                    expected << r[0].toLongLong();
            QCOMPARE(column(*detail), expected);
        }
    }
}

// QTEST_GUILESS_MAIN runs all slots under a QCoreApplication without a GUI. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstMemDataSet)
#include "tst_memdataset.moc"
