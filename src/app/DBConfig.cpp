/*
 * Builds and runs the connection dialog. buildControls lays out a provider combo box above a
 * stacked widget that has one page of fields per provider. FormCreate then fills those fields from
 * a TConfiger, which it creates and owns. Choosing a provider switches the stacked widget to the
 * same index, so the combo items and the page order must stay in step. OK parses the port, copies
 * the fields back into the configer, asks it to save and closes the dialog; Cancel only rejects.
 * Enter walks the fields in tab order, and each show centres the dialog over its host window or
 * the screen.
 */
#include "app/DBConfig.h"

#include "data/Configer.h"
#include "data/Errors.h"
#include "data/kxPaths.h"
#include "data/kxUi.h"
#include "forms/Guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Password edits show '*' for each character, whatever the style's own choice.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        // Every other hint goes to the base style, so the mask character is the only difference
        // from the application's look.
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Creates a named edit owned by parent; placing it in a layout is left to the caller.
QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// buildControls must create every widget before FormCreate writes the saved settings into them.
// The fixed size and the fixed-size hint keep the window from being resized.
TDBConfigFrm::TDBConfigFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DBConfigFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setFixedSize(516, 368);
    buildControls();
    FormCreate();
}

// Releases the configer while the child widgets still exist; the widgets go with the dialog
// afterwards.
TDBConfigFrm::~TDBConfigFrm() {
    FormDestroy();
}

// These names are in the order of the stacked pages built below (server page, file page, DIP
// page), so one index serves as combo index, page index and saved provider index.
QStringList TDBConfigFrm::providerNames() {
    return {QStringLiteral("PostgreSQL 数据库服务器"), QStringLiteral("SQLite 数据库文件 (单机版)"),
            QStringLiteral("DIP 查找 PostgreSQL 服务器")};
}

