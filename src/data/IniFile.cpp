/*
 * Keeps the file as a vector of Line records, each holding its raw bytes and its own line break,
 * so contents() gives back the loaded bytes apart from the lines written since. load() splits the
 * bytes at LF, and classify() marks each line as a section header, a key or other, caching the
 * decoded name and the offset of the value. Lookups walk the lines with forEachKeyLine, which
 * tracks whether the last header matched. Writes patch a line in place or insert a new one, and
 * save() joins the lines back together. newline_ and readFailed_ are set by load() and clear() and
 * used by writes and save().
 */
#include "data/IniFile.h"

#include "data/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// The escape byte. escapeValue adds 0x40 to it and to CR and LF, giving 'P', 'M' and 'J', and
// unescapeValue subtracts 0x40 again.
constexpr char Dle = 0x10;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::exists() const {
    return QFileInfo::exists(path_);
}

// Stops at the first section header, so a header anywhere makes the result false. An empty or
// all-blank file is false too; only non-blank lines with no header at all give true.
bool IniFile::garbled() const {
    bool content = false;
    for (const Line& line : lines_) {
        if (line.kind == Line::Section) return false;
        if (!line.text.trimmed().isEmpty()) content = true;
    }
    return content;
}

void IniFile::clear() {
    lines_.clear();
    newline_ = "\r\n";
    readFailed_ = false;
}

QByteArray IniFile::breakAfter(const Line& line) const {
    // A bare CR that ends the text would join an LF into a CR LF break and vanish on the next
    // load; a CR LF after it keeps it a character of the line.
    return line.text.endsWith('\r') ? QByteArray("\r\n") : newline_;
}

// Resets the state first, so a failed or missing file never leaves the previous contents behind.
bool IniFile::load() {
    lines_.clear();
    newline_ = "\r\n";
    readFailed_ = false;
    QFile file(path_);
    // A missing file is not a read failure: readFailed_ stays false, and save() may create the
    // file.
    if (!file.exists()) return true;
    // A directory or a path that cannot be opened sets readFailed_, so save() refuses rather than
    // replacing what it could not read.
    if (!QFileInfo(path_).isFile() || !file.open(QIODevice::ReadOnly)) {
        readFailed_ = true;
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        readFailed_ = true;
        return false;
    }

    // Splits at each LF. For "a=1\r\nb=2" this gives "a=1" with eol "\r\n" and "b=2" with an empty
    // eol. Data ending in a break yields no extra empty line, because the loop stops once start
    // reaches the end.
    qsizetype start = 0;
    bool firstBreak = true;
    while (start < data.size()) {
        const qsizetype lf = data.indexOf('\n', start);
        Line line;
        if (lf < 0) {
            line.text = data.mid(start);
            start = data.size();
        } else {
            qsizetype end = lf;
            // Only a CR directly before the LF belongs to the break. The end > start test keeps an
            // empty "\n" line from looking at the previous line's byte.
            if (end > start && data.at(end - 1) == '\r') --end;
            line.text = data.mid(start, end - start);
            line.eol = data.mid(end, lf + 1 - end);
            start = lf + 1;
            // The first break found decides newline_, which every later new line uses; a file with
            // no break keeps CR LF.
            if (firstBreak) {
                newline_ = line.eol;
                firstBreak = false;
            }
        }
        classify(line);
        lines_.push_back(std::move(line));
    }
    return true;
}

// The value offset is taken in the untrimmed text. writeRaw can then cut the line at valueAt and
// keep the key and any blanks around the '=' exactly as they were.
void IniFile::classify(Line& line) {
    line.kind = Line::Other;
    line.name.clear();
    line.valueAt = 0;
    const QByteArray trimmed = line.text.trimmed();
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        // A '[' with no ']' leaves the line as Other, and such a line is not read as a key even
        // when it holds '='.
        if (close > 0) {
            line.kind = Line::Section;
            line.name = fromGbk(trimmed.mid(1, close - 1)).trimmed();
        }
        return;
    }
    if (trimmed.startsWith(';')) return;
    const qsizetype eq = line.text.indexOf('=');
    if (eq < 0) return;
    const QString key = fromGbk(line.text.left(eq)).trimmed();
    if (key.isEmpty()) return;
    line.kind = Line::Key;
    line.name = key;
    line.valueAt = int(eq + 1);
}

// Passes the index of each Key line under a header of that name to f, stopping when f returns
// false. Every header of that name counts, so the keys of a repeated section are visited in file
// order. Keys before the first header are never visited.
template <typename F> void IniFile::forEachKeyLine(const QString& section, F&& f) const {
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::Section)
            inSection = sameName(line.name, section);
        else if (line.kind == Line::Key && inSection)
            if (!f(int(i))) return;
    }
}

// Returns at the first matching key, so later duplicate lines are neither read nor written.
int IniFile::find(const QString& section, const QString& key) const {
    const QString k = key.trimmed();
    int found = -1;
    forEachKeyLine(section.trimmed(), [&](int i) {
        if (!sameName(lines_[size_t(i)].name, k)) return true;
        found = i;
        return false;
    });
    return found;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return find(section, key) >= 0;
}

