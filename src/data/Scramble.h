#pragma once
// The reversible scrambling of the secrets kept in cfg.ini. Each byte is XORed with a value of
// 0 to 9 that depends only on its position, so the same call scrambles and unscrambles.
#include <QByteArray>
#include <QString>

// The one key shared by every read and write of cfg.ini; changing it makes stored passwords
// unreadable.
inline constexpr char ScrambleKey[] = "qmvtrahkeo";

QByteArray ScrambleText(const QByteArray& text);
// Text to stored bytes (GBK, then scrambled) and back.
QByteArray ScrambleString(const QString& text);
QString UnscrambleString(const QByteArray& stored);
