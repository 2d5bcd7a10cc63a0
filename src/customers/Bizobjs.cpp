/*
 * Keeps the customer, repair and visit tables in step with three in-memory record sets. Each
 * constructor declares its set's columns. Each Save checks the current row, then chooses a
 * statement: the update when the row's Id is nonzero, otherwise a new Id from nextId and the
 * insert. It binds every column, runs the statement, and only then posts the in-memory row with
 * its Id. Each Delete runs its delete statements before removing the in-memory row, so an
 * exception from a statement leaves that row in place.
 */
#include "customers/Bizobjs.h"

#include "data/Errors.h"
#include "data/FieldCheck.h"

#include <memory>

namespace {

// Columns and markers appear in the same order as the parameter list TClientSet::Save builds. A
// new column goes in at the same place in both, and into kClientUpdate.
const QString kClientInsert = QStringLiteral(
    "insert into client(Id, Name, LookId, Tel, Addr, Zip, BuyDate, FixDate, MachineNo, "
    "InvoiceNo, InnerNo, OuterNo, Fixman, UseArea, Brand, Qty, Price, Shop, [Note])values(:Id, "
    ":Name, :LookId, :Tel, :Addr, :Zip, :BuyDate, :FixDate, :MachineNo, :InvoiceNo, :InnerNo, "
    ":OuterNo, :Fixman, :UseArea, :Brand, :Qty, :Price, :Shop, :Note)");
// Sets every column but Id and matches the row by Id. Save takes it whenever the current row
// already carries a nonzero Id.
const QString kClientUpdate = QStringLiteral(
    "update client set Name=:Name, LookId=:LookId, Tel=:Tel, Addr=:Addr, Zip=:Zip, "
    "BuyDate=:BuyDate, FixDate=:FixDate, MachineNo=:MachineNo, InvoiceNo=:InvoiceNo, "
    "InnerNo=:InnerNo,OuterNo=:OuterNo, Fixman=:Fixman, UseArea=:UseArea, Brand=:Brand, "
    "Qty=:Qty, Price=:Price, Shop=:Shop, [Note]=:Note where Id=:Id");

// Marker order follows the parameter list in TServicing::Save, with Id first.
const QString kServicingInsert = QStringLiteral(
    "insert into servicing(Id, ClientId, RepDate, GoDate, FixedDate, Fixman, Reason, Solution, "
    "Details, Costs )values(:Id, :ClientId, :RepDate, :GoDate, :FixedDate, :Fixman, :Reason, "
    ":Solution, :Details, :Costs )");
const QString kServicingUpdate =
    QStringLiteral("update servicing set ClientId=:ClientId, RepDate=:RepDate, GoDate=:GoDate, "
                   "FixedDate=:FixedDate, Fixman=:Fixman, Reason=:Reason, Solution=:Solution, "
                   "Details=:Details, Costs=:Costs where Id=:Id");

// TVisit::Save binds Id, ClientId and the four visit columns in this order.
const QString kVisitInsert = QStringLiteral(
    "insert into visit(Id, ClientId, VizDate, Vizman, VizStuff, VizSolution)values(:Id, "
    ":ClientId, :VizDate, :Vizman, :VizStuff, :VizSolution)");
const QString kVisitUpdate =
    QStringLiteral("update visit set ClientId=:ClientId, VizDate=:VizDate, Vizman=:Vizman, "
                   "VizStuff=:VizStuff, VizSolution=:VizSolution where Id=:Id");

// The shared scratch set when it reads the owner's connection, otherwise a private one, so a
// set bound to another connection (a tool, a test) never takes its key from the wrong database.
qint64 nextId(const TRecordSet& owner, const QString& maxSql) {
    TDatabase* db = owner.database();
    TRecordSet* scratch = ScratchRecordSet;
    std::unique_ptr<TRecordSet> own;
    bool shared = false;
    // If reading the scratch set's connection throws AppError, the scratch set counts as bound
    // elsewhere and a private set is used instead.
    if (scratch) {
        try {
            shared = scratch->database() == db;
        } catch (const AppError&) {
            shared = false;
        }
    }
    // The private set lives in own and is freed when nextId returns; it reads through the owner's
    // connection.
    if (!shared) {
        own = std::make_unique<TRecordSet>();
        own->setDatabase(db);
        scratch = own.get();
    }
    scratch->OpenSql(maxSql);
    MemDataSet* ds = scratch->DataSet();
    // An empty result counts as a maximum of 0, so the first key is 1. With 41 as the largest
    // stored Id, the next key is 42.
    const qint64 max = ds->isEmpty() ? 0 : ds->field(0)->asInteger();
    return max + 1;
}

// Only a browsing row is switched to edit. A row already in insert or edit state keeps its pending
// values.
void beginEdit(MemDataSet* ds) {
    if (ds->state() == MemDataSet::State::Browse) ds->edit();
}

// After the statement: the row takes its key and joins the in-memory rows.
void postWithId(MemDataSet* ds, TField* idFld, qint64 id) {
    // Save may reach here with the row still browsing, so the row is put into edit state before
    // the Id is written and posted.
    beginEdit(ds);
    idFld->setInteger(id);
    // Posting comes after the statement. A failed statement leaves a new row's Id at 0, so the
    // next Save runs the insert again.
    ds->post();
}

TDBParameter param(TField* f) {
    // A date goes as the text both engines store and read it in ("yyyy-MM-dd[ hh:mm:ss]"):
    // the same bytes a QDateTime would be bound as, without building one (a time-zone
    // conversion each) for every date of every row an import stores.
    if (f->kind() == FieldKind::DateTime && !f->isNull())
        return DBParam(f->fieldName(), f->asString());
    // Every other field, and a null date, is bound with its value as it is.
    return DBParam(f->fieldName(), f->value());
}

} // namespace

