#pragma once
// The user's entries of the Tools menu: rows of table link, walked in Id order, and the link
// object that stores one of them and launches it.
#include "data/RecordSet.h"

#include <QString>

class TLinkSet : public TRecordSet {
public:
    // Opens every row, ordered by Id.
    TLinkSet();

    TField* IdField;
    TField* TitleField;
    TField* FileField;
    TField* ParametersField;
    TField* NoteField;
};

// One Tools entry. lpFile "IEXPLORE.EXE" (exactly so) marks a web page whose address is
// lpParameters; anything else is a document or program, lpFile its path.
class TLink {
public:
    // The lpFile of a web page.
    static QString WebPageFile() { return QStringLiteral("IEXPLORE.EXE"); }

    int Id = -1; // -1 until loaded: not stored yet
    int GroupId = 0;
    QString Title;
    QString lpFile;
    QString lpParameters;
    QString Note;

    bool IsWebPage() const { return lpFile == WebPageFile(); }

    // Reads the row of id; false (the object unchanged) when there is no such row any more.
    bool LoadLink(int id);
    // Each true when exactly one row was touched. InsertLink leaves Id at -1. A text longer
    // than its column raises AppError naming the field, on both engines alike.
    bool InsertLink();
    bool UpdateLink();
    bool DeleteLink();

    // Hands the entry to the desktop: a web page's address to the default browser (http://
    // when it names no scheme), a program started with lpParameters split as a command line,
    // a document opened with its default program. What the desktop makes of it is not looked
    // at; an empty address or a path that names nothing launches nothing.
    void RunLink() const;

private:
    void checkWidths() const;
};

