#pragma once
// GBK (code page 936) conversion for the places where bytes matter: cfg.ini, byte lengths and
// the scrambled secrets. Everything else in the program works on QString.
#include <QByteArray>
#include <QString>

QByteArray toGbk(const QString& text);
// Invalid sequences become U+FFFD; a decode never fails.
QString fromGbk(const QByteArray& bytes);
// Length of text in GBK bytes (a Chinese character counts two).
int gbkLength(const QString& text);
