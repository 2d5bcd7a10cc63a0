#pragma once
// The user's entries of the Tools menu: rows of table link, walked in Id order.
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

// What a Tools entry launches. lpFile "IEXPLORE.EXE" (exactly so) marks a web page whose
// address is lpParameters; anything else is a document or program with its parameters.
struct TLinkTarget {
    QString lpFile;
    QString lpParameters;

    bool IsWebPage() const { return lpFile == QLatin1String("IEXPLORE.EXE"); }
};

// Reads the row of id again (the menu may be older than the table); false when there is no
// such row any more.
bool LoadLinkTarget(int id, TLinkTarget& target);
