/*
 * Builds the frame of the import wizard and fills its first two pages. setupUi() lays a stack of
 * seven pages above one row of buttons, then calls one setup method per page, each of which works
 * inside its own entry of page[]. Nothing is connected to a signal and no data is loaded: the
 * members only hand the widgets to the code that drives the wizard. They are null until setupUi()
 * has run, and Qt's parent tree owns the widgets, not this class.
 */
#include "import/digger_wizard_form.h"

#include "import/form_helpers.h"
#include "widgets/qex_table_widget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

using namespace form;

// Call once per dialog, since it installs the dialog's top-level layout. The stack and its pages
// have to exist before the setupPage methods run, as each of those takes its parent from page[].
void DiggerWizardDlg::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("DiggerWizardDlg"));
    dialog->resize(600, 500);
    dialog->setMinimumSize(600, 500);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(6);
    layout->setContentsMargins(4, 4, 4, 4);

    wWizard = named<QStackedWidget>("wWizard", dialog);
    // The pages go in by ascending i, so a page's index in the stack equals its index in page[]:
    // setCurrentIndex(3) shows page[3]. The bound has to stay equal to the size of page[].
    for (int i = 0; i < 7; ++i) {
        page[i] = new QWidget;
        page[i]->setObjectName(QStringLiteral("page%1").arg(i));
        // The page is created without a parent; addWidget() makes the stack its parent and so its
        // owner.
        wWizard->addWidget(page[i]);
    }
    // The stretch of 1 gives the spare height to the pages, while the button row keeps its natural
    // height.
    layout->addWidget(wWizard, 1);

    wGroup = flatGroup("wGroup", "", dialog);
    auto* buttons = new QHBoxLayout(wGroup);
    wRestore = named<QPushButton>("wRestore", text("Restore this page"), wGroup);
    wBack = named<QPushButton>("wBack", text("< &Back"), wGroup);
    wNext = named<QPushButton>("wNext", text("&Next >"), wGroup);
    wCancel = named<QPushButton>("wCancel", text("&Cancel"), wGroup);
    wCancel->setMinimumSize(100, 24);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and could then react
    // to Enter pressed elsewhere in the dialog. These four are taken out of that.
    for (QPushButton* button : {wRestore, wBack, wNext, wCancel})
        button->setAutoDefault(false);
    buttons->addWidget(wRestore);
    // The stretch keeps the restore button at the left edge, apart from the navigation buttons at
    // the right.
    buttons->addStretch(1);
    buttons->addWidget(wBack);
    buttons->addWidget(wNext);
    buttons->addWidget(wCancel);
    layout->addWidget(wGroup);

    setupPage0(dialog);
    setupPage1(dialog);
    setupPage2();
    setupPage3();
    setupPage4();
    setupPage5();
    setupPage6();
    wWizard->setCurrentIndex(0);
}

// Both radio buttons have the page as their parent, which is what makes them exclude each other;
// the layouts they sit in play no part in that. Moving one into a group box would break the pair.
void DiggerWizardDlg::setupPage0(QDialog*)
{
    QWidget* p = page[0];
    auto* layout = new QVBoxLayout(p);
    p0makeImportRadio = named<QRadioButton>("p0makeImportRadio", text("Create new import"), p);
    // One of the two is checked from the start, so the page never opens without a choice.
    p0makeImportRadio->setChecked(true);
    p0makeImportText = named<QLabel>("p0makeImportText", text("Name of new import"), p);
    p0makeImportEdit = named<QLineEdit>("p0makeImportEdit", p);
    p0lineSpacer = named<QFrame>("p0lineSpacer", p);
    p0lineSpacer->setFrameShape(QFrame::HLine);
    p0lineSpacer->setFrameShadow(QFrame::Sunken);
    p0editImportRadio = named<QRadioButton>("p0editImportRadio", text("Edit existing import"), p);
    p0editImportDelete = named<QPushButton>("p0editImportDelete", text("Delete"), p);
    p0editImportDelete->setMinimumSize(100, 24);
    p0editImportTable = named<QExTableWidget>("p0editImportTable", p);
    p0editImportTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Together with the row behaviour above, at most one whole import is selected at a time.
    p0editImportTable->setSelectionMode(QAbstractItemView::SingleSelection);

    layout->addWidget(p0makeImportRadio);
    layout->addWidget(p0makeImportText);
    layout->addWidget(p0makeImportEdit);
    layout->addSpacing(8);
    layout->addWidget(p0lineSpacer);
    // Created without a parent: addLayout() below hands the row to the page's layout, which then
    // owns it.
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(p0editImportRadio);
    editRow->addStretch(1);
    editRow->addWidget(p0editImportDelete);
    layout->addLayout(editRow);
    layout->addWidget(p0editImportTable, 1);
}

