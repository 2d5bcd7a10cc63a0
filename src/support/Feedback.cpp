/*
 * Shows the user feedback form and posts what the user writes, together with optional contact
 * details, as one CR LF text. The constructor fills the contact fields from the current company
 * and the check box from the stored feedback-prompt setting. The check box writes that setting
 * back on each user click. On submit, Contents gathers the fields, FeedbackText formats them into
 * labelled lines and a ruled note block, and PostReport sends it. A message box shows the result,
 * and the form closes whether or not the post succeeded. The sending_ flag keeps OK, cancel and
 * closing from acting while the post runs.
 */
#include "support/Feedback.h"

#include "admin/Company.h"
#include "data/KeyValue.h"
#include "data/Product.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "forms/kxCtrls.h"
#include "support/Httper.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// "      Company: ": the name right-aligned in 13 characters, then ": ".
QString labelled(const char* name, const QString& value) {
    // A positive field width right-aligns with spaces: "Zip" gets 10 leading spaces, so all the
    // colons line up. A name longer than 13 is not cut.
    return QStringLiteral("%1: ").arg(QLatin1String(name), 13) + value + CrLf;
}

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

QString FeedbackText(const FeedbackContents& c) {
    const QString rule = QString(45, u'-') + CrLf;
    // The memo may hand over LF or CR LF; what is sent always has CR LF.
    QStringList noteLines = c.Note.split(u'\n');
    for (QString& line : noteLines)
        if (line.endsWith(u'\r')) line.chop(1);
    // The Note label gets an empty value; the note follows between two 45-dash rules. An empty
    // note still yields one blank line between them.
    return labelled("Company", c.Company) + labelled("Address", c.Address) +
           labelled("Zip", c.Zip) + labelled("Linkman", c.Linkman) +
           labelled("LinkTel", c.LinkTel) + labelled("Email", c.Email) +
           labelled("Note", QString()) + rule + noteLines.join(CrLf) + CrLf + rule;
}

