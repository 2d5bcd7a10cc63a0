/*
 * Builds an in-memory zip archive whose entries are stored without compression. Each entry's local
 * header and data are written in order, while a matching central directory record is collected
 * separately. The directory and the end record come after all the data. Every field other than the
 * signatures, versions, CRC, sizes, name length, entry counts and offsets is written as zero.
 */
#pragma once
// A zip of stored (uncompressed) entries, so a test or fuzz target can put any XML and any
// header field into a workbook container.
#include <QByteArray>
#include <QList>

inline quint32 crc32Of(const QByteArray& data)
{
    // Bit-at-a-time CRC-32 as zip headers carry it: 0u - (c & 1u) is all ones only when the low
    // bit is set, so the polynomial is XORed in just for those bits.
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

struct ZipEntry {
    QByteArray name, data;
    quint32 declaredSize = 0; // 0: the real size
};

inline QByteArray storedZip(const QList<ZipEntry>& entries)
{
    QByteArray out, central;
    auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray& b, quint32 v) { u16(b, quint16(v & 0xFFFF)); u16(b, quint16(v >> 16)); };
    for (const ZipEntry& e : entries) {
        // The local header's position, taken before anything of this entry is appended; the
        // central record points back to it.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32Of(e.data);
        const quint32 size = quint32(e.data.size());
        // The compressed size is always the real byte count, while the uncompressed size may be
        // overridden, so both headers can describe an entry whose two sizes disagree.
        const quint32 usize = e.declaredSize ? e.declaredSize : size;
        u32(out, 0x04034b50); u16(out, 20); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0);
        u32(out, crc); u32(out, size); u32(out, usize);
        u16(out, quint16(e.name.size())); u16(out, 0);
        out += e.name;
        out += e.data;
        u32(central, 0x02014b50); u16(central, 20); u16(central, 20); u16(central, 0);
        u16(central, 0); u16(central, 0); u16(central, 0);
        u32(central, crc); u32(central, size); u32(central, usize);
        u16(central, quint16(e.name.size())); u16(central, 0); u16(central, 0); u16(central, 0);
        u16(central, 0); u32(central, 0); u32(central, offset);
        central += e.name;
    }
    // The directory starts right after the last entry's data, and the end record stores this
    // offset.
    const quint32 cdOffset = quint32(out.size());
    out += central;
    u32(out, 0x06054b50); u16(out, 0); u16(out, 0);
    u16(out, quint16(entries.size())); u16(out, quint16(entries.size()));
    u32(out, quint32(central.size())); u32(out, cdOffset); u16(out, 0);
    return out;
}
