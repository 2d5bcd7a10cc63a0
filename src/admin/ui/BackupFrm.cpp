/*
 * Builds the backup settings dialog: a plan radio group, a directory field with a picker, and
 * Restore and Backup buttons placed in the base class's button row. Backup and restore run at once
 * from their buttons under a progress window and report the outcome in an information box.
 * ShowBackupSettings fills the dialog from the stored settings; on OK it saves the plan and
 * directory, reopening the dialog when saving fails. A plan's number is its button id in plans_.
 */
#include "admin/ui/BackupFrm.h"

#include "admin/Backup.h"
#include "admin/ui/DirPicker.h"
#include "data/Errors.h"
#include "data/kxUi.h"
#include "forms/Guard.h"
#include "forms/Progress.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kInfoTitle = QStringLiteral("信息");

// A database drum with an arrow into a box: the picture at the left of the window.
QPixmap backupPicture() {
    // A 64×96 transparent picture: a drum body with bottom and top ellipses, a green downward
    // arrow, and a box below it.
    QPixmap pm(64, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 150), 1.5));
    p.setBrush(QColor(120, 175, 230));
    p.drawRect(QRectF(12, 10, 40, 30));
    p.drawEllipse(QRectF(12, 34, 40, 12));
    p.setBrush(QColor(170, 210, 245));
    // The lighter top ellipse is drawn last, so it sits over the body's top edge as the lid.
    p.drawEllipse(QRectF(12, 4, 40, 12));
    p.setPen(QPen(QColor(30, 130, 60), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 50), QPointF(32, 68));
    p.drawLine(QPointF(25, 61), QPointF(32, 68));
    p.drawLine(QPointF(39, 61), QPointF(32, 68));
    p.setPen(QPen(QColor(120, 90, 40), 1.5));
    p.setBrush(QColor(225, 190, 120));
    p.drawRect(QRectF(14, 72, 36, 18));
    return pm;
}

void informationBox(const QString& text) {
    messageUi().message(IMessageUi::Kind::Information, kInfoTitle, text, IMessageUi::Ok);
}

// The chosen name with the default extension when it has none.
QString withDefaultExtension(const QString& fileName) {
    // "x" becomes "x.bak" and "x.zip" stays as it is; "x." has an empty suffix, so it becomes
    // "x..bak".
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QStringLiteral(".bak") : fileName;
}

} // namespace