// Builds two driver groups with the same title, one with a combo box to choose from and one with a
// plain label. Both are left visible here, so the choice between them is up to the caller.
void DiggerWizardDlg::setupPage1(QDialog*)
{
    QWidget* p = page[1];
    auto* layout = new QVBoxLayout(p);

    p1makeDriverGroup = flatGroup("p1makeDriverGroup", "Driver Type", p);
    auto* make = new QHBoxLayout(p1makeDriverGroup);
    p1driverCombo = named<QComboBox>("p1driverCombo", p1makeDriverGroup);
    // The prompt takes index 0, so drivers appended after it start at index 1.
    p1driverCombo->addItem(text("[select data source type]"));
    p1makeDriverButton = named<QPushButton>("p1makeDriverButton", text("Properties..."), p1makeDriverGroup);
    make->addWidget(p1driverCombo, 1);
    make->addWidget(p1makeDriverButton);
    layout->addWidget(p1makeDriverGroup);

    p1editDriverGroup = flatGroup("p1editDriverGroup", "Driver Type", p);
    auto* edit = new QHBoxLayout(p1editDriverGroup);
    p1driverStatic = named<QLabel>("p1driverStatic", QStringLiteral("N/A"), p1editDriverGroup);
    p1editDriverButton = named<QPushButton>("p1editDriverButton", text("Properties..."), p1editDriverGroup);
    edit->addWidget(p1driverStatic, 1);
    edit->addWidget(p1editDriverButton);
    layout->addWidget(p1editDriverGroup);

    commonplaceness_10 = flatGroup("commonplaceness_10", "Details", p);
    auto* details = new QVBoxLayout(commonplaceness_10);
    p1infoStatic = named<QLabel>("p1infoStatic", QStringLiteral("N/A"), commonplaceness_10);
    p1infoStatic->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    p1infoStatic->setWordWrap(true);
    p1infoStatic->setTextInteractionFlags(Qt::TextSelectableByMouse);
    p1statusStatic = named<QLabel>("p1statusStatic", QStringLiteral("N/A"), commonplaceness_10);
    p1statusStatic->setFrameShape(QFrame::Box);
    p1statusStatic->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A label normally lets its parent show through; with this set, a background colour put in its
    // palette is painted.
    p1statusStatic->setAutoFillBackground(true);
    p1statusStatic->setMinimumHeight(28);
    // Shown for a source whose first row may hold names or a record (a delimited text).
    p1firstRowCheckBox = named<QCheckBox>("p1firstRowCheckBox", commonplaceness_10);
    p1firstRowCheckBox->setText(text("First row holds the column names"));
    // An explicitly hidden widget stays hidden when its page is shown, so it needs its own show()
    // or setVisible(true).
    p1firstRowCheckBox->hide();
    // Shown for a text source: the code page its text is read in when it is not UTF-8.
    p1codePageGroup = named<QWidget>("p1codePageGroup", commonplaceness_10);
    auto* codePage = new QHBoxLayout(p1codePageGroup);
    // Without its own margins the row lines up with the other widgets of the group.
    codePage->setContentsMargins(0, 0, 0, 0);
    codePage->addWidget(new QLabel(text("Text that is not UTF-8 is read as:"), p1codePageGroup));
    p1codePageCombo = named<QComboBox>("p1codePageCombo", p1codePageGroup);
    codePage->addWidget(p1codePageCombo, 1);
    // Hiding the container also hides the caption and the combo box, so the row is switched as
    // one.
    p1codePageGroup->hide();
    // Shown for a table: its first rows as the run will read them, so that a wrong code page or
    // separator is seen before the run.
    p1previewStatic = named<QLabel>("p1previewStatic", text("The first rows as they will be read:"), commonplaceness_10);
    p1previewTable = named<QTableWidget>("p1previewTable", commonplaceness_10);
    p1previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p1previewTable->setSelectionMode(QAbstractItemView::NoSelection);
    p1previewTable->verticalHeader()->hide();
    // The cap leaves the spare height to the details text; further rows are reached by scrolling.
    p1previewTable->setMaximumHeight(110);
    p1previewStatic->hide();
    p1previewTable->hide();
    // The order of these calls is the order on screen. Hidden widgets take no room in a box
    // layout, so the gaps close until they are shown.
    details->addWidget(p1infoStatic, 1);
    details->addWidget(p1firstRowCheckBox);
    details->addWidget(p1codePageGroup);
    details->addWidget(p1previewStatic);
    details->addWidget(p1previewTable);
    details->addWidget(p1statusStatic);
    layout->addWidget(commonplaceness_10, 1);
}

} // namespace Ui
