/*
 * Edits a copy of a report page in a dialog. The constructor loads the page's paper, orientation,
 * size and margins into the controls. The paper and orientation handlers keep the size boxes in
 * step with the chosen paper, and Page() reads the controls back over the stored copy. Sizes live
 * in the page as tenths of a millimetre and show in the boxes as millimetres with one decimal.
 * accept() validates the result with CheckDesignPage before letting the dialog close.
 */
#include "reports/ui/PageSetup.h"

#include "data/Errors.h"
#include "data/kxUi.h"
#include "reports/DesignProps.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// In the order of cmbPaper1's items.
const TPaper kPapers[] = {TPaper::A4, TPaper::A5, TPaper::B5, TPaper::Letter, TPaper::Custom};

// Builds a millimetre spin box with one decimal, from 0 to max millimetres; because the page
// stores tenths, a max of 10000 here allows 100000 page units.
QDoubleSpinBox* mmEdit(QWidget* parent, const char* name, double max) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(1);
    e->setRange(0, max);
    e->setSuffix(QStringLiteral(" 毫米"));
    return e;
}

// Converts a box's millimetres back to the page's tenths of a millimetre, rounding to the nearest
// so floating error in value() cannot drop a unit: 297.5 becomes 2975 even if the double holds
// 297.49999.
int units(const QDoubleSpinBox* e) { return int(std::lround(e->value() * 10)); }

} // namespace

TPageSetupFrm::TPageSetupFrm(QWidget* parent, const TReportPage& page)
    : TADlgFrm(parent), page_(page) {
    setObjectName(QStringLiteral("PageSetupFrm"));
    setWindowTitle(QStringLiteral("页面设置"));
    QWidget* b = Body();

    auto* paperBox = new QGroupBox(QStringLiteral("纸张"), b);
    cmbPaper1 = new QComboBox(paperBox);
    cmbPaper1->setObjectName(QStringLiteral("cmbPaper1"));
    cmbPaper1->addItems({QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B5"),
                         QStringLiteral("信纸"), QStringLiteral("自定义")});
    rbPortrait1 = new QRadioButton(QStringLiteral("纵向"), paperBox);
    rbPortrait1->setObjectName(QStringLiteral("rbPortrait1"));
    rbLandscape1 = new QRadioButton(QStringLiteral("横向"), paperBox);
    rbLandscape1->setObjectName(QStringLiteral("rbLandscape1"));
    auto* orientationGroup = new QButtonGroup(this);
    orientationGroup->addButton(rbPortrait1);
    orientationGroup->addButton(rbLandscape1);
    // The check is CheckDesignPage's, on OK; the spin boxes only keep out what cannot be typed.
    edtWidth1 = mmEdit(paperBox, "edtWidth1", 10000);
    edtHeight1 = mmEdit(paperBox, "edtHeight1", 10000);

    auto* pg = new QGridLayout(paperBox);
    pg->addWidget(new QLabel(QStringLiteral("纸型"), paperBox), 0, 0);
    pg->addWidget(cmbPaper1, 0, 1);
    auto* orient = new QHBoxLayout;
    orient->addWidget(rbPortrait1);
    orient->addWidget(rbLandscape1);
    orient->addStretch();
    pg->addWidget(new QLabel(QStringLiteral("方向"), paperBox), 1, 0);
    pg->addLayout(orient, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("宽度"), paperBox), 2, 0);
    pg->addWidget(edtWidth1, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("高度"), paperBox), 3, 0);
    pg->addWidget(edtHeight1, 3, 1);

    auto* marginBox = new QGroupBox(QStringLiteral("页边距"), b);
    edtLeft1 = mmEdit(marginBox, "edtLeft1", 3000);
    edtTop1 = mmEdit(marginBox, "edtTop1", 3000);
    edtRight1 = mmEdit(marginBox, "edtRight1", 3000);
    edtBottom1 = mmEdit(marginBox, "edtBottom1", 3000);
    auto* mg = new QGridLayout(marginBox);
    mg->addWidget(new QLabel(QStringLiteral("左"), marginBox), 0, 0);
    mg->addWidget(edtLeft1, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("上"), marginBox), 1, 0);
    mg->addWidget(edtTop1, 1, 1);
    mg->addWidget(new QLabel(QStringLiteral("右"), marginBox), 2, 0);
    mg->addWidget(edtRight1, 2, 1);
    mg->addWidget(new QLabel(QStringLiteral("下"), marginBox), 3, 0);
    mg->addWidget(edtBottom1, 3, 1);

    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(12, 12, 12, 6);
    h->addWidget(paperBox, 1);
    h->addWidget(marginBox, 1);

    // Selects the combo entry whose paper matches the page. The signal handlers are connected only
    // further down, so neither this nor setChecked below runs paperChanged or orientationChanged
    // on half-loaded values; otherwise a landscape custom page would have its size swapped while
    // loading.
    for (int i = 0; i < int(std::size(kPapers)); ++i)
        if (kPapers[i] == page.paper) cmbPaper1->setCurrentIndex(i);
    (page.orientation == TOrientation::Landscape ? rbLandscape1 : rbPortrait1)->setChecked(true);
    // The page's tenths of a millimetre become millimetres: a width of 2100 shows as 210.0.
    edtWidth1->setValue(page.width / 10.0);
    edtHeight1->setValue(page.height / 10.0);
    edtLeft1->setValue(page.margins.left / 10.0);
    edtTop1->setValue(page.margins.top / 10.0);
    edtRight1->setValue(page.margins.right / 10.0);
    edtBottom1->setValue(page.margins.bottom / 10.0);
    // Called once by hand to set which size boxes are enabled and, for a standard paper, to
    // replace the loaded size with that paper's size in the loaded orientation.
    paperChanged();

    connect(cmbPaper1, &QComboBox::currentIndexChanged, this, [this] { paperChanged(); });
    // Only the landscape button is watched: in the exclusive button group it toggles on every
    // change of orientation, so one signal covers both directions.
    connect(rbLandscape1, &QRadioButton::toggled, this, [this] { orientationChanged(); });

    SetClientSize(520, 260);
}

