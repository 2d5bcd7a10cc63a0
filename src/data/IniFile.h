#pragma once
// A small reader and writer of Windows initialisation files (cfg.ini) that works on raw bytes.
//
// Text is GBK; scrambled secrets are arbitrary bytes, so lines are never decoded as a whole. A
// line "key=value" holds the key (trimmed, compared without regard to case, as are section
// names) and the value: every byte after the first '=' up to the line break (CR LF or LF), not
// trimmed. Lines that are neither a section header, a comment (';') nor hold an '=' are kept but
// ignored. Keys before the first section belong to no section. With a key or section given more
// than once, the first one is read and written.
//
// Value escape: CR and LF cannot appear inside a line, and ScrambleText turns some control
// characters into them. A value holding CR (0x0D), LF (0x0A) or the escape byte DLE (0x10) is
// stored with each of those bytes written as DLE followed by the byte + 0x40 ("\x10M", "\x10J",
// "\x10P"). Values without these bytes - all ordinary text and everything another program writes
// - are stored byte for byte, and a DLE not followed by M, J or P reads as itself.
//
// Loading never writes. Changes stay in memory until save(), which rewrites the whole file
// atomically and keeps every other line, comment and order as it was; new lines take the line
// break the file already uses (CR LF for a new file).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }
    // Reads the file; a missing file is an empty one (true). False when it exists but cannot be
    // read; the contents are then empty and save() refuses to overwrite it.
    bool load();
    bool exists() const;
    // True when the loaded file has content but not one section header: no ini file at all
    // (another file saved over it, a damaged copy). Writing keys would only append to it.
    bool garbled() const;
    // Forgets the contents: save() then writes a new file with only what is written after.
    void clear();
    // Writes the contents through a temporary file and a rename; false on any failure.
    bool save();

    bool hasKey(const QString& section, const QString& key) const;
    QByteArray readRaw(const QString& section, const QString& key,
                       const QByteArray& def = {}) const;
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal with optional sign and surrounding blanks; anything else reads as def.
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    // Any non-zero integer is true.
    bool readBool(const QString& section, const QString& key, bool def = false) const;

    // In memory only. False (nothing changed) for a name that cannot be stored: an empty
    // section or key, a line break in either, ']' in a section, '=' in a key, or a key that would
    // read as a comment or a section header.
    bool writeRaw(const QString& section, const QString& key, const QByteArray& value);
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    // Removes every line of that key in the section.
    void deleteKey(const QString& section, const QString& key);

    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // The file contents as save() would write them.
    QByteArray contents() const;

    static QByteArray escapeValue(const QByteArray& value);
    static QByteArray unescapeValue(const QByteArray& stored);

private:
    struct Line {
        enum Kind { Other, Section, Key };
        QByteArray text; // without the line break
        QByteArray eol;  // "\r\n", "\n", or empty for a last line without one
        Kind kind = Other;
        QString name;    // section or key name, trimmed
        int valueAt = 0; // offset of the value in text (Key lines)
    };

    static void classify(Line& line);
    // The line break for a line that has none yet.
    QByteArray breakAfter(const Line& line) const;
    static bool validSection(const QString& section);
    static bool validKey(const QString& key);
    // Index of the first line of key in the section, or -1.
    int find(const QString& section, const QString& key) const;
    template <typename F> void forEachKeyLine(const QString& section, F&& f) const;

    QString path_;
    std::vector<Line> lines_;
    QByteArray newline_ = "\r\n";
    bool readFailed_ = false;
};
