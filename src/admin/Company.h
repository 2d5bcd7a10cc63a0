#pragma once
// The user's own company: one row of table Company, held for the whole run by CurrentCompany
// (reports, the feedback form and the error report read it).
#include <QString>

#include <functional>
#include <memory>

// What EditCompany needs of the company information window; the accessors are the window's
// published properties.
class ICompanyInfoDialog {
public:
    virtual ~ICompanyInfoDialog() = default;
    virtual QString CompanyName() const = 0;
    virtual void SetCompanyName(const QString& v) = 0;
    virtual QString Lawman() const = 0;
    virtual void SetLawman(const QString& v) = 0;
    virtual QString Tel() const = 0;
    virtual void SetTel(const QString& v) = 0;
    virtual QString Address() const = 0;
    virtual void SetAddress(const QString& v) = 0;
    virtual QString Zip() const = 0;
    virtual void SetZip(const QString& v) = 0;
    virtual QString Fax() const = 0;
    virtual void SetFax(const QString& v) = 0;
    virtual QString Profile() const = 0;
    virtual void SetProfile(const QString& v) = 0;
    // View only: the OK button disabled, so the window can only be closed.
    virtual void SetOkEnabled(bool on) = 0;
    // Shows the window modally; true when it closed with OK. May be called again after a
    // failed save, keeping what was typed.
    virtual bool execute() = 0;
};

using CompanyInfoDialogFactory = std::function<std::unique_ptr<ICompanyInfoDialog>()>;
// Installed by the window layer (tests install a fake); returns the previous factory.
CompanyInfoDialogFactory SetCompanyInfoDialogFactory(CompanyInfoDialogFactory factory);

class TCompany {
public:
    int Id = 0;
    QString CompanyName;
    QString Manager;
    QString Tel;
    QString Fax;
    QString Address;
    QString Zip;
    QString Profile;
    int UseCount = 0;     // read with the row, never written
    bool Updated = false; // read with the row, written back unchanged

    // The first row of the table; an empty table gives 0, empty texts and false. A failing
    // query raises (after the record set's error box) with the object unchanged.
    void LoadCompany();
    // True once the name is at least 8 GBK bytes long (four Chinese characters).
    bool IsCompanyFilled() const;
    // True when exactly one row has this object's Id.
    bool CompanyExists();
    // Updates the row of Id, or inserts it when there is none.
    void SaveCompany();
    // The company information window through the installed factory; view only disables OK.
    void EditCompany(bool viewOnly);
};

extern TCompany* CurrentCompany;

// Create and free CurrentCompany (empty until LoadCompany); the first of the process-wide
// objects at start-up and the last at exit (the order is given in Operator.h). An object that
// already exists is left alone.
void InitCompanyGlobals();
void FinalizeCompanyGlobals();
