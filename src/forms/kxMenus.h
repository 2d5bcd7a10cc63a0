#pragma once
// Menu helpers of the main window.
#include <QList>

class QAction;
class QMenu;

// Appends to target a copy of every entry of source, sub-menus copied the same way. A copy has
// the source's caption, tag (data), checkable state, tick and exclusive group, mirrors its
// enabled and visible state at the time of copying, and choosing it triggers the source entry.
// Shortcuts and pictures are not copied. Copies and the sub-menus they need are owned by target.
void AppendMenuCopy(QMenu* target, const QMenu* source);

// Deletes every entry of menu after the first keep ones, last first (with sub-menus a copy
// created).
void TrimMenu(QMenu* menu, int keep);
