#pragma once
// Operators and their rights: the operator object (one of them is the logged-in operator), the
// record set over table operator, the rights text format and the table of right numbers.
//
// Passwords never reach the table as typed: the Password column holds libsodium's Argon2id
// string. A row that still holds a plain password (an older database, or the empty password of
// a new database's "sa") is accepted by a matching password once and re-stored hashed then.
#include "data/RecordSet.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// ---- rights text --------------------------------------------------------------------------

// The item of one right in a rights text: ",<number>,".
QString RightItem(int number);
// True when rights holds the item of number (the commas make the test exact: ",1," is never
// found in ",10,,11,").
bool RightsTextHas(const QString& rights, int number);
// Appends number's item unless rights already holds it.
void AddRightItem(QString& rights, int number);

// ---- the table of right numbers -------------------------------------------------------------

// The operator editor's check list has two groups: the main window supplies the application
// group, the operators window adds the general group after it.
enum class TRightGroup { Application, General };

struct TRightInfo {
    int Number;
    QString Text; // the text of the entry in the editor's check list
    TRightGroup Group;
};

// The 23 entries in list order (application group first). Number 7 is not among them.
const QList<TRightInfo>& RightTable();
// The entries of one group, in list order.
QList<TRightInfo> RightsOfGroup(TRightGroup group);

enum TRightNo {
    RightOptions = 1,
    RightOperators = 2,
    RightSaveClientGrid = 3,
    RightPrintExport = 4,
    RightCompany = 5,
    RightDesignReport = 6,
    RightToolsMenu = 8,
    RightBackup = 9,
    RightAddClient = 10,
    RightModifyClient = 11,
    RightDeleteClient = 12,
    RightServicing = 13,
    RightVisit = 14,
    RightReports = 15,
    RightGridExport = 10004,
    RightGridSaveLayout = 10006,
    RightGridColumns = 10008,
};

// ---- password storage -----------------------------------------------------------------------

// The Argon2id string of password (interactive limits); AppError when libsodium cannot make it.
QString HashPassword(const QString& password);
// True when stored is a hash string rather than a plain password left from an older database.
bool IsPasswordHash(const QString& stored);
// True when typed is the password behind stored: a hash is verified, a plain value compared
// exactly (case-sensitive, nothing trimmed).
bool PasswordMatches(const QString& stored, const QString& typed);

// ---- the password change dialog -------------------------------------------------------------

// What ChangePassword needs of the password change window. The window's own OK check (the two
// new passwords must agree) runs inside execute().
class IPasswordChanger {
public:
    virtual ~IPasswordChanger() = default;
    virtual void SetUserId(const QString& loginId) = 0;
    virtual QString PrePasswd() const = 0;
    virtual QString NewPasswd() const = 0;
    // Shows the window modally; true when it closed with OK. May be called again after a
    // failure, keeping what was typed.
    virtual bool execute() = 0;
};

using PasswordChangerFactory = std::function<std::unique_ptr<IPasswordChanger>()>;
// Installed by the window layer (tests install a fake); returns the previous factory.
PasswordChangerFactory SetPasswordChangerFactory(PasswordChangerFactory factory);

// ---- the operator ---------------------------------------------------------------------------

class TOperator {
public:
    QString LoginId;
    QString Password; // the stored value: an Argon2id string, or a plain legacy value
    QString Name;
    QString Contact;
    QString Note;
    QString Rights;

    // Reads the row of loginId through ScratchRecordSet; without exactly one row the object
    // stays as it was.
    void Load(const QString& loginId);
    // True when LoginId is not empty and password is this operator's password. A matching
    // plain legacy value is re-stored hashed (SavePassword) on the way.
    bool CheckPassword(const QString& password);
    // The super-user "sa" (exactly so; "SA" is ordinary) holds every right.
    bool HasRight(int number) const;
    // HasRight; a denial shows the refusal box and, with stop, raises SilentAbort.
    bool CheckRight(int number, bool stop);
    // Stores password hashed for LoginId; Password takes the stored value once the table has it.
    void SavePassword(const QString& newPassword);
    // The password change flow through the installed IPasswordChanger.
    void ChangePassword();
};

// The logged-in operator; empty (no rights) until the first successful login.
extern TOperator* CurrentOperator;
// CheckRight of CurrentOperator; without a logged-in operator every right is missing.
bool CheckCurrentRight(int number, bool stop);

// Start-up creates the process-wide objects in the order company, key-value store, operator,
// and exit frees them in the reverse order:
//     InitCompanyGlobals();  KeyValues = new TKeyValue2;  InitOperatorGlobals();
//     ...
//     FinalizeOperatorGlobals();  delete KeyValues;  FinalizeCompanyGlobals();
// These two create and free CurrentOperator (empty) and PickListSet; an object that already
// exists is left alone.
void InitOperatorGlobals();
void FinalizeOperatorGlobals();

// ---- the operator record set ----------------------------------------------------------------

// Every operator but "sa". Writes go to the table first and are then mirrored into the rows.
class TOperatorSet : public TRecordSet {
public:
    TOperatorSet();

    // Each raises the error of Execute before the rows are touched. The password is stored
    // hashed; the rows hold what the table holds.
    void AddOperator(const QString& loginId, const QString& password, const QString& rights,
                     const QString& note, const QString& contact, const QString& name);
    // A password equal to the row's stored hash (an editor that shows the stored value and
    // gets it back untouched) is kept as it is; anything else is hashed as a new password.
    void ModifyOperator(const QString& loginId, const QString& password, const QString& rights,
                        const QString& note, const QString& contact, const QString& name);
    void DeleteOperator(const QString& loginId);

    TField* UserIdField;
    TField* PasswdField;
    TField* NameField;
    TField* ContactField;
    TField* NoteField;
    TField* RightsField;
};
