#pragma once
// The page steps of the export and import wizards.
#include <QPushButton>
#include <QString>
#include <QTabWidget>

// Shows page index of pages with only its own tab (the pages are steps, not a free choice);
// prior is enabled past the first page, next reads lastCaption on the last one.
inline void ShowWizardPage(QTabWidget* pages, int index, QPushButton* prior, QPushButton* next,
                           const QString& lastCaption) {
    for (int i = 0; i < pages->count(); ++i) pages->setTabVisible(i, i == index);
    pages->setCurrentIndex(index);
    prior->setEnabled(index > 0);
    next->setText(index == pages->count() - 1 ? lastCaption : QStringLiteral("下一步(&N)"));
}
