/*
 * Builds the Tools entry editor: title, web address, file and note edits, and two radio buttons
 * that choose between a web page and a document or program. OpenLink copies a loaded link, or a
 * blank web link, into link_ and the edits, then calls RadioButtonClick. RadioButtonClick enables
 * the edit of the chosen kind and swaps the file edit between TLink::WebPageFile() and the path
 * kept in documentFile_. accept checks the entries with Problems and stores a copy of link_
 * carrying the edited fields. Only after a successful store does it replace link_ and close.
 */
#include "admin/ui/LinkEditor.h"

#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "data/kxUi.h"
#include "forms/Guard.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The edit's background in every state, disabled included (a disabled edit is where the
// colour matters most: it shows which of the two edits is out of play).
void setBackground(QLineEdit* edit, const QColor& colour) {
    // Base is set for the Active, Inactive and Disabled groups, so the colour holds whether the
    // edit has focus, the window is in the background, or the edit is disabled.
    QPalette p = edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    edit->setPalette(p);
}

QString quoted(const QString& s) {
    // Wraps a field name in straight double quotes for the problem lines.
    return u'"' + s + u'"';
}

} // namespace

TToolEditorFrm::TToolEditorFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("ToolEditorFrm"));
    setWindowTitle(QStringLiteral("工具属性"));
    QWidget* b = Body();

    auto edit = [b](const char* name) {
        auto* e = new QLineEdit(b);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto note = [b](const QString& text) { return new QLabel(text, b); };

    edtTitle = edit("edtTitle");
    edtUrl = edit("edtUrl");
    edtFile = edit("edtFile");
    edtNote = edit("edtNote");
    RadioButton1 = new QRadioButton(QStringLiteral("网页链接"), b);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("文档或应用程序"), b);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Button1 = new QPushButton(QStringLiteral("浏览(&D)..."), b);
    Button1->setObjectName(QStringLiteral("Button1"));
    // With autoDefault off, pressing Enter in an edit reaches the dialog's default button instead
    // of opening the file browser.
    Button1->setAutoDefault(false);

    auto* titleLabel = new QLabel(QStringLiteral("标题"), b);
    titleLabel->setBuddy(edtTitle);
    auto* noteLabel = new QLabel(QStringLiteral("描述"), b);
    noteLabel->setBuddy(edtNote);

    auto* grid = new QGridLayout(b);
    grid->setContentsMargins(16, 16, 16, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(edtTitle, 1, 0);
    grid->addWidget(note(QStringLiteral("(必填)")), 1, 1);
    grid->addWidget(RadioButton1, 2, 0);
    grid->addWidget(edtUrl, 3, 0);
    grid->addWidget(note(QStringLiteral("(网址)")), 3, 1);
    grid->addWidget(RadioButton2, 4, 0);
    grid->addWidget(edtFile, 5, 0);
    grid->addWidget(Button1, 5, 1);
    grid->addWidget(noteLabel, 6, 0);
    grid->addWidget(edtNote, 7, 0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(8, 1);

    // Switching kinds toggles both buttons, one off and one on; reacting only to the on signal
    // runs the handler once per switch.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButtonClick();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButtonClick();
    });
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));

    // The constructor already fills the edits, so an editor that is shown without an OpenLink call
    // starts as a new web link.
    OpenLink(-1);
}

bool TToolEditorFrm::OpenLink(int id) {
    TLink link;
    // For -1 nothing is loaded and link_ becomes a default TLink. A failed load returns before any
    // member or edit is touched.
    if (id != -1 && !link.LoadLink(id)) return false;
    link_ = link;
    // Cleared so that a path kept for an earlier link cannot come back when this link switches
    // from web to document mode.
    documentFile_.clear();
    if (id == -1) {
        edtTitle->clear();
        // A new link starts with the address prefix already typed.
        edtUrl->setText(QStringLiteral("http://"));
        edtFile->clear();
        edtNote->clear();
        RadioButton1->setChecked(true);
    } else {
        edtTitle->setText(link_.Title);
        edtUrl->setText(link_.lpParameters);
        edtFile->setText(link_.lpFile);
        edtNote->setText(link_.Note);
        (link_.IsWebPage() ? RadioButton1 : RadioButton2)->setChecked(true);
    }
    // The button may have been ticked already, which sends no signal.
    RadioButtonClick();
    return true;
}

