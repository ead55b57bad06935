// The widgets of the wizard's pages after the data source.

#include "import/digger_wizard_form.h"

#include "widgets/qex_scale_combo.h"
#include "import/form_helpers.h"
#include "widgets/qex_table_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Ui {

using namespace form;

namespace {

// Makes a translated label in bold. The font is copied, changed and set again because font() gives
// only read access; family and size stay as they were.
QLabel* boldLabel(const char* name, const char* title, QWidget* parent)
{
    auto* label = named<QLabel>(name, text(title), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Makes a wrapped label whose text may carry markup. The format is set outright, so Qt does not
// have to detect from the text whether tags such as <b> are to be rendered.
QLabel* explanation(const char* name, const char* html, QWidget* parent)
{
    auto* label = named<QLabel>(name, text(html), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Stacks the list of coordinate systems, two alternative groups for the source columns (a pair of
// coordinates, or a postcode with a country) and a sample line. Both groups are left visible and
// the combo boxes empty; filling them and choosing between them is left to the caller.
void DiggerWizardDlg::setupPage2()
{
    QWidget* p = page[2];
    auto* layout = new QVBoxLayout(p);

    p2coordinateSystem = flatGroup("p2coordinateSystem", "Coordinate system", p);
    auto* systems = new QVBoxLayout(p2coordinateSystem);
    p2coordinateTable = named<QExTableWidget>("p2coordinateTable", p2coordinateSystem);
    // The list shows no column titles, only rows to pick from.
    p2coordinateTable->horizontalHeader()->hide();
    p2coordinateTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Selecting by rows and one at a time means that at most one coordinate system is marked.
    p2coordinateTable->setSelectionMode(QAbstractItemView::SingleSelection);
    systems->addWidget(p2coordinateTable);
    // The list takes the spare height; the groups below it keep their natural size.
    layout->addWidget(p2coordinateSystem, 1);

    p2locationColumns = flatGroup("p2locationColumns", "Source data columns", p);
    auto* location = new QGridLayout(p2locationColumns);
    // Both captions start out without text, because what the two columns mean is not fixed here.
    p2coordMeaning1Static = named<QLabel>("p2coordMeaning1Static", p2locationColumns);
    p2coordMeaning1Static->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p2coordColumn1Combo = named<QComboBox>("p2coordColumn1Combo", p2locationColumns);
    p2coordMeaning2Static = named<QLabel>("p2coordMeaning2Static", p2locationColumns);
    p2coordMeaning2Static->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p2coordColumn2Combo = named<QComboBox>("p2coordColumn2Combo", p2locationColumns);
    location->addWidget(p2coordMeaning1Static, 0, 0);
    location->addWidget(p2coordColumn1Combo, 0, 1);
    location->addWidget(p2coordMeaning2Static, 1, 0);
    location->addWidget(p2coordColumn2Combo, 1, 1);
    // Column 1 holds the combo boxes and takes the spare width, so the captions in column 0 stay
    // as narrow as their text.
    location->setColumnStretch(1, 1);
    layout->addWidget(p2locationColumns);

    p2postcodeColumns = flatGroup("p2postcodeColumns", "Source data definition", p);
    auto* postcode = new QGridLayout(p2postcodeColumns);
    commonplaceness_21 = named<QLabel>("commonplaceness_21", text("postcode column"), p2postcodeColumns);
    p2postcodeColumnCombo = named<QComboBox>("p2postcodeColumnCombo", p2postcodeColumns);
    commonplaceness_22 = named<QLabel>("commonplaceness_22", text("country to import postcodes"), p2postcodeColumns);
    p2countryCombo = named<QComboBox>("p2countryCombo", p2postcodeColumns);
    postcode->addWidget(commonplaceness_21, 0, 0);
    postcode->addWidget(p2postcodeColumnCombo, 0, 1);
    postcode->addWidget(commonplaceness_22, 1, 0);
    postcode->addWidget(p2countryCombo, 1, 1);
    postcode->setColumnStretch(1, 1);
    layout->addWidget(p2postcodeColumns);

    // Starts empty. Word wrap lets a long sample grow downwards instead of forcing the dialog
    // wider.
    p2coordinateSample = named<QLabel>("p2coordinateSample", p);
    p2coordinateSample->setWordWrap(true);
    layout->addWidget(p2coordinateSample);
}

// Offers three ways to assign icons, with one group for several icons, one for a single icon, and
// a scale range below them. The radio buttons exclude each other through their common parent.
// Checking one switches nothing here: both groups start visible, and no signal is connected.
void DiggerWizardDlg::setupPage3()
{
    QWidget* p = page[3];
    auto* layout = new QVBoxLayout(p);

    commonplaceness_30 = flatGroup("commonplaceness_30", "Icon assignment", p);
    // The bold font is meant for the group's title, but a widget's font also passes to its
    // children. The loop below therefore sets them back to normal weight.
    QFont bold = commonplaceness_30->font();
    bold.setBold(true);
    commonplaceness_30->setFont(bold);
    auto* assignment = new QGridLayout(commonplaceness_30);
    p3iconSingleRadio = named<QRadioButton>("p3iconSingleRadio", text("single icon for all records"), commonplaceness_30);
    p3iconSingleRadio->setChecked(true);
    p3iconMultiFixRadio =
        named<QRadioButton>("p3iconMultiFixRadio", text("multiple icons determined by read style"), commonplaceness_30);
    p3iconMultiColRadio =
        named<QRadioButton>("p3iconMultiColRadio", text("multiple icons determined by data of column"), commonplaceness_30);
    p3styleColumnCombo = named<QComboBox>("p3styleColumnCombo", commonplaceness_30);
    // The casts give the braced list one element type, which the range loop needs to deduce it.
    // The loop has to come after the creation of all four children; a child added to this group
    // later would show in bold unless it is listed here too.
    for (QWidget* child : {static_cast<QWidget*>(p3iconSingleRadio), static_cast<QWidget*>(p3iconMultiFixRadio),
                           static_cast<QWidget*>(p3iconMultiColRadio), static_cast<QWidget*>(p3styleColumnCombo)}) {
        QFont normal = child->font();
        // A weight set explicitly on the child wins over the inherited one, so it also holds if
        // the group's font is set again.
        normal.setBold(false);
        child->setFont(normal);
    }
    // The last two numbers are the row and column span: the first two radio buttons cover both
    // columns, while the third leaves column 1 of its row to the combo box with the style column.
    assignment->addWidget(p3iconSingleRadio, 0, 0, 1, 2);
    assignment->addWidget(p3iconMultiFixRadio, 1, 0, 1, 2);
    assignment->addWidget(p3iconMultiColRadio, 2, 0);
    assignment->addWidget(p3styleColumnCombo, 2, 1);
    assignment->setColumnStretch(1, 1);
    layout->addWidget(commonplaceness_30);

    p3iconMultipleGroup = flatGroup("p3iconMultipleGroup", "", p);
    auto* multiple = new QVBoxLayout(p3iconMultipleGroup);
    p3iconTable = named<QExTableWidget>("p3iconTable", p3iconMultipleGroup);
    multiple->addWidget(p3iconTable, 1);
    // Has no parent yet; addLayout() below passes it to the group's layout.
    auto* tableButtons = new QHBoxLayout;
    p3addButton = named<QPushButton>("p3addButton", text("Add row"), p3iconMultipleGroup);
    p3delButton = named<QPushButton>("p3delButton", text("Delete row(s)"), p3iconMultipleGroup);
    p3infoLabel = named<QLabel>("p3infoLabel", text("warning: the set of distinct values may be incomplete"),
                                p3iconMultipleGroup);
    p3browseMultiButton = named<QPushButton>("p3browseMultiButton", text("Browse image"), p3iconMultipleGroup);
    p3infoLabel->setWordWrap(true);
    tableButtons->addWidget(p3addButton);
    tableButtons->addWidget(p3delButton);
    tableButtons->addStretch(1);
    tableButtons->addWidget(p3browseMultiButton);
    // The warning is placed between the table and the buttons, although it was created among the
    // buttons. Layout position follows these calls, not the order of creation.
    multiple->addWidget(p3infoLabel);
    multiple->addLayout(tableButtons);
    // While this group is visible, its stretch of 1 claims the spare height of the page.
    layout->addWidget(p3iconMultipleGroup, 1);

    p3iconSingleGroup = flatGroup("p3iconSingleGroup", "", p);
    auto* single = new QHBoxLayout(p3iconSingleGroup);
    p3previewLabel = named<QLabel>("p3previewLabel", p3iconSingleGroup);
    // The fixed size, in pixels, keeps the row from shifting when an icon is put in or removed.
    p3previewLabel->setFixedSize(50, 50);
    p3previewLabel->setFrameShape(QFrame::Box);
    p3previewLabel->setAlignment(Qt::AlignCenter);
    p3browseSingleButton = named<QPushButton>("p3browseSingleButton", text("Browse image"), p3iconSingleGroup);
    p3iconPathEdit = named<QLineEdit>("p3iconPathEdit", p3iconSingleGroup);
    // The path can be read and copied but not typed over.
    p3iconPathEdit->setReadOnly(true);
    single->addWidget(p3previewLabel);
    single->addWidget(p3browseSingleButton);
    single->addWidget(p3iconPathEdit, 1);
    layout->addWidget(p3iconSingleGroup);
    // A stretch of factor 0 yields to the group above that has factor 1. Once that group is
    // hidden, this spacer takes the free height, so the single-icon row stays at the top and the
    // scale row at the bottom.
    layout->addStretch(0);

    // The scale row has the page itself as parent, not one of the icon groups, so hiding either
    // group leaves it on screen.
    auto* zoom = new QHBoxLayout;
    commonplaceness_31 = named<QLabel>("commonplaceness_31", text("Icon visibility (min scale - max scale)"), p);
    p3minZoomEdit = named<QExScaleCombo>("p3minZoomEdit", p);
    commonplaceness_32 = named<QLabel>("commonplaceness_32", QStringLiteral("-"), p);
    p3maxZoomEdit = named<QExScaleCombo>("p3maxZoomEdit", p);
    zoom->addWidget(commonplaceness_31);
    zoom->addWidget(p3minZoomEdit, 1);
    zoom->addWidget(commonplaceness_32);
    zoom->addWidget(p3maxZoomEdit, 1);
    layout->addLayout(zoom);
}

// Asks for the kind of data and, in a table, for the use of each column. The texts above the table
// are the user's only guide to its tick columns, so they have to change along with the headings
// they name.
void DiggerWizardDlg::setupPage4()
{
    QWidget* p = page[4];
    auto* layout = new QVBoxLayout(p);

    commonplaceness_40 = flatGroup("commonplaceness_40", "Data source type", p);
    auto* kinds = new QHBoxLayout(commonplaceness_40);
    p4importRadio = named<QRadioButton>("p4importRadio", text("user data"), commonplaceness_40);
    // The two kinds exclude each other through their common group box; checking one here makes
    // sure that a kind is set from the start.
    p4importRadio->setChecked(true);
    p4cameraRadio = named<QRadioButton>("p4cameraRadio", text("speed cameras"), commonplaceness_40);
    kinds->addWidget(p4importRadio);
    kinds->addWidget(p4cameraRadio);
    kinds->addStretch(1);
    layout->addWidget(commonplaceness_40);

    commonplaceness_41 = flatGroup("commonplaceness_41", "Additional information visibility", p);
    auto* visibility = new QVBoxLayout(commonplaceness_41);
    p4nameLabel = explanation(
        "p4nameLabel",
        "A column ticked under <b>Map</b> shows beside the icon on the map and in the table as <b>Name</b>.",
        commonplaceness_41);
    // The adjacent string pieces form one literal before text() sees them, so the translation is
    // looked up by the whole sentence. Changing any piece changes that lookup key.
    p4noteLabel = explanation("p4noteLabel",
                              "Columns ticked under <b>Table</b> are poured together into the table column "
                              "<b>Note</b>, which the information bubble also reports.",
                              commonplaceness_41);
    p4spazLabel = explanation("p4spazLabel",
                              "Tick the columns with the speed in km/h and the azimuth in degrees under "
                              "<b>Speed+Azimuth</b>, in this order: the order of the rows matters.",
                              commonplaceness_41);
    p4visibilityTable = named<QExTableWidget>("p4visibilityTable", commonplaceness_41);
    visibility->addWidget(p4nameLabel);
    visibility->addWidget(p4noteLabel);
    visibility->addWidget(p4spazLabel);
    // The explanations keep the height of their wrapped text and the table gets the rest.
    visibility->addWidget(p4visibilityTable, 1);
    layout->addWidget(commonplaceness_41, 1);
}

// Lays out a heading above a text field that fills the page. The field starts empty, and the
// summary is written into it from outside.
void DiggerWizardDlg::setupPage5()
{
    QWidget* p = page[5];
    auto* layout = new QVBoxLayout(p);
    commonplaceness_50 = boldLabel("commonplaceness_50", "Import summary", p);
    p5summaryTextEdit = named<QTextEdit>("p5summaryTextEdit", p);
    // Read-only blocks typing, but the summary can still be selected and copied.
    p5summaryTextEdit->setReadOnly(true);
    // The distance is in pixels and well below Qt's default of 80, so text indented with tabs
    // stays compact.
    p5summaryTextEdit->setTabStopDistance(20);
    layout->addWidget(commonplaceness_50);
    layout->addWidget(p5summaryTextEdit, 1);
}

// Places the start button, the progress bar, the report and the compression option from top to
// bottom. The button is not connected here, so pressing it does nothing until the caller attaches
// the run.
void DiggerWizardDlg::setupPage6()
{
    QWidget* p = page[6];
    auto* layout = new QVBoxLayout(p);
    commonplaceness_60 = boldLabel("commonplaceness_60", "Run import", p);
    p6runImportButton = named<QPushButton>("p6runImportButton", text("Save configuration and run import"), p);
    // Makes this the dialog's default button. Qt finds the dialog by walking up the parents, which
    // works because setupUi() put the page into the stack beforehand.
    p6runImportButton->setDefault(true);
    p6importProgressBar = named<QProgressBar>("p6importProgressBar", p);
    p6importProgressBar->setOrientation(Qt::Horizontal);
    // A new progress bar holds -1, one below its minimum, which counts as having no progress yet.
    // Setting 0 makes it begin at a real 0 %.
    p6importProgressBar->setValue(0);
    p6reportTextEdit = named<QTextEdit>("p6reportTextEdit", p);
    p6reportTextEdit->setReadOnly(true);
    p6packCheckBox = named<QCheckBox>("p6packCheckBox", text("Compress imported data"), p);
    // Compression is on unless the user clears the box.
    p6packCheckBox->setChecked(true);
    // The stretch after the button keeps it at its own width on the left; placed directly in the
    // vertical layout it would span the page.
    auto* run = new QHBoxLayout;
    run->addWidget(p6runImportButton);
    run->addStretch(1);
    layout->addWidget(commonplaceness_60);
    layout->addLayout(run);
    layout->addWidget(p6importProgressBar);
    layout->addWidget(p6reportTextEdit, 1);
    layout->addWidget(p6packCheckBox);
}

} // namespace Ui
