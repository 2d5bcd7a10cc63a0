#pragma once
// TPickListFra: the page of the options window that edits the pick lists 0 to 4, one list at a
// time. Edits collect in the page's own options record set; Save() writes them to the table.
#include "admin/Options.h"

#include <QFrame>

#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;

class TPickListFra : public QFrame {
    Q_OBJECT
public:
    explicit TPickListFra(QWidget* parent = nullptr);
    ~TPickListFra() override;

    QListWidget* ListBox1;
    QLabel* Label1;
    QPlainTextEdit* Memo1;

    // Stores the memo (its last edit may not have lost the focus yet), then writes every list
    // back. All or nothing: a failure leaves the table as it was and the edits in memory.
    void Save();

    // The memo's text into the list shown, its lines joined with CR LF. Nothing for a list
    // whose row is missing (the memo is read-only then).
    void StoreMemo();

    Facade::TOptions* Options() const { return options_.get(); }

    // A list text as the memo shows it, and the memo's text as the table keeps it.
    static QString MemoText(const QString& listText);
    static QString ListText(const QString& memoText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListBox1Click(int row);
    void showList(int position);
    bool hasRow(int position) const;

    std::unique_ptr<Facade::TOptions> options_;
    int shown_ = -1; // the list position the memo holds
};
