#pragma once
// The customer register and the rows that hang off a customer: repairs and follow-up visits.
// Each set declares its columns, opens its rows and writes the current row with an explicit
// statement; the in-memory row is posted or removed only after the statement succeeded.
#include "data/RecordSet.h"

class TClientSet : public TRecordSet {
public:
    TClientSet();

    // "select * from client order by buydate desc"; returns the row count.
    int OpenAll();
    // True when exactly one row came back; -1 leaves an open, empty set to append to.
    bool OpenById(int id);
    // Writes the current row (insert or edit state): a new row gets max(Id)+1 and, when it has
    // none, a ten-digit LookId; then the in-memory row is posted.
    void Save();
    // Deletes the current customer's repairs, visits and the customer, then the list row.
    void Delete() override;
    // While on, Save gives new rows consecutive ids after the largest stored one, read once at
    // the first new row instead of once per row: for many rows stored in one transaction.
    void SetBatchIds(bool on) {
        batchIds_ = on;
        nextBatchId_ = 0;
    }

    TField* IdFld() const { return id_; }
    TField* NameFld() const { return name_; }
    TField* LookIdFld() const { return lookId_; }
    TField* TelFld() const { return tel_; }
    TField* AddrFld() const { return addr_; }
    TField* ZipFld() const { return zip_; }
    TField* MachineNoFld() const { return machineNo_; }
    TField* InvoiceNoFld() const { return invoiceNo_; }
    TField* InnerNoFld() const { return innerNo_; }
    TField* OuterNoFld() const { return outerNo_; }
    TField* FixDateFld() const { return fixDate_; }
    TField* FixmanFld() const { return fixman_; }
    TField* UseAreaFld() const { return useArea_; }
    TField* BrandFld() const { return brand_; }
    TField* QtyFld() const { return qty_; }
    TField* PriceFld() const { return price_; }
    TField* BuyDateFld() const { return buyDate_; }
    TField* ShopFld() const { return shop_; }
    TField* NoteFld() const { return note_; }

private:
    TField* id_;
    TField* lookId_;
    TField* name_;
    TField* addr_;
    TField* tel_;
    TField* zip_;
    TField* machineNo_;
    TField* innerNo_;
    TField* outerNo_;
    TField* brand_;
    TField* qty_;
    TField* price_;
    TField* fixDate_;
    TField* fixman_;
    TField* useArea_;
    TField* buyDate_;
    TField* shop_;
    TField* invoiceNo_;
    TField* note_;
    bool batchIds_ = false;
    qint64 nextBatchId_ = 0;
};

class TServicing : public TRecordSet {
public:
    TServicing();

    int OpenByClient(int clientId);
    // Every repair row, by customer (the report commands link it to the customer list).
    int OpenAll();
    void Save();
    void Delete() override;
    // Database only; the in-memory rows stay as they are.
    void DeleteByClient(int clientId);

    TField* IdFld() const { return id_; }
    TField* ClientIdFld() const { return clientId_; }
    TField* RepDateFld() const { return repDate_; }
    TField* GoDateFld() const { return goDate_; }
    TField* FixedDateFld() const { return fixedDate_; }
    TField* FixmanFld() const { return fixman_; }
    TField* ReasonFld() const { return reason_; }
    TField* SolutionFld() const { return solution_; }
    TField* DetailsFld() const { return details_; }
    TField* CostsFld() const { return costs_; }

private:
    TField* id_;
    TField* clientId_;
    TField* repDate_;
    TField* goDate_;
    TField* fixedDate_;
    TField* fixman_;
    TField* reason_;
    TField* solution_;
    TField* details_;
    TField* costs_;
};

class TVisit : public TRecordSet {
public:
    TVisit();

    int OpenByClient(int clientId);
    void Save();
    void Delete() override;

    TField* IdFld() const { return id_; }
    TField* ClientIdFld() const { return clientId_; }
    TField* VizDateFld() const { return vizDate_; }
    TField* VizmanFld() const { return vizman_; }
    TField* VizStuffFld() const { return vizStuff_; }
    TField* VizSolutionFld() const { return vizSolution_; }

private:
    TField* id_;
    TField* clientId_;
    TField* vizDate_;
    TField* vizman_;
    TField* vizStuff_;
    TField* vizSolution_;
};
