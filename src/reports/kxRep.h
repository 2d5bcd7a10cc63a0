#pragma once
// Report designs kept in table report: the rows of one group for the report list, and the
// store operations the runner and the designer use. The design document is opaque bytes here;
// whatever the report engine serialises is stored and handed back unchanged.
#include "data/RecordSet.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <optional>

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

// The report runner's state: the values handed to a report (the "u" data set and the report
// variables), the data sets under their names ("d0", "d1", ...), and the id of the design last
// loaded (the one a plain save in the designer writes). Running the engine and showing its
// preview and designer belong to the window layer, which overrides Preview and Design.
class TRep : public TRepStore {
public:
    TRep() = default;
    ~TRep() override;

    // An empty name is ignored; an empty text is kept as a single blank. Names may repeat; the
    // first counts.
    void AddVariable(const QString& Name, const QString& Text);
    // The names in order (the "u" data set's fields) and the text of a name, if it has one.
    QStringList VariableNames() const;
    std::optional<QString> VariableText(const QString& Name) const;
    // What a field of "u" prints: its text, or for a name not in the list the name itself.
    QString UserFieldText(const QString& Name) const;

    // Data sets (not owned) under their names; AddDataSets names element i "d<i>".
    void AddDataSet(const QString& Name, MemDataSet* DataSet);
    void AddDataSets(const QList<MemDataSet*>& DataSets);
    // Makes Detail a detail of Master: its rows for a master row are those whose DetailField
    // equals the master's MasterField (the customer reports: d1.ClientId = d0.Id).
    void LinkDataSet(const QString& Detail, const QString& Master, const QString& MasterField,
                     const QString& DetailField);
    void ClearDataSets();
    // In the order they were added; a data set destroyed meanwhile reads as null.
    QList<QPair<QString, MemDataSet*>> DataSets() const;

    // The stored design of ReportId (empty for a missing row or one without a design), which
    // becomes the design a plain designer save writes.
    QByteArray LoadDesign(int ReportId);
    int Tag() const { return tag_; }
    void SetTag(int id) { tag_ = id; }

    // The data sets, their links and the values as the layout takes them.
    struct TReportData LayoutData() const;

    virtual void Preview(int ReportId);
    virtual void Design(int ReportId);

private:
    QList<QPair<QString, QString>> values_;
    QList<QPair<QString, QPointer<MemDataSet>>> dataSets_;
public:
    struct Link {
        QString detail, master, masterField, detailField;
    };
    const QList<Link>& Links() const { return links_; }

private:
    QList<Link> links_;
    int tag_ = 0;
};

// The runner of this program: the company's details and the operator's login name as values,
// taken when it is made.
class TProjRep : public TRep {
public:
    TProjRep();
};
