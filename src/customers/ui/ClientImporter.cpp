/*
 * Drives the customer import wizard over a client set that the form owns and shows as the preview
 * grid's rows. BuildMapping offers one mapping row per target field, in TargetFieldNames order.
 * FillPreview empties the set before the base class fills it. ImportRows stores every previewed
 * row while reporting progress, shows the success message and closes the dialog as accepted. The
 * destructor unbinds the grid before the set is destroyed.
 */
#include "customers/ui/ClientImporter.h"

#include "customers/Bizobjs.h"
#include "customers/ClientImport.h"
#include "data/kxUi.h"

#include <QTableView>

TClientImporterFrm::TClientImporterFrm(QWidget* parent)
    : TDataImporterFrm(parent), clients_(std::make_unique<TClientSet>()) {
    setObjectName(QStringLiteral("ClientImporterFrm"));
    // Opening by id -1 gives the set its fields but no rows, so BuildMapping can find each target
    // field by name before any sheet is read.
    clients_->OpenById(-1);
    SetPreviewDataSet(clients_->DataSet());
}

TClientImporterFrm::~TClientImporterFrm() {
    // The grid lets go of the rows before they go.
    SetPreviewDataSet(nullptr);
}

QStringList TClientImporterFrm::TargetFieldNames() {
    return {QStringLiteral("Name"),      QStringLiteral("LookId"),  QStringLiteral("Tel"),
            QStringLiteral("Addr"),      QStringLiteral("Zip"),     QStringLiteral("MachineNo"),
            QStringLiteral("InnerNo"),   QStringLiteral("OuterNo"), QStringLiteral("FixDate"),
            QStringLiteral("Fixman"),    QStringLiteral("Brand"),   QStringLiteral("Qty"),
            QStringLiteral("BuyDate"),   QStringLiteral("Shop"),    QStringLiteral("InvoiceNo"),
            QStringLiteral("Note")};
}

void TClientImporterFrm::Execute(QWidget* owner) {
    TClientImporterFrm frm(owner);
    frm.exec();
}

void TClientImporterFrm::BuildMapping() {
    ClearMapping();
    MemDataSet* ds = clients_->DataSet();
    for (const QString& name : TargetFieldNames()) AddMappingRow(ds->fieldByName(name));
}

void TClientImporterFrm::FillPreview() {
    // Back and forward again starts from no rows, never adds the sheet a second time.
    clients_->OpenById(-1);
    TDataImporterFrm::FillPreview();
}

void TClientImporterFrm::ImportRows() {
    MemDataSet* ds = clients_->DataSet();
    {
        BeginProgress(ds->recordCount());
        DBGrid1->setUpdatesEnabled(false);
        // Finish ends the progress and turns the grid's painting back on even when StoreClientRows
        // throws, because its destructor runs as the exception leaves the block; in that case the
        // success message and accept are skipped.
        struct Finish {
            TClientImporterFrm* frm;
            ~Finish() {
                frm->EndProgress();
                frm->DBGrid1->setUpdatesEnabled(true);
            }
        } finish{this};
        StoreClientRows(*clients_, [this](int done, int) { StepProgress(done); });
    }
    // The window is whole again before the message stands over it.
    messageUi().message(IMessageUi::Kind::Information, QStringLiteral("信息"),
                        QStringLiteral("导入非常成功,建议打开该资料表查证一下!\t\t"), IMessageUi::Ok);
    accept();
}
