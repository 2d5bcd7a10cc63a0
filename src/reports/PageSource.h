#pragma once
// The pages of one report run as the layout produces them: the preview shows the first page
// while later ones are still being laid out, and follows as more arrive.
#include "reports/ReportPage.h"

#include <QObject>

#include <vector>

class TPageSource : public QObject {
    Q_OBJECT
public:
    explicit TPageSource(QObject* parent = nullptr) : QObject(parent) {}

    int Count() const { return int(pages_.size()); }
    const TLaidOutPage& Page(int index) const { return pages_.at(std::size_t(index)); }
    bool Finished() const { return finished_; }
    QList<TLaidOutPage> Pages() const { return QList<TLaidOutPage>(pages_.begin(), pages_.end()); }

    // For the layout: pages in order, then Finish once.
    void Append(TLaidOutPage page) {
        pages_.push_back(std::move(page));
        emit pagesAdded(int(pages_.size()));
    }
    // Replaces a page already handed out (the page totals are written in at the end).
    void Replace(int index, TLaidOutPage page) {
        pages_.at(std::size_t(index)) = std::move(page);
        emit pageChanged(index);
    }
    void Finish() {
        finished_ = true;
        emit finished();
    }

signals:
    void pagesAdded(int count);
    void pageChanged(int index);
    void finished();

private:
    std::vector<TLaidOutPage> pages_;
    bool finished_ = false;
};
