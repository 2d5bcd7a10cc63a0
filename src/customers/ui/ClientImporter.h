#pragma once
// The import wizard for customers: sixteen fields of table client offered for mapping, the
// preview in a client set, every row stored in one transaction.
#include "grid/ui/DataImporter.h"

#include <memory>

class TClientSet;

class TClientImporterFrm : public TDataImporterFrm {
    Q_OBJECT
public:
    explicit TClientImporterFrm(QWidget* parent);
    ~TClientImporterFrm() override;

    TClientSet* Clients() const { return clients_.get(); }

    // The target fields in the order the mapping offers them.
    static QStringList TargetFieldNames();

    // The wizard, modal (the menu entry has checked right 10).
    static void Execute(QWidget* owner);

protected:
    void BuildMapping() override;
    void FillPreview() override;
    void ImportRows() override;

private:
    std::unique_ptr<TClientSet> clients_;
};
