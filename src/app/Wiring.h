#pragma once
// The one place where the program's parts are plugged together. Lower libraries declare what
// they need as an interface or a factory (message boxes, desktop hand-offs, the dialogs that
// model code asks for, the unhandled-error handler); only this file installs the real ones.
class TmainFrm;

// Installs every process-wide interface and factory; called once the application object exists.
void InstallWiring();
// Removes them again, before the application object goes.
void RemoveWiring();

// Puts the customer list into main's client panel (with its popup menu and commands) and plugs
// in the windows of the main window's entries.
void WireMainWindow(TmainFrm* main);
