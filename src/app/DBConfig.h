#pragma once
// The connection dialog: shows and edits the settings of cfg.ini. Start-up creates it hidden,
// asks it for the connection string and shows it only after a failed connection.
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TConfiger;

class TDBConfigFrm : public QDialog {
    Q_OBJECT
public:
    explicit TDBConfigFrm(QWidget* parent = nullptr);
    ~TDBConfigFrm() override;

    TConfiger* configer() const { return configer_.get(); }
    QString GetConnectionString();

    // Provider names as listed; the index is TConfiger::ProviderIdx.
    static QStringList providerNames();

public slots:
    void ComboBox1Select(int index);
    void jetDefaultCheckBox1Click();
    void jetFileButton1Click();
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormDestroy();
    bool FormKeyDown(QKeyEvent* event);
    void centre();

    std::unique_ptr<TConfiger> configer_;

    QLabel* Image1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QLineEdit* mssqlServerEdit1 = nullptr;
    QLineEdit* mssqlPortEdit1 = nullptr;
    QLineEdit* mssqlDbEdit1 = nullptr;
    QLineEdit* mssqlUserEdit1 = nullptr;
    QLineEdit* mssqlPwEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* jetDefaultCheckBox1 = nullptr;
    QLineEdit* jetfileEdit1 = nullptr;
    QPushButton* jetFileButton1 = nullptr;
    QLineEdit* jetUserEdit1 = nullptr;
    QLineEdit* jetPwEdit1 = nullptr;
    QLineEdit* edtDipUrl1 = nullptr;
    QLineEdit* edtDipUser1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
