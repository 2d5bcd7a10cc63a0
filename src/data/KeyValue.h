#pragma once
// Small typed settings that follow the database: one row of table keyvalue per key number.
#include "data/RecordSet.h"

class TKeyValue2 : public TRecordSet {
public:
    enum Key { FeedbackKey = 0, DailyTipKey = 1 };

    TKeyValue2();

    void OpenAll();
    // Makes key's row current, inserting it first when it does not exist.
    void Seek(int key);
    // Update, or insert when no row was updated; true when exactly one row was written.
    bool WriteValues(int key, const QString& text, int integer, double real, bool boolean);
    // WriteValues, then mirror into the current row (the caller has done Seek(key)).
    void SetValues(int key, const QString& text, int integer, double real, bool boolean);

    bool FeedbackPrompt() { return boolValue(FeedbackKey); }
    void SetFeedbackPrompt(bool on) { setBoolValue(FeedbackKey, on); }
    bool DailyTipPrompt() { return boolValue(DailyTipKey); }
    void SetDailyTipPrompt(bool on) { setBoolValue(DailyTipKey, on); }

    TField* KeyIdFld;
    TField* VintFld;
    TField* VstrFld;
    TField* VfloatFld;
    TField* VboolFld;

private:
    bool boolValue(int key);
    void setBoolValue(int key, bool on);
};

extern TKeyValue2* KeyValues;
