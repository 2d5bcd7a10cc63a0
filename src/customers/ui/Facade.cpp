/*
 * Implements the client manager, its customer grid and the list-level export and report commands.
 * Each move of the customer cursor reopens the visit and repair sets through the manager's
 * database, so the detail windows and editors act on the current customer's rows. Each editor
 * command fills its dialog from the current row unless it is adding, then runs editLoop, which
 * writes the dialog's values into an appended or edited row and saves it. After an AppError,
 * editLoop shows the dialog again. Dates pass through dateOf and setDate, so a null field comes
 * back as null.
 */
#include "customers/ui/Facade.h"

#include "admin/Operator.h"
#include "customers/ui/ClientEditor.h"
#include "customers/ui/ClientFinder.h"
#include "customers/ui/ClientServicingFrm.h"
#include "customers/ui/ServicingEditorFrm.h"
#include "customers/ui/VisitEditorFrm.h"
#include "data/Errors.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "grid/ui/DataExporter.h"
#include "reports/ui/Report.h"

#include <QApplication>
#include <QPushButton>

namespace {

// A date picker cannot be empty: a null date shows as day 0 of the date system, and that day
// read back means null again, so opening and saving a row never invents a date.
const QDate kNullDay(1899, 12, 30);

QDateTime dateOf(const TField* f) {
    return f->isNull() ? QDateTime(kNullDay, QTime(0, 0)) : f->asDateTime();
}

// An invalid date is cleared as well, so the field ends null rather than holding a bad value.
void setDate(TField* f, const QDateTime& v) {
    if (!v.isValid() || v.date() == kNullDay)
        f->clear();
    else
        f->setDateTime(v);
}

// The window the command's dialogs belong to.
QWidget* owner() { return QApplication::activeWindow(); }

// Shows dlg until its values are stored: store runs after each OK; an error there cancels the
// row, is shown, and the dialog comes again holding what the user typed. Cancel ends it.
void editLoop(QDialog& dlg, MemDataSet* ds, const std::function<void()>& store) {
    for (;;) {
        if (dlg.exec() != QDialog::Accepted) return;
        try {
            store();
            return;
        } catch (const AppError& e) {
            // cancel drops the half-written appended or edited row, so the next try appends or
            // edits afresh instead of building on it; only AppError is caught here.
            ds->cancel();
            ShowInfo(e.message());
        }
    }
}

bool hasCurrentRow(const TRecordSet& rs) {
    const MemDataSet* ds = rs.DataSet();
    // A row counts as current only when the set is open and holds at least one row; commands that
    // need a row return quietly otherwise.
    return ds->active() && !ds->isEmpty();
}

} // namespace

TClientMgr::TClientMgr()
    : servicings_(std::make_unique<TServicing>()), visits_(std::make_unique<TVisit>()) {
    // endLoad reports a current row only when the open found rows, which is exactly when the
    // detail rows must follow; an empty result keeps the previous customer's rows.
    follow_ = QObject::connect(DataSet(), &MemDataSet::currentChanged, DataSet(),
                               [this] { LoadDetails(); });
}

TClientMgr::~TClientMgr() {
    // The connection points into the detail sets; cutting it first stops a currentChanged during
    // destruction from reaching LoadDetails.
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
    // The row count is OpenSql's; a non-empty result also reloads the details through
    // currentChanged.
    return OpenSql(SearchSql(*database(), values));
}

// ---- customers ------------------------------------------------------------------------------

