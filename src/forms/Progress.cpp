/*
 * Wraps a QProgressDialog in TProgressWindow, which owns it through a unique_ptr. The delay before
 * it shows comes from a process-wide setting copied into each window when it is built. Step scales
 * the counts to per-mille, pumps events and reports whether the user cancelled.
 */
#include "forms/Progress.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {
int& showAfterMs() {
    // Shared by all windows; a change affects only windows built afterwards, since the constructor
    // copies it.
    static int ms = 400;
    return ms;
}
} // namespace

void TProgressWindow::SetShowAfterMs(int ms) { showAfterMs() = ms; }

TProgressWindow::TProgressWindow(QWidget* parent, const QString& label, bool cancellable)
    : dlg_(std::make_unique<QProgressDialog>(label, cancellable ? QStringLiteral("取消") : QString(),
                                             0, 100, parent)) {
    dlg_->setObjectName(QStringLiteral("Progress1"));
    dlg_->setWindowTitle(QStringLiteral("请稍候"));
    dlg_->setWindowModality(Qt::ApplicationModal);
    dlg_->setMinimumDuration(showAfterMs());
    // Both off so that reaching the maximum neither hides nor resets the dialog; the owner ends it
    // by destroying it.
    dlg_->setAutoClose(false);
    dlg_->setAutoReset(false);
    dlg_->setValue(0);
}

TProgressWindow::~TProgressWindow() = default;

bool TProgressWindow::Step(qint64 done, qint64 total) {
    // The dialog counts in int; a per-mille scale fits any row count.
    const int value = total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 1000;
    // The constructor's range is 0 to 100; the first Step widens it to the per-mille scale.
    if (dlg_->maximum() != 1000) dlg_->setMaximum(1000);
    dlg_->setValue(value); // modal: handles the pending events, the cancel button's too
    QCoreApplication::processEvents();
    return !dlg_->wasCanceled();
}

bool TProgressWindow::Cancelled() const { return dlg_->wasCanceled(); }
