/*
 * Builds the operators window: a header row with a drawn picture and three buttons above an icon
 * list of login names read from a TOperatorSet. The item text is the only link back to the record
 * set: locateSelected makes the row whose LoginId equals the selected text current, and the
 * properties and delete actions work on that row. Adding and changing share one
 * TOperatorEditorFrm, whose check list gets the rights handed in by AddRights and the general
 * group on the first exec. The record set does the writing; an AppError from it reopens the editor
 * with what was typed.
 */
#include "admin/ui/OperatorList.h"

#include "data/Errors.h"
#include "data/kxUi.h"
#include "forms/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A head and shoulders, the picture of an operator in the list and of the window.
QPixmap personPicture(const QColor& colour) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(160), 1.2));
    p.setBrush(colour);
    QPainterPath body;
    // The body runs from the bottom corners (5,30) and (27,30) up to the shoulders at (16,17); the
    // head, centred at (16,10) with radii 6 and 6.5, spans y 3.5 to 16.5 and so sits just above
    // them.
    body.moveTo(5, 30);
    body.cubicTo(5, 19, 10, 17, 16, 17);
    body.cubicTo(22, 17, 27, 19, 27, 30);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(250, 215, 170));
    p.drawEllipse(QPointF(16, 10), 6, 6.5);
    return pm;
}

QIcon operatorIcon() { return QIcon(personPicture(QColor(90, 160, 90))); }

} // namespace

TOperatorsFrm::TOperatorsFrm(QWidget* parent) : TAInfoDlgFrm(parent) {
    setObjectName(QStringLiteral("OperatorsFrm"));
    setWindowTitle(QStringLiteral("操作员及权限"));
    QWidget* b = Body();

    Image1 = new QLabel(b);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(personPicture(QColor(60, 120, 200)));
    Label1 = new QLabel(QStringLiteral("用户列表"), b);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto button = [b](const char* name, const QString& caption) {
        auto* btn = new QPushButton(caption, b);
        btn->setObjectName(QString::fromLatin1(name));
        btn->setFixedSize(75, 25);
        // Without auto default a focused button does not become the default one, so Enter is not
        // taken by 添加, 属性 or 删除.
        btn->setAutoDefault(false);
        return btn;
    };
    Button2 = button("Button2", QStringLiteral("添加"));
    btnProp1 = button("btnProp1", QStringLiteral("属性"));
    btnDelete1 = button("btnDelete1", QStringLiteral("删除"));

    ListView1 = new QListWidget(b);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWrapping(true);
    ListView1->setSpacing(8);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays as visible as with the focus when the buttons take the focus.
    QPalette pal = ListView1->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    ListView1->setPalette(pal);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(Image1);
    top->addWidget(Label1);
    top->addStretch(1);
    top->addWidget(Button2);
    top->addSpacing(4);
    top->addWidget(btnProp1);
    top->addSpacing(4);
    top->addWidget(btnDelete1);
    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(12, 10, 12, 6);
    v->setSpacing(8);
    v->addLayout(top);
    v->addWidget(ListView1, 1);
    SetClientSize(620, 431);

    // The editor is a child of this window, so Qt deletes it with the window; the record set is
    // owned by operators_.
    editor_ = new TOperatorEditorFrm(this);
    operators_ = std::make_unique<TOperatorSet>();
    const QIcon icon = operatorIcon();
    MemDataSet* ds = operators_->DataSet();
    // One item per row of the record set, in its order, with the login name as the item text.
    for (ds->first(); !ds->eof(); ds->next())
        new QListWidgetItem(icon, operators_->UserIdField->asString(), ListView1);

    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, Guarded([this] { btnProp1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(btnProp1, &QPushButton::clicked, this, Guarded([this] { btnProp1Click(); }));
    connect(btnDelete1, &QPushButton::clicked, this, Guarded([this] { btnDelete1Click(); }));
    // Nothing is selected yet, so 属性 and 删除 start disabled.
    updateButtons();
}

TOperatorsFrm::~TOperatorsFrm() = default;

void TOperatorsFrm::AddRights(const QList<TRightInfo>& rights) {
    for (const TRightInfo& r : rights) editor_->AddRight(r.Text, r.Number);
}

int TOperatorsFrm::exec() {
    if (!generalRightsAdded_) {
        generalRightsAdded_ = true;
        // The flag keeps a second exec of the same window from adding the group again;
        // ShowOperators adds the application rights before calling exec, so they come first in the
        // check list.
        AddRights(RightsOfGroup(TRightGroup::General));
    }
    return TAInfoDlgFrm::exec();
}

void TOperatorsFrm::updateButtons() {
    const bool selected = !ListView1->selectedItems().isEmpty();
    btnProp1->setEnabled(selected);
    btnDelete1->setEnabled(selected);
}

bool TOperatorsFrm::locateSelected() {
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    // The list allows a single selection, so first() is the only selected item.
    if (selected.isEmpty()) return false;
    return operators_->DataSet()->locate(QStringLiteral("LoginId"), selected.first()->text());
}

void TOperatorsFrm::btnProp1Click() {
    if (!locateSelected()) return;
    const TOperatorSet& set = *operators_;
    // ClearEditor first resets the ticks and unlocks the name; SetUserId then locks it again for a
    // non-empty login name.
    editor_->ClearEditor();
    editor_->SetUserId(set.UserIdField->asString());
    editor_->SetPasswd(set.PasswdField->asString());
    editor_->SetEmpName(set.NameField->asString());
    editor_->SetEmpTel(set.ContactField->asString());
    editor_->SetEmpNote(set.NoteField->asString());
    editor_->SetRights(set.RightsField->asString());
    // After a refused write the editor comes back with what was typed.
    while (editor_->exec() == QDialog::Accepted) {
        try {
            operators_->ModifyOperator(editor_->UserId(), editor_->Passwd(), editor_->Rights(),
                                       editor_->EmpNote(), editor_->EmpTel(), editor_->EmpName());
            return;
        } catch (const AppError& e) {
            ShowInfo(e.message());
        }
    }
}

void TOperatorsFrm::Button2Click() {
    editor_->ClearEditor();
    while (editor_->exec() == QDialog::Accepted) {
        try {
            operators_->AddOperator(editor_->UserId(), editor_->Passwd(), editor_->Rights(),
                                    editor_->EmpNote(), editor_->EmpTel(), editor_->EmpName());
        } catch (const AppError& e) {
            ShowInfo(e.message());
            // ClearEditor is not called again, so the editor reopens with the refused values.
            continue;
        }
        // The list item is added only after AddOperator has returned, so a refused operator never
        // appears in the list.
        new QListWidgetItem(operatorIcon(), editor_->UserId(), ListView1);
        return;
    }
}

void TOperatorsFrm::btnDelete1Click() {
    if (!locateSelected()) return;
    const QString loginId = operators_->UserIdField->asString();
    if (!ConfirmDelete(loginId)) return;
    // The record goes before the list item; deleting a QListWidgetItem takes it out of its list.
    operators_->DeleteOperator(loginId);
    delete ListView1->selectedItems().first();
    // Nothing is selected afterwards: the item that moves into place is not the one confirmed.
    ListView1->selectionModel()->clear();
    updateButtons();
}

void ShowOperators(QWidget* owner, const QList<TRightInfo>& applicationRights) {
    // The window lives on the stack, so it and its editor are freed when the call returns; the
    // result of exec is not used.
    TOperatorsFrm frm(owner);
    frm.AddRights(applicationRights);
    frm.exec();
}
