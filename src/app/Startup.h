#pragma once
// Start-up and shutdown of the program.
#include <QMainWindow>
#include <functional>

class TDatabase;

// Connects db with the settings of cfg.ini; after each failure (already reported by the
// failure box) shows the connection dialog, and retries until connected or cancelled.
bool ConnectAtStart(TDatabase& db);

// Process-wide objects of the project layer, created after the data layer and destroyed in
// reverse order.
void InitProjectLayer();
void FinalizeProjectLayer();

// Steps that later parts of the program plug in (feedback form, automatic backup).
struct ExitHooks {
    std::function<void()> showFeedbackForm;
    std::function<void()> autoBackup;
};
ExitHooks& exitHooks();

// The exit steps: hide, the feedback form when asked for, the automatic backup, disconnect.
void RunExitSteps(QWidget* mainWindow);

// Until the full main window exists: a plain window whose closing runs the exit steps.
class TmainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainFrm(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The whole program: returns the process exit code.
int RunProgram(int argc, char** argv);
