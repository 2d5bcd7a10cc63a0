#pragma once
// The zip container of .xlsx and .ods, with the size checks done before anything is inflated.
#include <QByteArray>
#include <QString>

class TWorkbookZip {
public:
    explicit TWorkbookZip(const QString& path); // throws AppError
    ~TWorkbookZip();
    TWorkbookZip(const TWorkbookZip&) = delete;
    TWorkbookZip& operator=(const TWorkbookZip&) = delete;

    bool Has(const QString& name);
    // The inflated entry; throws when it is missing, too large or damaged.
    QByteArray Read(const QString& name);

    static constexpr quint64 kMaxEntryBytes = 200ULL * 1024 * 1024;

private:
    QString path_;
    void* zip_ = nullptr;
};
