#pragma once
// The expression editor (表达式编辑器) for a text with [expressions]: the text, the fields and
// values the report may name, the functions, and a running check of what has been typed.
// Double-clicking a field or value inserts it as a bracketed expression outside brackets and
// bare inside one, so the user never has to type the d0."Name" form.
#include "forms/aDlg.h"
#include "reports/DesignOps.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TExprEditorFrm : public TADlgFrm {
    Q_OBJECT
public:
    TExprEditorFrm(QWidget* parent, const TDesignCatalog& catalog, const QString& text);

    QString Text() const;

    // Whether position pos of text lies inside a [...] expression (brackets doubled as "[["
    // and quoted names or texts taken into account).
    static bool InsideExpression(const QString& text, int pos);

    QPlainTextEdit* memText1;
    QTreeWidget* tvFields1;
    QListWidget* lstFuncs1;
    QLabel* lblCheck1;

public slots:
    // Refuses text the design cannot store; an expression error does not keep the window open,
    // the designer shows it on the object.
    void accept() override;

private:
    void insertValue(const QString& expr);
    void insertFunction(const QString& name);
    void fieldActivated(QTreeWidgetItem* item);
    void updateCheck();

    TDesignCatalog catalog_;
};
