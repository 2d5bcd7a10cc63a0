#pragma once
// The in-memory data set behind every record set and grid. Rows are stored column by column
// (integers and dates as 64-bit numbers, texts as UTF-8 in chunked arenas), so a register of a
// million customers costs about what the database file does. A "view" (a vector of physical row
// numbers) carries the filter, the sort order and the master-detail restriction; the cursor is
// a position in that view. Edits stay in memory: nothing here ever talks to a database.
#include "data/NaiveDate.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

enum class FieldKind {
    Integer,  // 64-bit signed storage
    Float,    // double
    DateTime, // date with optional time of day
    Boolean,
    Text,     // single-byte text in the original; stored as UTF-8 like WideText
    WideText,
    LongText,
    Blob,     // raw bytes
    Variant,  // undeclared expression columns of one-off queries: one QVariant per cell
};

class MemDataSet;

// A column of the data set. Field objects are owned by the data set and stay valid until the
// field list is cleared. Value access reads and writes the current row (or the edit buffer while
// the set is in edit or insert state).
class TField {
public:
    const QString& fieldName() const { return name_; }
    const QString& displayLabel() const { return caption_.isEmpty() ? name_ : caption_; }
    void setDisplayLabel(const QString& c) { caption_ = c; }
    FieldKind kind() const { return kind_; }
    int size() const { return size_; }
    void setSize(int s) { size_ = s; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    int displayWidth() const { return displayWidth_; }
    void setDisplayWidth(int w) { displayWidth_ = w; }
    int index() const { return index_; }
    MemDataSet* dataSet() const { return ds_; }

    // Current-row access; a null value reads as "", 0, 0.0, false or an invalid date.
    bool isNull() const;
    QVariant value() const; // null -> QVariant() of no type
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;
    QByteArray asBytes() const;

    // Writing needs edit or insert state (AppError otherwise).
    void setValue(const QVariant& v);
    void setString(const QString& s) { setValue(s); }
    void setInteger(qint64 v) { setValue(v); }
    void setFloat(double v) { setValue(v); }
    void setDateTime(const QDateTime& v) { setValue(v); }
    void setBoolean(bool v) { setValue(v); }
    void clear() { setValue(QVariant()); }

private:
    friend class MemDataSet;
    TField(MemDataSet* ds, int index, FieldKind kind, const QString& name)
        : ds_(ds), index_(index), kind_(kind), name_(name) {}
    MemDataSet* ds_;
    int index_;
    FieldKind kind_;
    QString name_;
    QString caption_;
    int size_ = 0;
    bool visible_ = true;
    int displayWidth_ = 0;
};

class MemDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit MemDataSet(QObject* parent = nullptr);
    ~MemDataSet() override;

    // ---- fields -------------------------------------------------------------------------
    // Declares a column; only allowed while the set is closed. Width -1 keeps the default (20 for
    // texts, 0 otherwise).
    TField* addField(FieldKind kind, const QString& name, const QString& caption = QString(),
                     bool visible = true, int width = -1);
    void clearFields(); // closes the set first
    int fieldCount() const;
    TField* field(int index) const;
    // Case-insensitive; nullptr when there is none.
    TField* findField(const QString& name) const;
    // As findField, but raises AppError("Field 'X' not found").
    TField* fieldByName(const QString& name) const;

    // ---- loading (used by the record-set layer; bulk and fast) ------------------------
    // Closes the set, drops all rows and starts a load over the declared fields. Between
    // beginLoad and endLoad, call appendLoadRow() then the set* calls for each non-null column
    // of that row (columns not set stay null).
    void beginLoad(std::size_t expectedRows = 0);
    void appendLoadRow();
    void loadInteger(int col, qint64 v);
    void loadFloat(int col, double v);
    void loadDateTime(int col, NaiveMsecs v);
    void loadBoolean(int col, bool v);
    void loadText(int col, const char* utf8, std::size_t len); // Text/WideText/LongText/Blob
    void loadVariant(int col, const QVariant& v);               // any kind, converted
    // Finishes the load: state Browse, cursor on the first row, filter and sort re-applied,
    // signal opened().
    void endLoad();

