#pragma once
// A desktop whose numbers use a decimal comma, for the scope of a test: Qt's default locale is
// German, and the C library's numeric locale (printf, strtod) has a comma too. When no comma
// locale is installed, a numeric-only one is compiled into a temporary folder with localedef
// (from a few lines of source, in milliseconds, without root) and found through LOCPATH.
// cLocale() tells whether the C side could be switched.
#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <memory>

class CommaLocale {
public:
    CommaLocale() : previousQt_(QLocale()) {
        if (const char* cur = std::setlocale(LC_NUMERIC, nullptr)) previousC_ = cur;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        c_ = trySet() || (generate() && trySet());
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, previousC_.constData());
        QLocale::setDefault(previousQt_);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool cLocale() const { return c_; }

private:
    static bool decimalComma() {
        const std::lconv* lc = std::localeconv();
        return lc && lc->decimal_point && lc->decimal_point[0] == ',';
    }

    static bool trySet() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "xx_COMMA"})
            if (std::setlocale(LC_NUMERIC, name) && decimalComma()) return true;
        return false;
    }

    // One compiled locale per test process is plenty; it lives until the process ends.
    static bool generate() {
        static std::unique_ptr<QTemporaryDir> dir;
        if (dir) return false;
        if (QStandardPaths::findExecutable(QStringLiteral("localedef")).isEmpty()) return false;
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid()) return false;
        const QString src = dir->filePath(QStringLiteral("comma.src"));
        {
            QFile f(src);
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                    "grouping 3;3\nEND LC_NUMERIC\n");
        }
        QProcess p;
        // -c: the other categories are missing on purpose.
        p.start(QStringLiteral("localedef"),
                {QStringLiteral("-c"), QStringLiteral("-i"), src, QStringLiteral("-f"),
                 QStringLiteral("ANSI_X3.4-1968"), dir->filePath(QStringLiteral("xx_COMMA"))});
        if (!p.waitForFinished(30000)) return false;
        qputenv("LOCPATH", QFile::encodeName(dir->path()));
        return true;
    }

    QLocale previousQt_;
    QByteArray previousC_ = "C";
    bool c_ = false;
};
