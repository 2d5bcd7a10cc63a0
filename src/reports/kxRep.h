#pragma once
// Report designs kept in table report: the rows of one group for the report list, and the
// store operations the runner and the designer use. The design document is opaque bytes here;
// whatever the report engine serialises is stored and handed back unchanged.
#include "data/RecordSet.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// The designs of one report group, ordered by title.
class TRepSet : public TRecordSet {
public:
    TRepSet();

    // Returns the row count.
    int OpenGroup(int GroupId);

    TField* IdField() const { return idField_; }
    TField* TitleField() const { return titleField_; }

private:
    TField* idField_;
    TField* titleField_;
};

// Row maintenance and design storage on GlobalDatabase, reading through ScratchRecordSet.
// The report runner derives from this, so its windows reach these through the runner object.
class TRepStore {
public:
    TRepStore() = default;
    virtual ~TRepStore() = default;
    TRepStore(const TRepStore&) = delete;
    TRepStore& operator=(const TRepStore&) = delete;

    // Inserts a row without a design under the highest id plus 1 (1 for an empty table) and
    // returns that id. No lock is taken between reading the id and inserting.
    int AddReport(const QString& Title, int GroupId);
    void RenameReport(int ReportId, const QString& Title);
    void DeleteReport(int ReportId);

    // The stored design; empty for a missing row and for a row without one.
    QByteArray ReadDesign(int ReportId);
    // Stores a design under ReportId: updates the row when it exists, otherwise inserts a row
    // holding only Id and Fr3File. The stream is read from its current position to its end.
    void WriteDesign(int ReportId, QIODevice* Design);
    void WriteDesign(int ReportId, const QByteArray& Design);
};