void TClientMgr::editClient(EditMode mode) {
    // Both tables are indexed by EditMode, so Add, Copy, Change map to 0, 1, 2; for example,
    // Change picks RightModifyClient and 修改用户信息. The enum order must stay in step with these
    // arrays.
    static const int rights[] = {RightAddClient, RightAddClient, RightModifyClient};
    static const char* const captions[] = {"添加用户信息", "复制用户信息", "修改用户信息"};
    CheckCurrentRight(rights[int(mode)], true);
    // Copy and change work on the current row; without one there is nothing to work on.
    if (mode != EditMode::Add && !hasCurrentRow(*this)) return;

    TClientEditorFrm dlg(owner());
    dlg.setWindowTitle(QString::fromUtf8(captions[int(mode)]));
    // Only change mode edits a saved customer whose details are loaded; add and copy create a new
    // row, so their detail buttons are disabled.
    if (mode == EditMode::Change) {
        QObject::connect(dlg.btnServicing1, &QPushButton::clicked, &dlg,
                         Guarded([this] { ShowServicings(); }));
        QObject::connect(dlg.btnVisit1, &QPushButton::clicked, &dlg,
                         Guarded([this] { ShowVisits(); }));
    } else {
        dlg.btnServicing1->setEnabled(false);
        dlg.btnVisit1->setEnabled(false);
    }
    if (mode != EditMode::Add) {
        dlg.SetClientName(NameFld()->asString());
        // Copy does not carry the look-up code over; the new row gets whatever the user enters.
        if (mode == EditMode::Change) dlg.SetLookId(LookIdFld()->asString());
        dlg.SetTel(TelFld()->asString());
        dlg.SetAddr(AddrFld()->asString());
        dlg.SetZip(ZipFld()->asString());
        dlg.SetMachineNo(MachineNoFld()->asString());
        dlg.SetInnerNo(InnerNoFld()->asString());
        dlg.SetOuterNo(OuterNoFld()->asString());
        dlg.SetFixDate(dateOf(FixDateFld()));
        dlg.SetFixman(FixmanFld()->asString());
        dlg.SetUseArea(UseAreaFld()->asFloat());
        dlg.SetBrand(BrandFld()->asString());
        dlg.SetQty(int(QtyFld()->asInteger()));
        dlg.SetPrice(PriceFld()->asFloat());
        dlg.SetBuyDate(dateOf(BuyDateFld()));
        dlg.SetShop(ShopFld()->asString());
        dlg.SetInvoiceNo(InvoiceNoFld()->asString());
        dlg.SetNote(NoteFld()->asString());
    }

    MemDataSet* ds = DataSet();
    editLoop(dlg, ds, [&] {
        // Add and copy both append, so a copy leaves its source row untouched.
        if (mode == EditMode::Change)
            ds->edit();
        else
            ds->append();
        // The numbers convert as they are read: use area, then quantity, then price.
        NameFld()->setString(dlg.ClientName());
        LookIdFld()->setString(dlg.LookId());
        TelFld()->setString(dlg.Tel());
        AddrFld()->setString(dlg.Addr());
        ZipFld()->setString(dlg.Zip());
        MachineNoFld()->setString(dlg.MachineNo());
        InnerNoFld()->setString(dlg.InnerNo());
        OuterNoFld()->setString(dlg.OuterNo());
        setDate(FixDateFld(), dlg.FixDate());
        FixmanFld()->setString(dlg.Fixman());
        UseAreaFld()->setFloat(dlg.UseArea());
        BrandFld()->setString(dlg.Brand());
        QtyFld()->setInteger(dlg.Qty());
        PriceFld()->setFloat(dlg.Price());
        setDate(BuyDateFld(), dlg.BuyDate());
        ShopFld()->setString(dlg.Shop());
        InvoiceNoFld()->setString(dlg.InvoiceNo());
        NoteFld()->setString(dlg.Note());
        // Save comes after every field is set; an AppError from it reaches editLoop, which cancels
        // the row.
        Save();
    });
}

void TClientMgr::AddClient() { editClient(EditMode::Add); }
void TClientMgr::CopyClient() { editClient(EditMode::Copy); }
void TClientMgr::ChangeClient() { editClient(EditMode::Change); }

void TClientMgr::DeleteClient() {
    CheckCurrentRight(RightDeleteClient, true);
    if (!hasCurrentRow(*this)) return;
    if (!ConfirmDelete(NameFld()->asString())) return;
    // The Id is read while the customer is still current, since Delete removes that row; its
    // repair rows go first.
    servicings_->DeleteByClient(int(IdFld()->asInteger()));
    Delete();
}

void TClientMgr::Find() {
    TClientFinderFrm dlg(owner());
    // Cancel leaves the list as it is; OK replaces it with the search result.
    if (dlg.exec() != QDialog::Accepted) return;
    Search(dlg.Values());
}

// ---- repairs and visits -----------------------------------------------------------------------

void TClientMgr::showDetails(bool repairs) {
    TFrmClientServicing w(owner());
    w.setWindowTitle(repairs ? QStringLiteral("维修记录") : QStringLiteral("回访记录"));
    // The cast gives the conditional one common type, TRecordSet&, for the two different set
    // classes.
    TRecordSet& set = repairs ? static_cast<TRecordSet&>(*servicings_) : *visits_;
    w.DBGrid1->SetDataSet(set.DataSet());
    // The layout key follows the kind of rows: 3 for repairs, 4 for visits. LoadLayout reads the
    // key just set.
    w.DBGrid1->SetTag(repairs ? 3 : 4);
    w.DBGrid1->LoadLayout(w.DBGrid1->Tag());
    // The handlers run inside w.exec() while w exists, and act on the current row of the set
    // shown.
    QObject::connect(w.Button1, &QPushButton::clicked, &w, Guarded([this, repairs] {
        repairs ? AddServicing() : AddVisit();
    }));
    QObject::connect(w.Button2, &QPushButton::clicked, &w, Guarded([this, repairs] {
        repairs ? ChangeServicing() : ChangeVisit();
    }));
    QObject::connect(w.Button3, &QPushButton::clicked, &w, Guarded([this, repairs] {
        repairs ? DeleteServicing() : DeleteVisit();
    }));
    w.exec();
    // The detail set outlives the window, so the grid lets go of it before w is destroyed.
    w.DBGrid1->SetDataSet(nullptr);
}