TFrmBackup::TFrmBackup(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("FrmBackup"));
    setWindowTitle(QStringLiteral("备份设置与恢复"));
    QWidget* b = Body();

    Image1 = new QLabel(b);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(backupPicture());
    Image1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    RadioGroup1 = new QGroupBox(QStringLiteral("备份计划"), b);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    plans_ = new QButtonGroup(this);
    auto* radios = new QVBoxLayout(RadioGroup1);
    radios->setSpacing(4);
    const QStringList planTexts = {QStringLiteral("不备份"), QStringLiteral("每次系统退出时备份"),
                                   QStringLiteral("每周星期一备份"), QStringLiteral("每月一号备份")};
    for (int i = 0; i < planTexts.size(); ++i) {
        auto* r = new QRadioButton(planTexts[i], RadioGroup1);
        // The id is the loop index, so ids 0–3 are the plan numbers in text order.
        plans_->addButton(r, i);
        radios->addWidget(r);
    }

    GroupBox1 = new QGroupBox(QStringLiteral("备份目录"), b);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    edtBackDir1 = new QLineEdit(GroupBox1);
    edtBackDir1->setObjectName(QStringLiteral("edtBackDir1"));
    Button2 = new QPushButton(QStringLiteral("..."), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFixedSize(24, 22);
    // Keeps the picker button from becoming the default button, so Enter in the dialog does not
    // open the picker.
    Button2->setAutoDefault(false);
    Label1 = new QLabel(BackupDirectoryNote(), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    auto* dirRow = new QHBoxLayout;
    dirRow->setSpacing(2);
    dirRow->addWidget(edtBackDir1, 1);
    dirRow->addWidget(Button2);
    auto* dirBox = new QVBoxLayout(GroupBox1);
    dirBox->addLayout(dirRow);
    dirBox->addWidget(Label1);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(RadioGroup1);
    right->addWidget(GroupBox1);
    right->addStretch(1);
    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(12, 10, 12, 4);
    h->setSpacing(12);
    h->addWidget(Image1);
    h->addLayout(right, 1);

    // 恢复 and 备份 go at the left end of the base class's button row.
    Button1 = new QPushButton(QStringLiteral("恢复"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("备份"));
    Button3->setObjectName(QStringLiteral("Button3"));
    // findChild returns the first QHBoxLayout below the band; the new buttons get the band as
    // parent only inside this branch.
    QWidget* band = OkBtn1->parentWidget();
    if (auto* row = band->findChild<QHBoxLayout*>()) {
        int at = 0;
        // The row ends up as: a 9-pixel space, Button1, a 5-pixel space, Button3, then the base
        // class's items. In the loop, at is 1 for Button1 (no space) and 2 for Button3 (space
        // first).
        row->insertSpacing(at++, 9);
        for (QPushButton* btn : {Button1, Button3}) {
            btn->setParent(band);
            btn->setFixedSize(75, 25);
            btn->setAutoDefault(false);
            if (at > 1) row->insertSpacing(at++, 5);
            row->insertWidget(at++, btn);
        }
    }
    SetClientSize(485, 303);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
}

// -1 when no button is checked.
int TFrmBackup::ItemIndex() const { return plans_->checkedId(); }

void TFrmBackup::SetItemIndex(int index) {
    if (QAbstractButton* r = plans_->button(index)) {
        r->setChecked(true);
        return;
    }
    // A group that allows no unchecked state keeps its last choice otherwise.
    plans_->setExclusive(false);
    for (QAbstractButton* r : plans_->buttons()) r->setChecked(false);
    plans_->setExclusive(true);
}

QString TFrmBackup::FileFilter() {
    return FileDialogFilter(QStringLiteral("备份文件(*.bak)|*.bak|所有文件(*.*)|*.*"));
}

void TFrmBackup::Button2Click() {
    edtBackDir1->setText(PickDirectory(edtBackDir1->text(), this));
}

void TFrmBackup::Button3Click() {
    QString fileName =
        messageUi().saveFileName(QStringLiteral("另存为"), edtBackDir1->text(), FileFilter());
    if (fileName.isEmpty()) return;
    fileName = withDefaultExtension(fileName);
    try {
        // The progress window lives only inside the try block, so it closes before any information
        // box appears, on success or on error.
        TProgressWindow progress(this, QStringLiteral("正在备份数据,请稍候..."));
        // Each progress report is passed to Step, and Step's answer is returned to BackupDatabase.
        BackupDatabase(fileName, [&progress](qint64 done, qint64 total) {
            return progress.Step(done, total);
        });
    } catch (const AppError& e) {
        informationBox(QStringLiteral("\r\n") + e.message());
        return;
    }
    informationBox(QStringLiteral("\r\n备份操作执行成功!"));
}

void TFrmBackup::Button1Click() {
    const QString fileName =
        messageUi().openFileName(QStringLiteral("打开"), edtBackDir1->text(), FileFilter());
    if (fileName.isEmpty()) return;
    // Restore needs a confirmation with Ok; backup runs without one.
    if (messageUi().message(IMessageUi::Kind::Warning, QStringLiteral("警告"),
                            QStringLiteral("\r\n您确定要进行数据恢复操作吗?\t"),
                            IMessageUi::Ok | IMessageUi::Cancel) != IMessageUi::Ok)
        return;
    try {
        TProgressWindow progress(this, QStringLiteral("正在恢复数据,请稍候..."));
        RestoreDatabase(fileName, [&progress](qint64 done, qint64 total) {
            return progress.Step(done, total);
        });
    } catch (const AppError& e) {
        informationBox(QStringLiteral("\r\n") + e.message());
        return;
    }
    informationBox(QStringLiteral("\r\n恢复操作执行成功!"));
}

void ShowBackupSettings(QWidget* owner) {
    const TBackupSettings settings = ReadBackupSettings();
    TFrmBackup frm(owner);
    // A stored TypeId outside 0–3 leaves every button unchecked.
    frm.SetItemIndex(settings.TypeId);
    frm.edtBackDir1->setText(settings.BackDir);
    // A failed save shows the error and reopens the dialog with its entries kept; Cancel ends the
    // loop without saving.
    while (frm.exec() == QDialog::Accepted) {
        // A plan the window does not offer stays as it was unless the user picks one.
        const int plan = frm.ItemIndex() >= 0 ? frm.ItemIndex() : settings.TypeId;
        try {
            SaveBackupSettings(plan, frm.edtBackDir1->text());
            return;
        } catch (const AppError& e) {
            ShowInfo(e.message());
        }
    }
}