    void close(); // drops the rows, state Inactive, keeps the fields
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // ---- cursor -------------------------------------------------------------------------
    // Moving the cursor, and anything that rebuilds the view, posts a pending edit first, as
    // the classic data sets did. currentChanged() comes with every change of the current row
    // (to another row or to none) and with every first() and last() on a non-empty set.
    int recordCount() const; // rows in the view (after filter and master-detail restriction)
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void last();
    void next();  // past the last row sets eof()
    void prior(); // before the first row sets bof()
    bool eof() const;
    bool bof() const;
    int recNo() const; // 1-based position in the view, 0 when empty
    void setRecNo(int recNo); // moves to the 1-based position (clamped)
    // Moves to the first row of the view whose field equals value (texts case-sensitively).
    bool locate(const QString& fieldName, const QVariant& value);
    // A bookmark is the physical row number; it survives sorting and filtering.
    qint64 bookmark() const; // -1 when there is no current row
    bool gotoBookmark(qint64 bm); // false when that row is not in the view

    // ---- editing (memory only) ------------------------------------------------------
    void edit();   // Browse -> Edit of the current row (AppError when empty)
    void append(); // Browse -> Insert of a new, all-null row that will go at the end
    void post();   // Edit/Insert -> Browse, the buffer written into the rows
    void cancel(); // Edit/Insert -> Browse, the buffer dropped
    void deleteRecord(); // deletes the current row; the cursor stays at the same position
    // A posted new row goes to the end of the view whatever the filter and sort say, until the
    // view is next rebuilt; in a detail set it starts with the master's key.

    // ---- filter, sort, master-detail ----------------------------------------------------
    // The filter condition: comparisons of a column with a constant joined by and/or/not and
    // parentheses; operators like (with % and _), =, <>, <, >, <=, >=; text constants in single
    // quotes with '' for a quote, numbers, and dates as text. Text comparisons ignore letter
    // case. A malformed condition raises AppError when it is applied, leaving the previous
    // condition and view in force. Also: is [not] null, = null, <> null, [Name] for names. As
    // in SQL a comparison with a null cell is neither true nor false, so "not X like '%a%'"
    // keeps no rows where X is null. Applying a filter puts the cursor on the first row.
    void setFilterText(const QString& text);
    const QString& filterText() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    // "Col1 ASC, Col2 DESC" (ASC optional, names case-insensitive); empty = physical order.
    // Sorting is stable. AppError on an unknown column (the order stays as it was). Nulls come
    // first ascending; texts go as the Chinese locale sorts them (Chinese by pinyin, letter case
    // ignored), blobs by bytes. The current row stays current.
    void setSort(const QString& sort);
    const QString& sort() const { return sort_; }
    // Shows only rows whose detailField equals masterField of master's current row; follows
    // master's current-row changes. nullptr master removes the link.
    void setMasterLink(MemDataSet* master, const QString& masterField, const QString& detailField);

    // ---- direct access by view position, for grids and exports (no cursor move) -----------
    bool cellIsNull(int viewRow, int col) const;
    QVariant cellValue(int viewRow, int col) const;
    QString cellText(int viewRow, int col) const; // as TField::asString would give
    qint64 physicalRow(int viewRow) const;

signals:
    void opened();            // after endLoad
    void closed();
    void currentChanged();    // the cursor moved to another row (or the set was opened)
    void rowChanged(int viewRow); // a post changed the row at this view position
    void viewReset();         // filter, sort, master row, insert or delete rebuilt the view
    void stateChanged();

private:
    friend class TField;
    struct Impl;
    std::unique_ptr<Impl> d;
    State state_ = State::Inactive;
    QString filterText_;
    bool filtered_ = false;
    QString sort_;
};
