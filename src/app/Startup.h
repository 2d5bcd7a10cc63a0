#pragma once
// Start-up and shutdown of the program.
#include <QWidget>
#include <functional>

#include "app/main.h" // the main window that start-up creates and closes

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
// The main window runs them when it closes, also after a cancelled login at start-up.
void RunExitSteps(QWidget* mainWindow);

class QApplication;

// From the login on: the login (Cancel closes main, running the exit steps, and returns 0),
// showing main, the first-run company prompt, the daily tip, and the message loop. main must
// delete itself on close.
int RunMainWindow(QApplication& app, TmainFrm* main);

// Installs Qt's own translation into Chinese (file dialogs, edit menus, standard buttons) when
// the machine has it.
void LoadQtTranslations(QApplication& app);

// The whole program: returns the process exit code.
int RunProgram(int argc, char** argv);
