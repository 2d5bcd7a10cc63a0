#pragma once
// Writes small Excel 97-2003 (.xls) workbooks for the reader's tests: a BIFF8 workbook stream in
// a version 3 compound file (512-byte sectors, one FAT, no mini stream: the stream is padded to
// the 4096-byte cut-off so it lives in regular sectors).
//
// Cells: QString -> LABELSST (shared string), double -> RK when it is a whole number that fits
// the 30-bit RK integer, NUMBER otherwise; QDate -> NUMBER with a date format; QDateTime ->
// NUMBER with the built-in "m/d/yy h:mm" format; XlsSerial -> NUMBER with a date format, for
// serials no QDate gives; bool -> BOOLERR; null -> no record.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstring>

struct XlsSerial {
    double value;
    bool withTime = false; // the "m/d/yy h:mm" format rather than the date one
};
Q_DECLARE_METATYPE(XlsSerial)

struct XlsSheet {
    QString name;
    QList<QVariantList> rows;
};

enum class XlsFilePass { None, Xor, Rc4 };

struct XlsOptions {
    bool builtinDateFormat = false; // QDate cells use built-in format 14 instead of "yyyy-mm-dd"
    // FILEPASS right after the globals' BOF. Only the record is written: the data after it stays
    // plain, which is enough for a reader that must refuse the file.
    XlsFilePass filePass = XlsFilePass::None;
};

