#include "grid/WorkbookZip_p.h"
#include "data/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <minizip/unzip.h>

namespace {
QString corrupt(const QString& path) { return QStringLiteral("文件已损坏: %1").arg(path); }
} // namespace

TWorkbookZip::TWorkbookZip(const QString& path) : path_(path)
{
    zip_ = unzOpen64(QFile::encodeName(path).constData());
    if (!zip_)
        throw AppError(corrupt(path));
}

TWorkbookZip::~TWorkbookZip()
{
    if (zip_)
        unzClose(static_cast<unzFile>(zip_));
}

bool TWorkbookZip::Has(const QString& name)
{
    return unzLocateFile(static_cast<unzFile>(zip_), name.toUtf8().constData(), 0) == UNZ_OK;
}

QByteArray TWorkbookZip::Read(const QString& name)
{
    auto z = static_cast<unzFile>(zip_);
    if (unzLocateFile(z, name.toUtf8().constData(), 0) != UNZ_OK)
        throw AppError(QStringLiteral("不是有效的 Excel 文件: %1 (缺少 %2)").arg(path_, name));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw AppError(corrupt(path_));
    if (info.flag & 1)
        throw AppError(QStringLiteral("受密码保护的工作簿无法读取."));
    // The declared size decides before inflating; the read below also stops at it, so a lying
    // header cannot make the entry grow past the limit.
    if (info.uncompressed_size > kMaxEntryBytes)
        throw AppError(QStringLiteral("文件太大, 无法导入: %1 (%2)").arg(path_, name));
    // The buffer is allocated at the declared size, so that size must be one the entry's bytes
    // can yield: a few hundred bytes claiming 190 MB would otherwise cost the allocation and
    // zero-filling before the inflate finds the lie. Deflate expands at most about 1032:1.
    constexpr quint64 kMaxDeflateRatio = 1032;
    const bool plausible =
        info.compressed_size <= quint64(QFileInfo(path_).size()) &&
        (info.compression_method == 0 ? info.uncompressed_size == info.compressed_size
         : info.compression_method == Z_DEFLATED
             ? info.uncompressed_size <= info.compressed_size * kMaxDeflateRatio + 64
             : true);
    if (!plausible)
        throw AppError(corrupt(path_));
    if (unzOpenCurrentFile(z) != UNZ_OK)
        throw AppError(corrupt(path_));
    QByteArray out;
    out.resize(qsizetype(info.uncompressed_size));
    qsizetype got = 0;
    bool bad = false;
    while (got < out.size()) {
        const int chunk = int(std::min<qsizetype>(out.size() - got, 1 << 20));
        const int r = unzReadCurrentFile(z, out.data() + got, unsigned(chunk));
        if (r <= 0) {
            bad = true;
            break;
        }
        got += r;
    }
    if (!bad) {
        // Nothing may follow the declared size.
        char extra;
        if (unzReadCurrentFile(z, &extra, 1) != 0)
            bad = true;
    }
    const int closed = unzCloseCurrentFile(z); // reports a CRC mismatch
    if (bad || closed != UNZ_OK)
        throw AppError(corrupt(path_));
    return out;
}
