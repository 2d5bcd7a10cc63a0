#include "customers/ui/Facade.h"

#include "admin/Operator.h"

TClientMgr::TClientMgr()
    : servicings_(std::make_unique<TServicing>()), visits_(std::make_unique<TVisit>()) {
    // endLoad reports a current row only when the open found rows, which is exactly when the
    // detail rows must follow; an empty result keeps the previous customer's rows.
    follow_ = QObject::connect(DataSet(), &MemDataSet::currentChanged, DataSet(),
                               [this] { LoadDetails(); });
}

TClientMgr::~TClientMgr() {
    QObject::disconnect(follow_);
}

void TClientMgr::LoadDetails() {
    const int id = int(IdFld()->asInteger()); // 0 without a current row
    // The details read through the manager's own connection.
    TDatabase* db = database();
    visits_->setDatabase(db);
    servicings_->setDatabase(db);
    visits_->OpenByClient(id);
    servicings_->OpenByClient(id);
}

int TClientMgr::Search(const TClientFinderValues& values) {
    return OpenSql(SearchSql(*database(), values));
}

void TClientDBGrid::SaveToExcelClick() {
    if (!GridCheckRight(RightPrintExport, false)) return;
    TkxDBGrid::SaveToExcelClick();
}

void TClientDBGrid::SaveToHtmlClick() {
    if (!GridCheckRight(RightPrintExport, false)) return;
    TkxDBGrid::SaveToHtmlClick();
}

void TClientDBGrid::SaveLayoutClick() {
    if (!GridCheckRight(RightSaveClientGrid, false)) return;
    TkxDBGrid::SaveLayoutClick();
}