QByteArray IniFile::readRaw(const QString& section, const QString& key,
                            const QByteArray& def) const {
    const int i = find(section, key);
    if (i < 0) return def;
    const Line& line = lines_[size_t(i)];
    return unescapeValue(line.text.mid(line.valueAt));
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const int i = find(section, key);
    if (i < 0) return def;
    // Looks the key up twice: the first find tells a missing key (which gives def) from one with
    // an empty value (which gives an empty string).
    return fromGbk(readRaw(section, key));
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    // A missing key and an empty or blank value both give an empty raw value, and so def.
    const QByteArray raw = readRaw(section, key).trimmed();
    if (raw.isEmpty()) return def;
    bool ok = false;
    const int value = raw.toInt(&ok, 10);
    return ok ? value : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::validSection(const QString& section) {
    const QString s = section.trimmed();
    return !s.isEmpty() && !s.contains(u']') && !s.contains(u'\r') && !s.contains(u'\n');
}

bool IniFile::validKey(const QString& key) {
    const QString k = key.trimmed();
    return !k.isEmpty() && !k.contains(u'=') && !k.contains(u'\r') && !k.contains(u'\n') &&
           !k.startsWith(u'[') && !k.startsWith(u';');
}

bool IniFile::writeRaw(const QString& section, const QString& key, const QByteArray& value) {
    // Names are checked before anything changes, so a false return leaves every line untouched.
    if (!validSection(section) || !validKey(key)) return false;
    const QByteArray stored = escapeValue(value);

    const int at = find(section, key);
    if (at >= 0) {
        Line& line = lines_[size_t(at)];
        // Keep the key exactly as spelled in the file.
        line.text = line.text.left(line.valueAt) + stored;
        return true;
    }

    Line fresh;
    fresh.text = toGbk(key.trimmed()) + '=' + stored;
    fresh.eol = newline_;
    classify(fresh);

    // Into the first section of that name, after its last key (trailing blank lines and
    // comments stay with whatever follows).
    const QString s = section.trimmed();
    int header = -1;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Section && sameName(lines_[i].name, s)) {
            header = int(i);
            break;
        }
    if (header >= 0) {
        // Starts just after the header and moves past each Key line up to the next header. With
        // "[S]", "a=1", "", ";c", "[T]" the new key goes at index 2, before the blank line.
        size_t insertAt = size_t(header) + 1;
        for (size_t i = insertAt; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
            if (lines_[i].kind == Line::Key) insertAt = i + 1;
        Line& before = lines_[insertAt - 1];
        // The line before may be the file's last line without a break. It gets one first, or the
        // new key would be joined onto it.
        if (before.eol.isEmpty()) before.eol = breakAfter(before);
        lines_.insert(lines_.begin() + std::ptrdiff_t(insertAt), std::move(fresh));
        return true;
    }

    // With no section of that name, a header and the key are appended at the end, after the old
    // last line is given a break.
    if (!lines_.empty() && lines_.back().eol.isEmpty()) lines_.back().eol = breakAfter(lines_.back());
    Line head;
    head.text = '[' + toGbk(s) + ']';
    head.eol = newline_;
    classify(head);
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(fresh));
    return true;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    return writeRaw(section, key, toGbk(value));
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
    return writeRaw(section, key, QByteArray::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
    return writeRaw(section, key, value ? "1" : "0");
}

// Collects every matching line in every section of that name, then erases from the back so the
// earlier indices stay valid.
void IniFile::deleteKey(const QString& section, const QString& key) {
    const QString k = key.trimmed();
    std::vector<int> doomed;
    forEachKeyLine(section.trimmed(), [&](int i) {
        if (sameName(lines_[size_t(i)].name, k)) doomed.push_back(i);
        return true;
    });
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        lines_.erase(lines_.begin() + *it);
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Line& line : lines_)
        if (line.kind == Line::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    forEachKeyLine(section.trimmed(), [&](int i) {
        const QString& name = lines_[size_t(i)].name;
        if (!names.contains(name, Qt::CaseInsensitive)) names << name;
        return true;
    });
    return names;
}

QByteArray IniFile::contents() const {
    QByteArray out;
    for (const Line& line : lines_)
        out += line.text + line.eol;
    return out;
}

bool IniFile::save() {
    // A file that existed but could not be read is never overwritten with the empty contents.
    if (readFailed_) return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray data = contents();
    // A short write cancels, which discards the temporary file and leaves the original in place.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Ordinary values come back unchanged. In "a\rb" the CR (0x0D) becomes DLE followed by 0x0D + 0x40
// = 0x4D, 'M', so the value is stored as "a\x10Mb".
QByteArray IniFile::escapeValue(const QByteArray& value) {
    if (!value.contains('\r') && !value.contains('\n') && !value.contains(Dle)) return value;
    QByteArray out;
    out.reserve(value.size() + 8);
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == Dle) {
            out += Dle;
            out += char(c + 0x40);
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray IniFile::unescapeValue(const QByteArray& stored) {
    if (!stored.contains(Dle)) return stored;
    QByteArray out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored.at(i);
        // A DLE at the very end, or one before any byte other than M, J or P, is copied as it is.
        if (c == Dle && i + 1 < stored.size()) {
            const char next = stored.at(i + 1);
            if (next == 'M' || next == 'J' || next == 'P') {
                out += char(next - 0x40);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