namespace xlsfixture {

inline void u8(QByteArray& b, quint8 v) { b.append(char(v)); }
inline void u16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
inline void u32(QByteArray& b, quint32 v) { u16(b, quint16(v & 0xFFFF)); u16(b, quint16(v >> 16)); }
inline void f64(QByteArray& b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(b, quint32(bits & 0xFFFFFFFFu));
    u32(b, quint32(bits >> 32));
}

inline void record(QByteArray& out, quint16 type, const QByteArray& data)
{
    Q_ASSERT(data.size() <= 8224);
    u16(out, type);
    u16(out, quint16(data.size()));
    out += data;
}

inline bool needsHighByte(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

// Characters after the option flags: one byte each when all fit (the "compressed" form),
// otherwise UTF-16LE with the high-byte flag set.
inline void chars(QByteArray& b, const QString& s)
{
    const bool high = needsHighByte(s);
    u8(b, high ? 1 : 0);
    for (QChar c : s) {
        if (high)
            u16(b, c.unicode());
        else
            u8(b, quint8(c.unicode()));
    }
}

inline QByteArray shortString(const QString& s) // 8-bit length
{
    QByteArray b;
    u8(b, quint8(s.size()));
    chars(b, s);
    return b;
}

inline QByteArray longString(const QString& s) // 16-bit length
{
    QByteArray b;
    u16(b, quint16(s.size()));
    chars(b, s);
    return b;
}

inline QByteArray bof(quint16 kind)
{
    QByteArray b;
    u16(b, 0x0600); // BIFF8
    u16(b, kind);
    u16(b, 0x0DBB);
    u16(b, 0x07CC);
    u32(b, 0);
    u32(b, 0x06);
    return b;
}

// The cell XFs the writer uses; the 15 style XFs before them are what Excel itself expects.
enum : quint16 { XfGeneral = 15, XfCustomDate = 16, XfBuiltinDate = 17, XfDateTime = 18 };

inline QByteArray xf(quint16 format, bool style)
{
    QByteArray b;
    u16(b, 0);      // font
    u16(b, format);
    u16(b, style ? 0xFFF5 : 0x0001); // style: locked, parent 0xFFF; cell: locked, parent 0
    u16(b, 0x0020); // alignment: bottom
    u16(b, 0);
    u32(b, 0);
    u32(b, 0);
    u16(b, 0x20C0);
    return b;
}

inline QByteArray cellHead(int row, int col, quint16 xfIndex)
{
    QByteArray b;
    u16(b, quint16(row));
    u16(b, quint16(col));
    u16(b, xfIndex);
    return b;
}

// The 1900 date system counts a 29 February 1900, so serials from 1 March 1900 on are one more
// than the days since 31 December 1899.
inline double serial(const QDate& d)
{
    return double(QDate(1899, 12, d < QDate(1900, 3, 1) ? 31 : 30).daysTo(d));
}

} // namespace xlsfixture

inline QByteArray xlsWorkbookStream(const QList<XlsSheet>& sheets, const XlsOptions& opt = {})
{
    using namespace xlsfixture;

    // Shared strings, in order of first use.
    QStringList sst;
    quint32 sstTotal = 0;
    for (const XlsSheet& s : sheets)
        for (const QVariantList& row : s.rows)
            for (const QVariant& v : row)
                if (v.typeId() == QMetaType::QString) {
                    ++sstTotal;
                    if (!sst.contains(v.toString()))
                        sst.append(v.toString());
                }

    // Sheet substreams first, so the globals can give their offsets.
    QList<QByteArray> bodies;
    for (const XlsSheet& s : sheets) {
        QByteArray body;
        record(body, 0x0809, bof(0x0010));
        int rowCount = 0, colCount = 0;
        for (int r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows[r].size(); ++c)
                if (!s.rows[r][c].isNull()) {
                    rowCount = qMax(rowCount, r + 1);
                    colCount = qMax(colCount, c + 1);
                }
        QByteArray dim;
        u32(dim, 0);
        u32(dim, quint32(rowCount));
        u16(dim, 0);
        u16(dim, quint16(colCount));
        u16(dim, 0);
        record(body, 0x0200, dim);
        for (int r = 0; r < s.rows.size(); ++r) {
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const QVariant& v = s.rows[r][c];
                if (v.isNull())
                    continue;
                switch (v.typeId()) {
                case QMetaType::QString: {
                    QByteArray b = cellHead(r, c, XfGeneral);
                    u32(b, quint32(sst.indexOf(v.toString())));
                    record(body, 0x00FD, b);
                    break;
                }
                case QMetaType::Bool: {
                    QByteArray b = cellHead(r, c, XfGeneral);
                    u8(b, v.toBool() ? 1 : 0);
                    u8(b, 0); // a boolean, not an error code
                    record(body, 0x0205, b);
                    break;
                }
                case QMetaType::QDate: {
                    QByteArray b = cellHead(r, c, opt.builtinDateFormat ? XfBuiltinDate : XfCustomDate);
                    f64(b, serial(v.toDate()));
                    record(body, 0x0203, b);
                    break;
                }
                case QMetaType::QDateTime: {
                    const QDateTime t = v.toDateTime();
                    QByteArray b = cellHead(r, c, XfDateTime);
                    f64(b, serial(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0);
                    record(body, 0x0203, b);
                    break;
                }
                default: {
                    if (v.typeId() == qMetaTypeId<XlsSerial>()) {
                        const XlsSerial x = v.value<XlsSerial>();
                        QByteArray b = cellHead(r, c, x.withTime ? XfDateTime
                                                   : opt.builtinDateFormat ? XfBuiltinDate
                                                                           : XfCustomDate);
                        f64(b, x.value);
                        record(body, 0x0203, b);
                        break;
                    }
                    const double d = v.toDouble();
                    QByteArray b = cellHead(r, c, XfGeneral);
                    if (d == std::floor(d) && d >= -(1 << 29) && d < (1 << 29)) {
                        u32(b, (quint32(qint32(d)) << 2) | 0x2); // RK: 30-bit integer, not /100
                        record(body, 0x027E, b);
                    } else {
                        f64(b, d);
                        record(body, 0x0203, b);
                    }
                }
                }
            }
        }
        record(body, 0x000A, {});
        bodies.append(body);
    }

    QByteArray g;
    record(g, 0x0809, bof(0x0005));
    if (opt.filePass == XlsFilePass::Xor) {
        QByteArray fp;
        u16(fp, 0);      // XOR obfuscation
        u16(fp, 0x1234); // key
        u16(fp, 0x5678); // password verifier
        record(g, 0x002F, fp);
    } else if (opt.filePass == XlsFilePass::Rc4) {
        QByteArray fp;
        u16(fp, 1); // RC4
        u16(fp, 1); // version 1.1: plain RC4, not CryptoAPI
        u16(fp, 1);
        fp.append(QByteArray(48, '\x5A')); // salt, verifier, verifier hash
        record(g, 0x002F, fp);
    }
    QByteArray cp;
    u16(cp, 1200);
    record(g, 0x0042, cp);
    QByteArray dm;
    u16(dm, 0); // 1900 date system
    record(g, 0x0022, dm);
    for (int i = 0; i < 5; ++i) { // Excel leaves index 4 out, so four would do; five is harmless
        QByteArray f;
        u16(f, 200);    // 10 pt
        u16(f, 0);
        u16(f, 0x7FFF); // window text colour
        u16(f, 400);    // normal weight
        u16(f, 0);
        u8(f, 0);
        u8(f, 0);
        u8(f, 0);
        u8(f, 0);
        f += shortString(QStringLiteral("Arial"));
        record(g, 0x0031, f);
    }
    QByteArray fmt;
    u16(fmt, 164);
    fmt += longString(QStringLiteral("yyyy-mm-dd"));
    record(g, 0x041E, fmt);
    for (int i = 0; i < 15; ++i)
        record(g, 0x00E0, xf(0, true));
    record(g, 0x00E0, xf(0, false));   // XfGeneral
    record(g, 0x00E0, xf(164, false)); // XfCustomDate
    record(g, 0x00E0, xf(14, false));  // XfBuiltinDate
    record(g, 0x00E0, xf(22, false));  // XfDateTime

    // BOUNDSHEET offsets point at each sheet's BOF from the start of the stream, so the length
    // of everything after them in the globals must be known first.
    QByteArray tail;
    {
        QByteArray s;
        u32(s, sstTotal);
        u32(s, quint32(sst.size()));
        QList<QByteArray> parts{QByteArray()};
        for (const QString& str : sst) {
            const QByteArray one = longString(str);
            if (s.size() + one.size() > 8224) { // strings are never split: CONTINUE at a boundary
                parts.last() = s;
                parts.append(QByteArray());
                s.clear();
            }
            s += one;
        }
        parts.last() = s;
        for (int i = 0; i < parts.size(); ++i)
            record(tail, i == 0 ? 0x00FC : 0x003C, parts[i]);
    }
    record(tail, 0x000A, {});

    int boundLen = 0;
    for (const XlsSheet& s : sheets)
        boundLen += 4 + 6 + shortString(s.name).size();
    quint32 offset = quint32(g.size() + boundLen + tail.size());
    for (int i = 0; i < sheets.size(); ++i) {
        QByteArray b;
        u32(b, offset);
        u8(b, 0); // visible
        u8(b, 0); // worksheet
        b += shortString(sheets[i].name);
        record(g, 0x0085, b);
        offset += quint32(bodies[i].size());
    }
    g += tail;
    for (const QByteArray& b : bodies)
        g += b;
    return g;
}

// A compound file holding `stream` as "Workbook". Layout: header, FAT sectors, the stream's
// sectors, one directory sector.
inline QByteArray xlsContainer(QByteArray stream)
{
    using namespace xlsfixture;
    constexpr int kSector = 512;
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const quint32 streamSize = quint32(stream.size());
    const int dataSectors = (stream.size() + kSector - 1) / kSector;
    stream.append(QByteArray(dataSectors * kSector - stream.size(), '\0'));

    int fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + dataSectors + 1)
        ++fatSectors;
    Q_ASSERT(fatSectors <= 109);
    const quint32 firstData = quint32(fatSectors);
    const quint32 dirSector = firstData + quint32(dataSectors);

