/*
 * Implements IDesktop by passing each request straight to QDesktopServices::openUrl or
 * QProcess::startDetached and returning their success flags.
 */
#include "forms/DesktopUi.h"

#include <QDesktopServices>
#include <QProcess>

bool QtDesktop::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool QtDesktop::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}