// ---- TClientSet -------------------------------------------------------------------------------

TClientSet::TClientSet() {
    // Each field name is the column that the statements bind and that select * returns. The label
    // is the text users see, as in Save's empty-name message.
    id_ = AddField(FieldKind::Integer, QStringLiteral("Id"), QStringLiteral("用户编码"), false);
    lookId_ =
        AddField(FieldKind::WideText, QStringLiteral("LookId"), QStringLiteral("编号"), true, 20);
    name_ =
        AddField(FieldKind::WideText, QStringLiteral("Name"), QStringLiteral("用户名称"), true, 50);
    addr_ = AddField(FieldKind::WideText, QStringLiteral("Addr"), QStringLiteral("地址"), true, 50);
    tel_ = AddField(FieldKind::WideText, QStringLiteral("Tel"), QStringLiteral("电话"), true, 50);
    zip_ = AddField(FieldKind::WideText, QStringLiteral("Zip"), QStringLiteral("邮编"), true, 6);
    machineNo_ = AddField(FieldKind::WideText, QStringLiteral("MachineNo"), QStringLiteral("机型"),
                          true, 50);
    innerNo_ =
        AddField(FieldKind::WideText, QStringLiteral("InnerNo"), QStringLiteral("内编"), true, 50);
    outerNo_ =
        AddField(FieldKind::WideText, QStringLiteral("OuterNo"), QStringLiteral("外编"), true, 50);
    brand_ =
        AddField(FieldKind::WideText, QStringLiteral("Brand"), QStringLiteral("品牌"), true, 20);
    qty_ = AddField(FieldKind::Integer, QStringLiteral("Qty"), QStringLiteral("数量"));
    price_ = AddField(FieldKind::Float, QStringLiteral("Price"), QStringLiteral("单价"));
    fixDate_ = AddField(FieldKind::DateTime, QStringLiteral("FixDate"), QStringLiteral("安装日期"));
    fixman_ = AddField(FieldKind::WideText, QStringLiteral("Fixman"), QStringLiteral("安装人员"),
                       true, 50);
    useArea_ = AddField(FieldKind::Float, QStringLiteral("UseArea"), QStringLiteral("使用面积"));
    buyDate_ = AddField(FieldKind::DateTime, QStringLiteral("BuyDate"), QStringLiteral("购买日期"));
    shop_ =
        AddField(FieldKind::WideText, QStringLiteral("Shop"), QStringLiteral("购买商店"), true, 50);
    invoiceNo_ = AddField(FieldKind::WideText, QStringLiteral("InvoiceNo"),
                          QStringLiteral("发票号码"), true, 50);
    note_ = AddField(FieldKind::LongText, QStringLiteral("Note"), QStringLiteral("备注"), false);
}

// Newest purchases first; returns the row count OpenSql reports.
int TClientSet::OpenAll() {
    return OpenSql(QStringLiteral("select * from client order by buydate desc"));
}

// True only for exactly one row; an unknown Id gives no rows and false.
bool TClientSet::OpenById(int id) {
    return OpenSql(QStringLiteral("select * from client where Id=:Id"),
                   {DBParam(QStringLiteral("Id"), id)}) == 1;
}