    QByteArray fat;
    for (int i = 0; i < fatSectors; ++i)
        u32(fat, kFatSect);
    for (int i = 0; i < dataSectors; ++i)
        u32(fat, i + 1 < dataSectors ? firstData + quint32(i) + 1 : kEnd);
    u32(fat, kEnd); // the directory
    while (fat.size() < fatSectors * kSector)
        u32(fat, kFree);

    QByteArray h;
    h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(QByteArray(16, '\0'));
    u16(h, 0x003E);
    u16(h, 0x0003);
    u16(h, 0xFFFE);
    u16(h, 9);  // 512-byte sectors
    u16(h, 6);  // 64-byte mini sectors
    h.append(QByteArray(6, '\0'));
    u32(h, 0);  // directory sector count: always 0 in version 3
    u32(h, quint32(fatSectors));
    u32(h, dirSector);
    u32(h, 0);
    u32(h, 4096); // mini stream cut-off
    u32(h, kEnd); // no mini FAT
    u32(h, 0);
    u32(h, kEnd); // no DIFAT sectors
    u32(h, 0);
    for (int i = 0; i < 109; ++i)
        u32(h, i < fatSectors ? quint32(i) : kFree);
    Q_ASSERT(h.size() == kSector);

    auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (QChar c : name)
            u16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        u16(e, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        u8(e, type);
        u8(e, type ? 1 : 0); // black
        u32(e, kNone);
        u32(e, kNone);
        u32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0')); // CLSID, state bits, times
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        Q_ASSERT(e.size() == 128);
        return e;
    };
    QByteArray dir;
    dir += entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    dir += entry(QStringLiteral("Workbook"), 2, kNone, firstData, streamSize);
    dir += entry(QString(), 0, kNone, 0, 0);
    dir += entry(QString(), 0, kNone, 0, 0);

    return h + fat + stream + dir;
}

inline QByteArray xlsFile(const QList<XlsSheet>& sheets, const XlsOptions& opt = {})
{
    return xlsContainer(xlsWorkbookStream(sheets, opt));
}
