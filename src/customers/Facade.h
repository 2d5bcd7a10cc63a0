#pragma once
// The client manager: the customer list with the repair and visit rows of its current customer
// kept in step with the cursor, and the customer search. The customer windows sit on top of it.
#include "Bizobjs.h"
#include "Search.h"

#include <QMetaObject>

#include <memory>

class TClientMgr : public TClientSet {
public:
    TClientMgr();
    ~TClientMgr() override;

    TServicing* Servicings() const { return servicings_.get(); }

    // Reopens the visit and repair rows for the current customer (0 when there is none). Runs
    // on every move of the cursor and after an open that found rows; an open that found
    // nothing leaves the detail rows as they were.
    void LoadDetails();

    // Reopens the list with the statement for the finder's page; returns the row count.
    int Search(const TClientFinderValues& values);

protected:
    TVisit* Visits() const { return visits_.get(); }

private:
    // Destroyed in reverse order: the visit set before the repair set.
    std::unique_ptr<TServicing> servicings_;
    std::unique_ptr<TVisit> visits_;
    QMetaObject::Connection follow_;
};