void TDBConfigFrm::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(6);

    // Notice: the dialog is shown only after a failed connection.
    auto* top = new QHBoxLayout;
    Image1 = makeLabel(this, QString(), "Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Image1->setFixedWidth(56);
    top->addWidget(Image1);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(2);
    notes->addWidget(
        makeLabel(this, QStringLiteral("注意，程序无法正常连接到指定的数据库。"), "Label1"));
    notes->addWidget(makeLabel(
        this, QStringLiteral("1.单机版用户，请检查数据库文件是否存在或者已被破坏；"), "Label2"));
    notes->addWidget(makeLabel(
        this, QStringLiteral("2.网络版用户，请检查网络是否畅通以及数据库服务器是否启动。"),
        "Label3"));
    notes->addWidget(
        makeLabel(this, QStringLiteral("另外，请检查以下连接参数是否正确："), "Label4"));
    top->addLayout(notes, 1);
    root->addLayout(top);

    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(makeLabel(this, QStringLiteral("提供者"), "Label5"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(providerNames());
    providerRow->addWidget(ComboBox1, 1);
    root->addLayout(providerRow);

    // Each provider's fields sit on one page of Notebook1 inside the group box, and only the
    // current page is visible.
    auto* group = new QGroupBox(QStringLiteral("参数"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(8, 4, 8, 4);
    Notebook1 = new QStackedWidget(group);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    groupLayout->addWidget(Notebook1);
    root->addWidget(group, 1);

    // One style object serves both password edits. setStyle does not take ownership, so parenting
    // the style to the dialog makes the dialog delete it.
    auto* stars = new StarPasswordStyle;
    stars->setParent(this);

    // Server page.
    auto* serverPage = new QWidget(Notebook1);
    serverPage->setObjectName(QStringLiteral("mssqlPage1"));
    auto* sg = new QGridLayout(serverPage);
    sg->setContentsMargins(0, 0, 0, 0);
    sg->setVerticalSpacing(4);
    mssqlServerEdit1 = makeEdit(serverPage, "mssqlServerEdit1");
    mssqlPortEdit1 = makeEdit(serverPage, "mssqlPortEdit1");
    // This is only a starting text; FormCreate overwrites it with the saved port straight after
    // construction.
    mssqlPortEdit1->setText(QStringLiteral("1433"));
    mssqlPortEdit1->setFixedWidth(70);
    mssqlDbEdit1 = makeEdit(serverPage, "mssqlDbEdit1");
    mssqlUserEdit1 = makeEdit(serverPage, "mssqlUserEdit1");
    mssqlPwEdit1 = makeEdit(serverPage, "mssqlPwEdit1");
    mssqlPwEdit1->setEchoMode(QLineEdit::Password);
    mssqlPwEdit1->setStyle(stars);
    CheckBox1 = new QCheckBox(QStringLiteral("采用智能连接"), serverPage);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    sg->addWidget(new QLabel(QStringLiteral("服务器"), serverPage), 0, 0);
    sg->addWidget(mssqlServerEdit1, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("端口"), serverPage), 0, 2);
    sg->addWidget(mssqlPortEdit1, 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("数据库名"), serverPage), 1, 0);
    sg->addWidget(mssqlDbEdit1, 1, 1, 1, 3);
    sg->addWidget(new QLabel(QStringLiteral("登陆名"), serverPage), 2, 0);
    sg->addWidget(mssqlUserEdit1, 2, 1, 1, 3);
    sg->addWidget(new QLabel(QStringLiteral("密 码"), serverPage), 3, 0);
    sg->addWidget(mssqlPwEdit1, 3, 1, 1, 3);
    sg->addWidget(CheckBox1, 4, 1, 1, 3);
    // The stretching last row pushes the fields to the top of the page; the file and DIP pages do
    // the same.
    sg->setRowStretch(5, 1);
    Notebook1->addWidget(serverPage);

    // File page.
    auto* filePage = new QWidget(Notebook1);
    filePage->setObjectName(QStringLiteral("jetPage1"));
    auto* fg = new QGridLayout(filePage);
    fg->setContentsMargins(0, 0, 0, 0);
    fg->setVerticalSpacing(4);
    jetDefaultCheckBox1 = new QCheckBox(QStringLiteral("使用默认连接"), filePage);
    jetDefaultCheckBox1->setObjectName(QStringLiteral("jetDefaultCheckBox1"));
    jetfileEdit1 = makeEdit(filePage, "jetfileEdit1");
    jetFileButton1 = new QPushButton(QStringLiteral("..."), filePage);
    jetFileButton1->setObjectName(QStringLiteral("jetFileButton1"));
    jetFileButton1->setFixedWidth(32);
    jetUserEdit1 = makeEdit(filePage, "jetUserEdit1");
    jetPwEdit1 = makeEdit(filePage, "jetPwEdit1");
    jetPwEdit1->setEchoMode(QLineEdit::Password);
    jetPwEdit1->setStyle(stars);
    fg->addWidget(jetDefaultCheckBox1, 0, 1, 1, 2);
    fg->addWidget(new QLabel(QStringLiteral("数据库文件:"), filePage), 1, 0);
    fg->addWidget(jetfileEdit1, 1, 1);
    fg->addWidget(jetFileButton1, 1, 2);
    fg->addWidget(new QLabel(QStringLiteral("用户名:"), filePage), 2, 0);
    fg->addWidget(jetUserEdit1, 2, 1, 1, 2);
    fg->addWidget(new QLabel(QStringLiteral("密码:"), filePage), 3, 0);
    fg->addWidget(jetPwEdit1, 3, 1, 1, 2);
    fg->setRowStretch(4, 1);
    Notebook1->addWidget(filePage);

    // DIP page.
    auto* dipPage = new QWidget(Notebook1);
    dipPage->setObjectName(QStringLiteral("dipPage1"));
    auto* dg = new QGridLayout(dipPage);
    dg->setContentsMargins(0, 0, 0, 0);
    dg->setVerticalSpacing(4);
    edtDipUrl1 = makeEdit(dipPage, "edtDipUrl1");
    edtDipUser1 = makeEdit(dipPage, "edtDipUser1");
    dg->addWidget(new QLabel(QStringLiteral("DIP地址"), dipPage), 0, 0);
    dg->addWidget(edtDipUrl1, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("DIP用户"), dipPage), 1, 0);
    dg->addWidget(edtDipUser1, 1, 1);
    dg->setRowStretch(2, 1);
    Notebook1->addWidget(dipPage);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("确定(&Y)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    root->addLayout(buttons);

    // Enter moves on through the fields (FormKeyDown); a focused button still takes Enter
    // itself, being auto-default.
    QWidget* order[] = {ComboBox1,      mssqlServerEdit1, mssqlPortEdit1, mssqlDbEdit1,
                        mssqlUserEdit1, mssqlPwEdit1,     CheckBox1,      jetDefaultCheckBox1,
                        jetfileEdit1,   jetFileButton1,   jetUserEdit1,   jetPwEdit1,
                        edtDipUrl1,     edtDipUser1,      Button1,        Button2};
    // Links each widget to the next: 15 links for 16 widgets. Focus moves skip widgets on hidden
    // pages. With the server page shown, Enter from the password edit goes to CheckBox1 and then
    // straight to Button1.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // currentIndexChanged fires for the user's choice and for setCurrentIndex alike, and also with
    // -1 when the list is emptied.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TDBConfigFrm::ComboBox1Select);
    connect(jetDefaultCheckBox1, &QCheckBox::toggled, this,
            &TDBConfigFrm::jetDefaultCheckBox1Click);
    connect(jetFileButton1, &QPushButton::clicked, this, Guarded([this] { jetFileButton1Click(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    // Cancel only rejects, so the configer keeps whatever FormCreate loaded.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Creates the configer, whose construction supplies the saved settings, then copies each setting
// into its field.
void TDBConfigFrm::FormCreate() {
    configer_ = std::make_unique<TConfiger>();
    const TConfiger& c = *configer_;
    mssqlServerEdit1->setText(c.MssqlServer);
    mssqlPortEdit1->setText(QString::number(c.MssqlPort));
    mssqlDbEdit1->setText(c.MssqlDb);
    mssqlUserEdit1->setText(c.MssqlUser);
    mssqlPwEdit1->setText(c.MssqlPw);
    // The smart-connect box always starts cleared, whatever SmartConnect holds; its state reaches
    // the configer only when OK is pressed.
    CheckBox1->setChecked(false);
    jetDefaultCheckBox1->setChecked(c.DefaultCon);
    jetfileEdit1->setText(c.JetFile);
    jetUserEdit1->setText(c.JetUser);
    jetPwEdit1->setText(c.JetPw);
    edtDipUrl1->setText(c.DipUrl);
    edtDipUser1->setText(c.DipUser);
    // An index the list does not have (a hand-edited file) shows the first provider.
    const int index = c.ProviderIdx >= 0 && c.ProviderIdx < ComboBox1->count() ? c.ProviderIdx : 0;
    ComboBox1->setCurrentIndex(index);
    // addItems already made index 0 current, so setting 0 again emits no signal. Calling
    // ComboBox1Select directly keeps Notebook1 in step either way. Example: ProviderIdx 7 with
    // three items falls back to 0 and shows the server page.
    ComboBox1Select(index);
    // setChecked does not signal when the state is unchanged.
    jetDefaultCheckBox1Click();
}

void TDBConfigFrm::FormDestroy() {
    configer_.reset();
}

// Delegates to the configer, which exists from construction until the destructor releases it.
QString TDBConfigFrm::GetConnectionString() {
    return configer_->GetConnectionString();
}

void TDBConfigFrm::ComboBox1Select(int index) {
    // The bounds check turns away -1, which an emptied combo box reports, and any index past the
    // last page.
    if (index >= 0 && index < Notebook1->count()) Notebook1->setCurrentIndex(index);
}

void TDBConfigFrm::jetDefaultCheckBox1Click() {
    const bool useDefault = jetDefaultCheckBox1->isChecked();
    // Fields that follow the default connection are disabled and painted in the button colour,
    // while custom ones get the normal base colour. Only the Base role is overridden, so each
    // edit's other palette roles stay as they were.
    const QColor colour = palette().color(useDefault ? QPalette::Button : QPalette::Base);
    for (QLineEdit* edit : {jetfileEdit1, jetUserEdit1, jetPwEdit1}) {
        edit->setEnabled(!useDefault);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, colour);
        edit->setPalette(p);
    }
    jetFileButton1->setEnabled(!useDefault);
}

void TDBConfigFrm::jetFileButton1Click() {
    const QString current = jetfileEdit1->text();
    // An empty field starts the chooser in the program folder, otherwise in the folder of the
    // current path: /data/shop.db opens /data. QFileInfo resolves a relative path against the
    // working directory.
    const QString dir = current.isEmpty() ? ProgramDir() : QFileInfo(current).absolutePath();
    const QString chosen = messageUi().openFileName(
        QStringLiteral("打开"), dir, QStringLiteral("数据库文件 (*.db *.mdb);;所有文件 (*)"));
    // An empty answer leaves the field unchanged.
    if (!chosen.isEmpty()) jetfileEdit1->setText(chosen);
}

void TDBConfigFrm::Button1Click() {
    // The dialog closes with OK whatever happens; the next attempt then uses what was saved
    // before, so a bad port changes nothing.
    bool portOk = false;
    const QString portText = mssqlPortEdit1->text();
    // Surrounding blanks are ignored, so " 5432 " gives 5432. Text such as "54a", an empty field
    // or a number too large for int fails, and then nothing is copied or saved.
    const int port = portText.trimmed().toInt(&portOk);
    if (!portOk) {
        ShowInfo(QStringLiteral("'%1' 不是有效的整数.").arg(portText));
    } else {
        TConfiger& c = *configer_;
        c.MssqlServer = mssqlServerEdit1->text();
        c.MssqlPort = port;
        c.MssqlDb = mssqlDbEdit1->text();
        c.MssqlUser = mssqlUserEdit1->text();
        c.MssqlPw = mssqlPwEdit1->text();
        c.JetFile = jetfileEdit1->text();
        c.JetUser = jetUserEdit1->text();
        c.JetPw = jetPwEdit1->text();
        c.DipUrl = edtDipUrl1->text();
        c.DipUser = edtDipUser1->text();
        c.SmartConnect = CheckBox1->isChecked();
        c.DefaultCon = jetDefaultCheckBox1->isChecked();
        c.ProviderIdx = ComboBox1->currentIndex();
        // Only AppError is reported here, and the dialog then still closes. Any other exception
        // leaves Button1Click before accept(), so the dialog stays open.
        try {
            c.Save();
        } catch (const AppError& e) {
            ShowInfo(e.message());
        }
    }
    accept();
}

bool TDBConfigFrm::FormKeyDown(QKeyEvent* event) {
    // Return and the keypad Enter key are both taken; every other key goes back to the caller.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    // The keypad flag is the only modifier allowed, because keypad Enter carries it. Shift+Enter
    // or Ctrl+Enter returns false and reaches QDialog's own handling.
    if (event->modifiers() & ~Qt::KeypadModifier) return false;
    // focusNextChild follows the chain set in buildControls, and true tells keyPressEvent that the
    // key was used.
    focusNextChild();
    return true;
}

void TDBConfigFrm::keyPressEvent(QKeyEvent* event) {
    // Reached by keys the focused control leaves alone: Enter from edits, boxes and the list.
    if (FormKeyDown(event)) {
        event->accept();
        return;
    }
    // Keys not used here go to QDialog, which handles Escape and activates the default button.
    QDialog::keyPressEvent(event);
}

void TDBConfigFrm::showEvent(QShowEvent* event) {
    // Centring comes before the base call and runs on every show, so each exec after a failed
    // connection appears centred again.
    centre();
    QDialog::showEvent(event);
}

void TDBConfigFrm::centre() {
    // Prefers the parent's top-level window. Without a parent, the first visible main window among
    // the top-level widgets is used.
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && qobject_cast<QMainWindow*>(w)) {
                host = w;
                break;
            }
    QRect area;
    if (host) {
        area = host->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // Places the dialog's centre on the area's centre. An area centred at (960, 540) and this 516
    // by 368 dialog, whose rect centre is (257, 183), give a top-left of (703, 357). With no host
    // and no screen the area stays invalid, and the position is left alone.
    if (area.isValid()) move(area.center() - rect().center());
}
