/*
 * Stores every preview row into the client table inside one transaction, with batch ids on so
 * max(Id) is read only once. Before the first Save it records each row's Id and LookId. On any
 * failure it rolls back, writes the recorded keys back into the rows, puts the cursor on the
 * failed row and rethrows.
 */
#include "customers/ClientImport.h"

#include "customers/Bizobjs.h"

#include <vector>

namespace {

struct SavedKeys {
    QVariant id;
    QVariant lookId;
};

void restoreKeys(TClientSet& set, const std::vector<SavedKeys>& keys) {
    MemDataSet* ds = set.DataSet();
    // A failed Save leaves its row in edit state; cancel drops that edit first.
    if (ds->state() != MemDataSet::State::Browse) ds->cancel();
    for (std::size_t r = 0; r < keys.size(); ++r) {
        ds->setRecNo(int(r) + 1);
        // Rows that still hold their recorded keys, such as rows never reached, are skipped.
        if (set.IdFld()->value() == keys[r].id && set.LookIdFld()->value() == keys[r].lookId)
            continue;
        ds->edit();
        set.IdFld()->setValue(keys[r].id);
        set.LookIdFld()->setValue(keys[r].lookId);
        ds->post();
    }
}

} // namespace

void StoreClientRows(TClientSet& set, const TStoreProgress& progress) {
    MemDataSet* ds = set.DataSet();
    if (ds->state() != MemDataSet::State::Browse) ds->post();
    const int total = ds->recordCount();
    const int idCol = set.IdFld()->index();
    const int lookCol = set.LookIdFld()->index();
    std::vector<SavedKeys> keys;
    keys.reserve(std::size_t(total));
    for (int r = 0; r < total; ++r)
        keys.push_back({ds->cellValue(r, idCol), ds->cellValue(r, lookCol)});

    TDatabase* db = set.database();
    const int level = db->BeginTrans();
    set.SetBatchIds(true);
    // Turns batch ids off on every exit, whether by return or by exception.
    struct BatchOff {
        TClientSet& set;
        ~BatchOff() { set.SetBatchIds(false); }
    } batchOff{set};
    int failedAt = 0;
    try {
        ds->first();
        for (int r = 0; r < total; ++r) {
            failedAt = r + 1;
            ds->setRecNo(r + 1);
            ds->edit();
            set.Save();
            if (progress) progress(r + 1, total);
        }
        db->CommitTrans();
    } catch (...) {
        // The rollback's own failure must not hide the error that caused it.
        try {
            // Rolls back only while the transaction begun here is still open.
            if (db->transactionLevel() >= level) db->RollbackTrans();
        } catch (...) {
        }
        restoreKeys(set, keys);
        if (failedAt > 0) ds->setRecNo(failedAt);
        throw;
    }
}