void TClientSet::Save() {
    // Controls write straight into the row buffer, so there are no pending edits to flush.
    MemDataSet* ds = DataSet();
    // Only a wholly empty name is refused; a name of spaces passes. The check runs before any key
    // is read, so a refused row uses up no Id.
    if (name_->asString().isEmpty())
        throw AppError(name_->displayLabel() + QStringLiteral("不能为空."));
    // Each width-limited text column is checked before any statement runs. Note, the long text
    // column, is not in the list.
    CheckFieldWidths({lookId_, name_, addr_, tel_, zip_, machineNo_, innerNo_, outerNo_, brand_,
                      fixman_, shop_, invoiceNo_});

    // A zero Id marks a row never stored and leads to the insert. Any other Id leads to the update
    // for that Id.
    qint64 id = id_->asInteger();
    const QString* sql = &kClientUpdate;
    if (id == 0) {
        // Outside batch mode, every new row reads max(Id) afresh.
        if (!batchIds_) {
            id = nextId(*this, QStringLiteral("select max(Id) from client"));
        } else {
            // A nextBatchId_ of 0 means the maximum has not been read yet. The first new row reads
            // max(Id)+1, say 42; later rows get 43, 44 and so on as each insert succeeds.
            if (nextBatchId_ == 0) nextBatchId_ = nextId(*this, QStringLiteral("select max(Id) from client"));
            id = nextBatchId_;
        }
        sql = &kClientInsert;
        // A blank LookId becomes the Id padded to ten digits with zeros, so Id 42 gives
        // 0000000042. An Id longer than ten digits is kept whole.
        if (lookId_->asString().isEmpty()) {
            // Writing the field needs edit state; an inserted row is already in it.
            beginEdit(ds);
            lookId_->setString(QString::number(id).rightJustified(10, u'0'));
        }
    }

    // In the insert statement's order, so its markers bind by position.
    const TDBParameters params = {
        DBParam(QStringLiteral("Id"), id),
        param(name_),
        DBParam(QStringLiteral("LookId"), lookId_->asString()),
        param(tel_),
        param(addr_),
        param(zip_),
        param(buyDate_),
        param(fixDate_),
        param(machineNo_),
        param(invoiceNo_),
        param(innerNo_),
        param(outerNo_),
        param(fixman_),
        param(useArea_),
        param(brand_),
        param(qty_),
        param(price_),
        param(shop_),
        param(note_),
    };
    const int affected = database()->ExecSQL(*sql, params);
    // An insert's count is not checked; in batch mode a stored insert moves the counter on
    // instead.
    if (sql == &kClientUpdate) CheckRowsAffected(affected);
    else if (batchIds_) ++nextBatchId_; // only once the row is stored
    // The row is posted with its new Id, so saving it again takes the update path.
    postWithId(ds, id_, id);
}

void TClientSet::Delete() {
    // Stored ids are positive; 0 means no current row (or an unsaved one), and running the
    // statements with it would take away repairs and visits that were saved without a customer.
    const qint64 id = id_->asInteger();
    if (id != 0) {
        const TDBParameters params = {DBParam(QStringLiteral("Id"), id)};
        TDatabase* db = database();
        // Repairs and visits go first. Their counts are not checked because a customer may have
        // none.
        db->Execute(QStringLiteral("delete from servicing where ClientId=:Id"), params);
        db->Execute(QStringLiteral("delete from visit where ClientId=:Id"), params);
        // Only the customer row itself must be found.
        CheckRowsAffected(db->ExecSQL(QStringLiteral("delete from client where Id=:Id"), params));
    }
    // This also runs for Id 0, so an unsaved row leaves the list without any statement.
    TRecordSet::Delete();
}

// ---- TServicing -------------------------------------------------------------------------------

TServicing::TServicing() {
    // Fixman, Reason and Solution are the columns Save checks for width; Details, the long text
    // column, is not checked.
    id_ = AddField(FieldKind::Integer, QStringLiteral("Id"), QStringLiteral("Id"), false);
    clientId_ =
        AddField(FieldKind::Integer, QStringLiteral("ClientId"), QStringLiteral("客户编号"), false);
    repDate_ = AddField(FieldKind::DateTime, QStringLiteral("RepDate"), QStringLiteral("报修日期"));
    goDate_ = AddField(FieldKind::DateTime, QStringLiteral("GoDate"), QStringLiteral("上门日期"));
    fixedDate_ =
        AddField(FieldKind::DateTime, QStringLiteral("FixedDate"), QStringLiteral("修复日期"));
    fixman_ =
        AddField(FieldKind::WideText, QStringLiteral("Fixman"), QStringLiteral("维修工"), true, 50);
    reason_ = AddField(FieldKind::WideText, QStringLiteral("Reason"), QStringLiteral("故障原因"),
                       true, 50);
    solution_ = AddField(FieldKind::WideText, QStringLiteral("Solution"),
                         QStringLiteral("处理办法"), true, 50);
    details_ =
        AddField(FieldKind::LongText, QStringLiteral("Details"), QStringLiteral("详细描述"), false);
    costs_ = AddField(FieldKind::Float, QStringLiteral("Costs"), QStringLiteral("费用"));
}

