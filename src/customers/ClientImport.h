#pragma once
// Storing the import wizard's preview rows into table client.
#include <functional>

class TClientSet;

// done of total rows stored so far.
using TStoreProgress = std::function<void(int done, int total)>;

// Stores every row of set's view, first to last, in one transaction through TClientSet::Save
// (each row a new Id, LookId filled when empty). On any error the transaction is rolled back,
// every row gets back the Id and LookId it had before the attempt (so a second attempt stores
// every row again rather than updating rows that were never stored), the cursor stays on the
// row that failed and the error goes on to the caller.
void StoreClientRows(TClientSet& set, const TStoreProgress& progress = {});
