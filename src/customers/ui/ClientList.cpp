/*
 * Builds the customer register frame: a read-only, row-selecting customer grid that fills the
 * frame without margins. The grid is bound to the data set of a client manager the frame owns, and
 * the manager then opens every customer.
 */
#include "customers/ui/ClientList.h"

#include "customers/ui/Facade.h"
#include "forms/kxCtrls.h"
#include "grid/ui/kxDBGrids.h"

#include <QVBoxLayout>

TClientListFrame::TClientListFrame(QWidget* parent)
    : TBaseFrame(parent), mgr_(std::make_unique<TClientMgr>()), dgClient1(new TClientDBGrid(this)) {
    setObjectName(QStringLiteral("MyClientFrame"));
    setFrameShape(QFrame::NoFrame);
    dgClient1->setObjectName(QStringLiteral("dgClient1"));
    dgClient1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgClient1->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(dgClient1);
    // Binding comes before OpenAll, so the grid is already attached when the rows arrive.
    dgClient1->SetDataSet(mgr_->DataSet());
    dgClient1->SetTag(0);
    dgClient1->LoadLayout(0);
    mgr_->OpenAll();
}

TClientListFrame::~TClientListFrame() {
    // The grid reads the manager's rows: unbind it before they go.
    dgClient1->SetDataSet(nullptr);
}