bool TToolEditorFrm::webMode() const {
    return RadioButton1->isChecked();
}

void TToolEditorFrm::RadioButtonClick() {
    const bool web = webMode();
    edtUrl->setEnabled(web);
    edtFile->setEnabled(!web);
    Button1->setEnabled(!web);
    // The button face colour, taken from the application palette, marks the edit that is out of
    // play; the active one is white.
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    if (web) {
        // The typed path is saved only when it is not already the web-page file name. Example:
        // "C:/a.doc" is saved, the edit shows the web-page file, and switching back restores
        // "C:/a.doc".
        if (edtFile->text() != TLink::WebPageFile()) documentFile_ = edtFile->text();
        edtFile->setText(TLink::WebPageFile());
        setBackground(edtFile, face);
        setBackground(edtUrl, Qt::white);
    } else {
        // Back from web mode the path typed before comes back instead of the browser's name,
        // which names no file here.
        if (edtFile->text() == TLink::WebPageFile()) edtFile->setText(documentFile_);
        setBackground(edtFile, Qt::white);
        setBackground(edtUrl, face);
    }
}

void TToolEditorFrm::Button1Click() {
    // The browser opens in the folder of the current path; with an empty edit the dialog gets an
    // empty start folder.
    const QString dir =
        edtFile->text().isEmpty() ? QString() : QFileInfo(edtFile->text()).absolutePath();
    const QString chosen = messageUi().openFileName(
        QStringLiteral("打开"), dir, FileDialogFilter(QStringLiteral("所有文件(*)|*")));
    // An empty result means the user cancelled, so the edit keeps its text.
    if (!chosen.isEmpty()) edtFile->setText(chosen);
}

QStringList TToolEditorFrm::Problems() const {
    QStringList problems;
    // Problems are listed in a fixed order: the title first, then the address (web mode) or the
    // file (document mode).
    if (edtTitle->text().isEmpty())
        problems << quoted(QStringLiteral("标题")) + QStringLiteral(" 不能为空");
    if (webMode()) {
        if (edtUrl->text().isEmpty())
            problems << quoted(QStringLiteral("网址")) + QStringLiteral(" 不能为空且应以 ") +
                            quoted(QStringLiteral("http://")) + QStringLiteral(" 开头");
    } else {
        const QString file = edtFile->text();
        if (file.isEmpty())
            problems << quoted(QStringLiteral("文件地址")) + QStringLiteral(" 不能为空");
        else if (!QFileInfo::exists(file))
            problems << QStringLiteral("文件 %1 不存在").arg(file);
    }
    return problems;
}

QString TToolEditorFrm::ProblemsMessage(const QStringList& problems) {
    // The header is followed by each problem on its own line after a "\r", and the text ends with
    // a period. Example: two problems give header, "\r"p1, "\r"p2, ".".
    QString text = QStringLiteral("请按以下提示完成各项内容:\t\r");
    for (const QString& p : problems)
        text += u'\r' + p;
    return text + u'.';
}

void TToolEditorFrm::accept() {
    const QStringList problems = Problems();
    if (!problems.isEmpty()) {
        messageUi().message(IMessageUi::Kind::Plain, QStringLiteral("提示"),
                            ProblemsMessage(problems), IMessageUi::Ok);
        return;
    }
    // The changes go into a copy, so a store that throws leaves link_ exactly as it was loaded.
    TLink link = link_;
    link.Title = edtTitle->text();
    // In web mode this is the web-page file name that RadioButtonClick wrote into the disabled
    // edit.
    link.lpFile = edtFile->text();
    link.Note = edtNote->text();
    if (webMode()) {
        link.lpParameters = edtUrl->text();
    } else if (link_.IsWebPage()) {
        // The disabled address edit still holds the web address (or the "http://" of a new
        // link); a document or program must not be handed that as its parameters. A stored
        // program keeps the parameters it was loaded with.
        link.lpParameters.clear();
    }
    // Id -1 marks a link that was never stored, so it is inserted. Otherwise it is updated, and a
    // false update raises the stale-row error.
    if (link.Id == -1)
        link.InsertLink();
    else if (!link.UpdateLink())
        throw AppError(StaleRowMessage());
    // link_ takes the stored values only after the store succeeded, so Link() reflects what was
    // saved by this OK.
    link_ = link;
    TADlgFrm::accept();
}