TPaper TPageSetupFrm::paper() const {
    // An index outside the table, such as -1 for an empty combo, counts as a custom paper.
    const int i = cmbPaper1->currentIndex();
    return i >= 0 && i < int(std::size(kPapers)) ? kPapers[i] : TPaper::Custom;
}

TOrientation TPageSetupFrm::orientation() const {
    return rbLandscape1->isChecked() ? TOrientation::Landscape : TOrientation::Portrait;
}

void TPageSetupFrm::paperChanged() {
    const bool custom = paper() == TPaper::Custom;
    edtWidth1->setEnabled(custom);
    edtHeight1->setEnabled(custom);
    // A custom paper starts from the size on show, so switching to it loses nothing.
    if (custom) return;
    // A standard paper's size comes from PaperSize for the current orientation, so the disabled
    // boxes show that paper's size rather than the last custom one.
    const auto [w, h] = PaperSize(paper(), orientation());
    edtWidth1->setValue(w / 10.0);
    edtHeight1->setValue(h / 10.0);
}

void TPageSetupFrm::orientationChanged() {
    // A standard paper just recomputes its size for the new orientation through paperChanged.
    if (paper() != TPaper::Custom) return paperChanged();
    // Turning a custom paper turns its size with it.
    const double w = edtWidth1->value();
    // The width is saved first because it is overwritten here: a 100.0 × 150.0 custom sheet
    // becomes 150.0 × 100.0.
    edtWidth1->setValue(edtHeight1->value());
    edtHeight1->setValue(w);
}

TReportPage TPageSetupFrm::Page() const {
    // Starting from the stored copy keeps every field the dialog does not edit. Only a custom
    // paper takes its size from the boxes; a standard one gets its size from setPaper.
    TReportPage p = page_;
    p.paper = paper();
    p.orientation = orientation();
    if (p.paper == TPaper::Custom) {
        p.width = units(edtWidth1);
        p.height = units(edtHeight1);
    } else {
        p.setPaper(p.paper, p.orientation);
    }
    p.margins.left = units(edtLeft1);
    p.margins.top = units(edtTop1);
    p.margins.right = units(edtRight1);
    p.margins.bottom = units(edtBottom1);
    return p;
}

void TPageSetupFrm::accept() {
    try {
        // CheckDesignPage reports a page it refuses by throwing AppError; the warning shows that
        // message, and the return keeps the dialog open for correction.
        CheckDesignPage(Page());
    } catch (const AppError& e) {
        messageUi().message(IMessageUi::Kind::Warning, QStringLiteral("警告"), e.message(), IMessageUi::Ok);
        return;
    }
    TADlgFrm::accept();
}
