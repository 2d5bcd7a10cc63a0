#pragma once
// The read-only summaries over a date range: installations per installer, repairs per
// repairman, and the list of completed repairs. Each set declares its columns in the
// constructor and refills itself with OpenRange; the summary windows and the report runner
// only read DataSet().
#include "data/RecordSet.h"

#include <QDateTime>

class TSumSet : public TRecordSet {
public:
    // Fills the set with the rows whose date lies on a day from FromDate to ToDate, both days
    // included whatever their time of day; returns the row count.
    virtual int OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) = 0;

protected:
    // Opens a statement with two "%s" places: the first day's literal and the literal of the
    // day after the last. The editors store a time of day, so an upper bound of "<=" the last
    // day's literal would miss every row of that day; "<" the next day's covers it whole.
    int openRangeSql(const char* statement, const QDateTime& FromDate, const QDateTime& ToDate);
};

class TFixSumSet : public TSumSet {
public:
    TFixSumSet();
    int OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) override;

    TField* FixmanFld;
    TField* AddrFld;
    TField* MachineNoFld;
    TField* tQtyFld;
};

class TRepairSumSet : public TSumSet {
public:
    TRepairSumSet();
    int OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) override;

    TField* FixmanFld;
    TField* AddrFld;
    TField* MachineNoFld;
    TField* SolutionFld;
    TField* tQtyFld;
};

class TRepairRecordSet : public TSumSet {
public:
    TRepairRecordSet();
    int OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) override;

    TField* ClientNameFld;
    TField* ClientAddrFld;
    TField* MachineNoFld;
    TField* RepDateFld;
    TField* GoDateFld;
    TField* FixedDateFld;
    TField* FixmanFld;
    TField* ReasonFld;
    TField* SolutionFld;
};