TFeedbackFrm::TFeedbackFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("FeedbackFrm"));
    setWindowTitle(QStringLiteral("用户反馈表"));
    // The base dialog's OK button is reused as 提交, with Alt+S as its mnemonic.
    OkBtn1->setText(QStringLiteral("提交(&S)"));
    QWidget* b = Body();

    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(40, 12, 40, 6);
    v->setSpacing(4);

    auto* thanksRow = new QHBoxLayout;
    thanksRow->setSpacing(10);
    auto* thanks = new QLabel(QStringLiteral("感谢"), b);
    thanks->setObjectName(QStringLiteral("lblThanks1"));
    QFont big = thanks->font();
    big.setBold(true);
    big.setPixelSize(20);
    thanks->setFont(big);
    thanksRow->addWidget(thanks, 0, Qt::AlignBottom);
    thanksRow->addWidget(textLabel(QStringLiteral("您安装使用澄屿软件，希望本软件能满足您的要求，"
                                                  "并给您的工作带来一份轻松愉快。"),
                                   b),
                         1, Qt::AlignBottom);
    v->addLayout(thanksRow);
    v->addWidget(textLabel(QStringLiteral("为进一步改进和提高本公司产品的质量和售后服务工作，我们"
                                          "殷切期望您对本公司产品的使用情况提出宝贵意见和建议。"),
                           b));
    v->addSpacing(4);
    v->addWidget(textLabel(QStringLiteral("请参考以下几个主题发表您的看法或意见："), b));
    // The six topics, indented under their heading.
    auto* topics = new QVBoxLayout;
    topics->setContentsMargins(24, 0, 0, 0);
    topics->setSpacing(1);
    for (const QString& topic :
         {QStringLiteral("1.您希望添加哪些新功能"),
          QStringLiteral("2.现有功能哪些是做得不够好，需要改进或是无用的，可以删除"),
          QStringLiteral("3.与您曾经用过的软件相比较，哪些是值得借鉴的"),
          QStringLiteral("4.您希望本公司将来研制哪一类软件"),
          QStringLiteral("5.本类软件，您的心理价位是多少"),
          QStringLiteral("6.您的需求及其他值得反馈的内容")})
        topics->addWidget(new QLabel(topic, b));
    v->addLayout(topics);

    MmNote1 = new QPlainTextEdit(b);
    MmNote1->setObjectName(QStringLiteral("MmNote1"));
    MmNote1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo for the contact fields rather than typing a tab.
    MmNote1->setTabChangesFocus(true);
    // The memo has a fixed size, so long notes scroll rather than growing the form.
    MmNote1->setFixedSize(570, 120);
    v->addWidget(MmNote1, 0, Qt::AlignHCenter);

    v->addWidget(textLabel(QStringLiteral("请留下您的联系方式(不是必须)"), b));
    auto edit = [b](const char* name) {
        auto* e = new TkxEdit(b);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtCompany1 = edit("edtCompany1");
    edtAddress1 = edit("edtAddress1");
    edtZip1 = edit("edtZip1");
    edtLinkman1 = edit("edtLinkman1");
    edtLinkTel1 = edit("edtLinkTel1");
    edtEmail1 = edit("edtEmail1");
    auto* grid = new QGridLayout;
    grid->setContentsMargins(24, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    auto put = [&](const QString& caption, QWidget* w, int row, int col, int span = 1) {
        auto* l = new QLabel(caption, b);
        // The buddy makes a click on the caption focus its edit.
        l->setBuddy(w);
        grid->addWidget(l, row, col, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(w, row, col + 1, 1, span);
    };
    put(QStringLiteral("用户名称："), edtCompany1, 0, 0, 3);
    put(QStringLiteral("通信地址："), edtAddress1, 1, 0);
    put(QStringLiteral("邮政编码："), edtZip1, 1, 2);
    put(QStringLiteral("联系人："), edtLinkman1, 2, 0);
    put(QStringLiteral("联系电话："), edtLinkTel1, 2, 2);
    put(QStringLiteral("E-mail："), edtEmail1, 3, 0);
    // Columns 1 and 3 hold the edits and share extra width 3 to 2; column 2 holds the right-hand
    // captions and keeps at least 16 px.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    grid->setColumnMinimumWidth(2, 16);
    v->addLayout(grid);

    v->addSpacing(4);
    v->addWidget(textLabel(QStringLiteral("我们在今后的工作中会充分参考您所给予的宝贵资料，"
                                          "不断地改进我们的产品和服务质量。"),
                           b));
    v->addWidget(textLabel(QStringLiteral("如果您对我们的产品感到满意，请向您的朋友推荐。"), b));
    v->addWidget(textLabel(QStringLiteral("再次表达我们的谢意！"), b));
    v->addStretch(1);

    // The check box sits at the left of the button band, level with the buttons.
    CheckBox1 = new QCheckBox(QStringLiteral("退出系统时请显示此反馈表单"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The check box goes into the first horizontal layout under OK's parent. Inserting the 12-px
    // spacing at index 0 afterwards puts it before the check box, at the far left.
    if (auto* row = OkBtn1->parentWidget()->findChild<QHBoxLayout*>()) {
        CheckBox1->setParent(OkBtn1->parentWidget());
        row->insertWidget(0, CheckBox1);
        row->insertSpacing(0, 12);
    } else {
        v->addWidget(CheckBox1);
    }

    // Opening: the stored setting, the user's text empty, the contact details from the company.
    CheckBox1->setChecked(KeyValues && KeyValues->FeedbackPrompt());
    // E-mail is never filled in, and the contact person comes from the company's Manager field.
    if (CurrentCompany) {
        edtCompany1->setText(CurrentCompany->CompanyName);
        edtAddress1->setText(CurrentCompany->Address);
        edtZip1->setText(CurrentCompany->Zip);
        edtLinkman1->setText(CurrentCompany->Manager);
        edtLinkTel1->setText(CurrentCompany->Tel);
    }
    // clicked, not toggled: only the user's click is a choice to store.
    connect(CheckBox1, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));

    SetClientSize(677, 564);
}

FeedbackContents TFeedbackFrm::Contents() const {
    // Brace initialisation fills the members in declaration order, so this list must follow the
    // order of FeedbackContents' fields.
    return {edtCompany1->text(), edtAddress1->text(), edtZip1->text(),       edtLinkman1->text(),
            edtLinkTel1->text(), edtEmail1->text(),   MmNote1->toPlainText()};
}

void TFeedbackFrm::CheckBox1Click() {
    // Without a store the click still changes the box, but nothing is saved.
    if (!KeyValues) return;
    const bool on = CheckBox1->isChecked();
    // A write that fails leaves the box showing what is still stored.
    auto undo = qScopeGuard([this, on] { CheckBox1->setChecked(!on); });
    KeyValues->SetFeedbackPrompt(on);
    // Reached only when the write returned normally; if SetFeedbackPrompt throws, the guard
    // restores the box to its earlier state.
    undo.dismiss();
}

void TFeedbackFrm::accept() {
    if (sending_) return;
    ReportPostResult result;
    {
        // PostReport shows the busy cursor while it waits; windows keep painting meanwhile, so
        // nothing may close the form under the post.
        sending_ = true;
        const auto done = qScopeGuard([this] { sending_ = false; });
        result = PostReport(FeedbackText(Contents()));
    }
    messageUi().message(IMessageUi::Kind::Plain, ProductTitle,
                        result.ok ? QStringLiteral(":) 反馈成功！谢谢您的支持！")
                                  : ReportFailureText(result.reply),
                        IMessageUi::Ok);
    // The form closes after either message, so a failed post loses the text.
    TADlgFrm::accept();
}

void TFeedbackFrm::reject() {
    if (sending_) return;
    TADlgFrm::reject();
}

void TFeedbackFrm::closeEvent(QCloseEvent* event) {
    if (sending_) {
        event->ignore();
        return;
    }
    TADlgFrm::closeEvent(event);
}

void ShowFeedbackForm(QWidget* owner) {
    // A stack object shown modally: it is destroyed once exec returns.
    TFeedbackFrm form(owner);
    form.exec();
}