// Returns how many repairs that customer has; ClientId is bound, not written into the text.
int TServicing::OpenByClient(int clientId) {
    return OpenSql(QStringLiteral("select * from servicing where ClientId=:ClientId"),
                   {DBParam(QStringLiteral("ClientId"), clientId)});
}

int TServicing::OpenAll() {
    return OpenSql(QStringLiteral("select * from servicing order by ClientId"));
}

// Unlike TClientSet::Save, there is no required column and no batch mode: each new row reads
// max(Id) again.
void TServicing::Save() {
    CheckFieldWidths({fixman_, reason_, solution_});
    qint64 id = id_->asInteger();
    const QString* sql = &kServicingUpdate;
    if (id == 0) {
        id = nextId(*this, QStringLiteral("select max(Id) from servicing"));
        sql = &kServicingInsert;
    }
    const TDBParameters params = {
        DBParam(QStringLiteral("Id"), id),
        param(clientId_),
        param(repDate_),
        param(goDate_),
        param(fixedDate_),
        param(fixman_),
        param(reason_),
        param(solution_),
        param(details_),
        param(costs_),
    };
    const int affected = database()->ExecSQL(*sql, params);
    // Only an update's count is checked; the row is posted only after the statement returns.
    if (sql == &kServicingUpdate) CheckRowsAffected(affected);
    postWithId(DataSet(), id_, id);
}

void TServicing::Delete() {
    if (const qint64 id = id_->asInteger(); id != 0) // 0: no stored row is current
        CheckRowsAffected(database()->ExecSQL(QStringLiteral("delete from servicing where Id=:Id"),
                                              {DBParam(QStringLiteral("Id"), id)}));
    TRecordSet::Delete();
}

// Zero matching rows is a normal outcome here, so the count is not checked.
void TServicing::DeleteByClient(int clientId) {
    database()->Execute(QStringLiteral("delete from servicing where ClientId=:ClientId"),
                        {DBParam(QStringLiteral("ClientId"), clientId)});
}

// ---- TVisit -----------------------------------------------------------------------------------

TVisit::TVisit() {
    // Same layout as TServicing: Id and ClientId first, then the visit's own columns.
    id_ = AddField(FieldKind::Integer, QStringLiteral("Id"), QStringLiteral("Id"), false);
    clientId_ =
        AddField(FieldKind::Integer, QStringLiteral("ClientId"), QStringLiteral("客户编号"), false);
    vizDate_ = AddField(FieldKind::DateTime, QStringLiteral("VizDate"), QStringLiteral("回访日期"));
    vizman_ = AddField(FieldKind::WideText, QStringLiteral("Vizman"), QStringLiteral("回访人员"),
                       true, 50);
    vizStuff_ = AddField(FieldKind::WideText, QStringLiteral("VizStuff"),
                         QStringLiteral("回访内容"), true, 250);
    vizSolution_ = AddField(FieldKind::WideText, QStringLiteral("VizSolution"),
                            QStringLiteral("回访事项处理"), true, 250);
}

int TVisit::OpenByClient(int clientId) {
    return OpenSql(QStringLiteral("select * from visit where ClientId=:ClientId"),
                   {DBParam(QStringLiteral("ClientId"), clientId)});
}

// Same flow as TServicing::Save: width check, max(Id)+1 for a zero Id, the statement, then the
// post.
void TVisit::Save() {
    CheckFieldWidths({vizman_, vizStuff_, vizSolution_});
    qint64 id = id_->asInteger();
    const QString* sql = &kVisitUpdate;
    if (id == 0) {
        id = nextId(*this, QStringLiteral("select max(Id) from visit"));
        sql = &kVisitInsert;
    }
    const TDBParameters params = {
        DBParam(QStringLiteral("Id"), id),
        param(clientId_),
        param(vizDate_),
        param(vizman_),
        param(vizStuff_),
        param(vizSolution_),
    };
    const int affected = database()->ExecSQL(*sql, params);
    if (sql == &kVisitUpdate) CheckRowsAffected(affected);
    postWithId(DataSet(), id_, id);
}

void TVisit::Delete() {
    // Removes only this visit; the in-memory row follows once the statement has returned.
    if (const qint64 id = id_->asInteger(); id != 0) // 0: no stored row is current
        CheckRowsAffected(database()->ExecSQL(QStringLiteral("delete from visit where Id=:Id"),
                                              {DBParam(QStringLiteral("Id"), id)}));
    TRecordSet::Delete();
}
