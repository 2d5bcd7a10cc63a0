/*
 * Copies the entries of one menu into another and removes entries from the end of a menu.
 * AppendMenuCopy rejects null and self-copy and hands off to the recursive copyInto. copyInto
 * rebuilds each sub-menu as a new menu parented to the target and makes every copied plain action
 * trigger its source. TrimMenu removes such entries from the back, deleting only objects the menu
 * itself owns, then any action groups left empty.
 */
#include "forms/kxMenus.h"

#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QPointer>

namespace {

void copyInto(QMenu* target, const QMenu* source) {
    // Exclusive groups of the source become groups of their own among the copies.
    QHash<QActionGroup*, QActionGroup*> groups;
    for (QAction* src : source->actions()) {
        if (src->isSeparator()) {
            QAction* sep = target->addSeparator();
            sep->setVisible(src->isVisible());
            continue;
        }
        QAction* copy = nullptr;
        if (QMenu* sub = src->menu()) {
            auto* subCopy = new QMenu(src->text(), target);
            copyInto(subCopy, sub);
            copy = target->addMenu(subCopy);
        } else {
            copy = target->addAction(src->text());
            copy->setCheckable(src->isCheckable());
            copy->setChecked(src->isChecked());
            // The source may be destroyed while the copy lives on; the guard then turns the
            // forwarded trigger into a no-op.
            QPointer<QAction> guarded(src);
            QObject::connect(copy, &QAction::triggered, target, [guarded]() {
                if (guarded) guarded->trigger();
            });
        }
        copy->setData(src->data());
        copy->setEnabled(src->isEnabled());
        copy->setVisible(src->isVisible());
        copy->setStatusTip(src->statusTip());
        if (QActionGroup* g = src->actionGroup(); g && !src->menu()) {
            // groups is local to each call, so copies in a sub-menu never share a group with
            // copies one level up; operator[] inserts a null entry the first time a source group
            // is seen.
            QActionGroup*& mine = groups[g];
            if (!mine) {
                mine = new QActionGroup(target);
                mine->setExclusionPolicy(g->exclusionPolicy());
            }
            mine->addAction(copy);
        }
    }
}

} // namespace

void AppendMenuCopy(QMenu* target, const QMenu* source) {
    if (!target || !source || target == source) return;
    copyInto(target, source);
}

void TrimMenu(QMenu* menu, int keep) {
    if (!menu) return;
    const QList<QAction*> actions = menu->actions();
    // Walks backward from the last entry down to index keep; keep of 0 or less empties the menu,
    // and keep at or above the count removes nothing.
    for (int i = actions.size() - 1; i >= keep; --i) {
        QAction* a = actions[i];
        menu->removeAction(a);
        // Read before the action may be deleted on the next line.
        QMenu* sub = a->menu();
        // Only what the menu itself owns is freed; actions shared with other widgets stay.
        if (a->parent() == menu) delete a;
        if (sub && sub->parent() == menu) delete sub;
    }
    // Groups made for copies that are gone now.
    for (QActionGroup* g : menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly))
        if (g->actions().isEmpty()) delete g;
}
