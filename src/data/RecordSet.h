#pragma once
// Base of every object that reads rows: one in-memory data set filled by a SELECT with named
// parameters. Nothing is ever written back through a record set; owners run their statements
// through TDatabase and then mirror the change into DataSet().
#include "data/Database.h"
#include "data/MemDataSet.h"

#include <QString>

class TRecordSet {
public:
    TRecordSet();
    virtual ~TRecordSet();
    TRecordSet(const TRecordSet&) = delete;
    TRecordSet& operator=(const TRecordSet&) = delete;

    MemDataSet* DataSet() const { return ds_; }
    const QString& SqlText() const { return sqlText_; }

    // Opens the set and returns its row count. A rejected SELECT shows
    // "SQL语句错误,原文如下:..." and then raises the closed-set error.
    int OpenSql(const QString& sql, const TDBParameters& params = {});
    // Declares a column (see MemDataSet::addField); a set with declared fields shows only those.
    TField* AddField(FieldKind kind, const QString& name, const QString& caption = QString(),
                     bool shown = true, int width = -1);
    // Memory only in the base; table-bound subclasses delete in the database first.
    virtual void Delete();
    virtual void DeleteAll();
    // text := values of field over all rows joined by separator; unchanged for an empty set.
    void JoinFieldValues(TField* field, const QString& separator, QString& text);

    // The connection used; GlobalDatabase unless set (tests, tools).
    TDatabase* database() const;
    void setDatabase(TDatabase* db) { db_ = db; }

    static const char* closedSetMessage() { return "Cannot perform this operation on a closed dataset"; }

private:
    MemDataSet* ds_;
    QString sqlText_;
    TDatabase* db_ = nullptr;
    bool declared_ = false;
};

// The shared record set for one-off queries; its contents last only until its next use.
extern TRecordSet* ScratchRecordSet;

// Data-layer lifetime: creates GlobalDatabase and ScratchRecordSet; the finaliser destroys
// GlobalDatabase and then ScratchRecordSet.
void InitDataLayer();
void FinalizeDataLayer();

// Fills ds from a SELECT through the engine's native interface. With declared = false the
// fields are rebuilt from the result's columns. Raises AppError with the engine's message (no
// box); the set is left closed on failure.
void LoadSelect(TDatabase& db, const QString& sql, const TDBParameters& params, MemDataSet& ds,
                bool declared);
