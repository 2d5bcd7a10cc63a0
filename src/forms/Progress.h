#pragma once
// A modal progress window for long work on the window thread: it keeps the windows painted and
// lets the user cancel, and stays hidden when the work is over before it would be worth showing.
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

class TProgressWindow {
public:
    TProgressWindow(QWidget* parent, const QString& label, bool cancellable = true);
    ~TProgressWindow();
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    // Reports done of total and handles pending events; false once the user has cancelled.
    bool Step(qint64 done, qint64 total);
    bool Cancelled() const;

    // How long work runs before the window shows (milliseconds; tests set 0).
    static void SetShowAfterMs(int ms);

private:
    std::unique_ptr<QProgressDialog> dlg_;
};