void TClientMgr::ShowServicings() { showDetails(true); }
void TClientMgr::ShowVisits() { showDetails(false); }

void TClientMgr::editServicing(bool add) {
    TServicing& s = *servicings_;
    // Change needs a current repair row; add needs none, but it reads the customer's Id when
    // storing.
    if (!add && !hasCurrentRow(s)) return;
    TFrmServicingEditor dlg(owner());
    if (add) {
        dlg.Reset();
    } else {
        dlg.SetRepDate(dateOf(s.RepDateFld()));
        dlg.SetGoDate(dateOf(s.GoDateFld()));
        dlg.SetFixedDate(dateOf(s.FixedDateFld()));
        dlg.SetFixman(s.FixmanFld()->asString());
        dlg.SetReason(s.ReasonFld()->asString());
        dlg.SetSolution(s.SolutionFld()->asString());
        dlg.SetDetails(s.DetailsFld()->asString());
        dlg.SetCosts(s.CostsFld()->asFloat());
    }
    MemDataSet* ds = s.DataSet();
    editLoop(dlg, ds, [&] {
        if (add) {
            ds->append();
            // The new repair is tied to the current customer through ClientId; with no customer
            // row, IdFld reads 0.
            s.ClientIdFld()->setInteger(IdFld()->asInteger());
        } else {
            ds->edit();
        }
        setDate(s.RepDateFld(), dlg.RepDate());
        setDate(s.GoDateFld(), dlg.GoDate());
        setDate(s.FixedDateFld(), dlg.FixedDate());
        s.FixmanFld()->setString(dlg.Fixman());
        s.ReasonFld()->setString(dlg.Reason());
        s.SolutionFld()->setString(dlg.Solution());
        s.DetailsFld()->setString(dlg.Details());
        s.CostsFld()->setFloat(dlg.Costs());
        s.Save();
    });
}

void TClientMgr::AddServicing() { editServicing(true); }
void TClientMgr::ChangeServicing() { editServicing(false); }

void TClientMgr::DeleteServicing() {
    if (!hasCurrentRow(*servicings_)) return;
    if (ConfirmDelete(QStringLiteral("该记录"))) servicings_->Delete();
}

void TClientMgr::editVisit(bool add) {
    TVisit& v = *visits_;
    if (!add && !hasCurrentRow(v)) return;
    TFrmVisitEditor dlg(owner());
    if (add) {
        dlg.Reset();
    } else {
        dlg.SetVizDate(dateOf(v.VizDateFld()));
        dlg.SetVizman(v.VizmanFld()->asString());
        dlg.SetVizStuff(v.VizStuffFld()->asString());
        dlg.SetVizSolution(v.VizSolutionFld()->asString());
    }
    MemDataSet* ds = v.DataSet();
    editLoop(dlg, ds, [&] {
        if (add) {
            ds->append();
            // As for repairs, the new visit takes the current customer's Id.
            v.ClientIdFld()->setInteger(IdFld()->asInteger());
        } else {
            ds->edit();
        }
        setDate(v.VizDateFld(), dlg.VizDate());
        v.VizmanFld()->setString(dlg.Vizman());
        v.VizStuffFld()->setString(dlg.VizStuff());
        v.VizSolutionFld()->setString(dlg.VizSolution());
        v.Save();
    });
}

void TClientMgr::AddVisit() { editVisit(true); }
void TClientMgr::ChangeVisit() { editVisit(false); }

void TClientMgr::DeleteVisit() {
    if (!hasCurrentRow(*visits_)) return;
    if (ConfirmDelete(QStringLiteral("该记录"))) visits_->Delete();
}

void TClientDBGrid::SaveToExcelClick() {
    // Checked without stopping: a missing right just ends the click before the base handler runs.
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

void ExportList(MemDataSet* ds, QWidget* parent) {
    CheckCurrentRight(RightPrintExport, true);
    // The right check comes first, so it can stop the command even when there is no open set.
    if (!ds || !ds->active()) {
        ShowInfo(QStringLiteral("请先打开数据集再操作.\t"));
        return;
    }
    TDataExporterFrm::Execute(parent, ds);
}

void PrintReport(MemDataSet* customers, int reportId) {
    // A separate set over every repair row becomes the report's second data set; it lives only for
    // the preview call.
    TServicing repairs;
    repairs.OpenAll();
    TReport::PreviewReport({customers, repairs.DataSet()}, reportId, TReport::CustomerLinks());
}

void DesignReports(MemDataSet* customers) {
    TServicing repairs;
    repairs.OpenAll();
    TReport::ShowReportList({customers, repairs.DataSet()}, 0, TReport::CustomerLinks());
}
