#pragma once
// The designer's property list: one row per property of the selection, each with the editor
// its type calls for. It never changes the document itself: a committed edit is reported by
// propertyEdited, the designer applies it with SetDesignProp and calls SetSelection again,
// also after a refusal, so the rows always show what the document holds.
#include "reports/DesignProps.h"

#include <QWidget>

#include <optional>
#include <vector>

class QTableWidget;

class TDesignPropsEditor : public QWidget {
    Q_OBJECT
public:
    explicit TDesignPropsEditor(QWidget* parent = nullptr);
    ~TDesignPropsEditor() override;

    // Data sets, fields and values for the data set choices and the expression editor.
    void SetCatalog(const TDesignCatalog& catalog);
    // Shows the properties of names (see DesignProps) with their values; a value the selected
    // objects disagree on shows empty.
    void SetSelection(const TReportDoc& doc, const QStringList& names);

    QTableWidget* tblProps1;

signals:
    // Once per committed change: a spin box when editing finishes, a line edit on Return or
    // leaving it, a check box, choice, font, colour or picture when chosen. The value is as
    // SetDesignProp takes it.
    void propertyEdited(const QString& key, const QVariant& value);

private:
    struct Row {
        TDesignProp prop;
        QWidget* editor = nullptr; // the control named prop_<key>
        std::optional<QVariant> shown; // what the row shows; nullopt = the selection disagrees
    };

    QWidget* makeEditor(int row);
    void showRow(Row& row);
    void commit(int row, const QVariant& value);
    void editExpression(int row);
    void chooseFont(int row);
    void chooseColor(int row);
    void loadImage(int row);

    TDesignCatalog catalog_;
    std::vector<Row> rows_;
};
