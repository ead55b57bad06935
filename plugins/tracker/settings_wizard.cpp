/*
 * Runs a modal dialog that walks the user through choosing a connection, entering vehicles and
 * storing the connection settings. The pages lie in one stack and onNext() picks the following
 * page from the current one; the GPRS or GSM DATA choice made on the second page decides whether
 * the modem page appears, which identifier a vehicle gets and what finish() writes. Each vehicle
 * is created as its properties page is left, and the user may loop back for another. Connection
 * settings are written only in finish(), while cancelling goes through onReject().
 */
#include "plugins/tracker/settings_wizard.h"

#include "plugins/tracker/dock_pictures.h"
#include "plugins/tracker/tracker_settings_values.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/colour.h"
#include "common/filedriver/file_path.h"
#include "device/modem_device.h"
#include "vehicles/vehicle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>


namespace tracker {

namespace {

// One answerer serves every instance of the wizard. While it is null, browseForColor() opens the
// real QColorDialog.
SettingsWizard::ColourAnswerer g_colourAnswerer = nullptr;

// In pixels. Of the dialog's fixed width of 503 this leaves 339 for the text column, and 307 once
// its side margins of 14 and 18 are taken off.
constexpr int kBannerWidth = 164;

// The form's own captions are translated in the context the form was made in.
QString formText(const char* text)
{
    // tr() in this class looks under "tracker::SettingsWizard", the name with its namespace. The
    // two contexts are separate, so swapping one call for the other makes the lookup miss the
    // translation filed under the first.
    return QCoreApplication::translate("SettingsWizard", text);
}

QLabel* wrappedLabel(const QString& text)
{
    // The label has no parent yet; the layout it is added to hands it to the page, which then
    // deletes it.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The step is added to the default font size in points: with a 9 point font, step 3 on a banner
// page gives 12 and step 1 on an interior page gives 10.
QLabel* titleLabel(const QString& text, int pointSizeStep)
{
    QLabel* label = wrappedLabel(text);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + pointSizeStep);
    label->setFont(font);
    return label;
}

// The band on the left of the first and the last page: the program's picture, or the tracking
// unit on a band of blue, always as tall as the page.
class Banner : public QWidget {
public:
    // The picture is loaded once here, not on each paint. Only the width is fixed, so the page's
    // layout is free to stretch the band to its full height.
    Banner() : m_picture(QStringLiteral(":/pics/wiz_lbanner.png")) { setFixedWidth(kBannerWidth); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A pixmap is null when its resource cannot be loaded; then the band is drawn by hand
        // below. A loaded picture is stretched to the whole widget without keeping its
        // proportions.
        if (!m_picture.isNull()) {
            painter.drawPixmap(rect(), m_picture);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(0, 0, 0, height());
        band.setColorAt(0, QColor(0x1d, 0x4e, 0x8f));
        band.setColorAt(1, QColor(0x6f, 0xa8, 0xe8));
        painter.fillRect(rect(), band);
        const int unit = width() * 2 / 3;
        // A white disc with a margin of 6 around the unit's picture. With a width of 164 the unit
        // is 109 (integer division), so the disc starts at 27.5 - 6 = 21.5 and is 121 wide, which
        // leaves 21.5 on the right as well.
        const QRectF disc((width() - unit) / 2.0 - 6, height() / 3.0 - 6, unit + 12, unit + 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc);
        painter.drawPixmap(QPointF(disc.x() + 6, disc.y() + 6), trackingUnitPicture(unit));
    }

private:
    QPixmap m_picture;
};

// The picture in the header of the interior pages, with the drawn tracking unit in its place when
// the resource does not load.
QPixmap iconPicture()
{
    const QPixmap found(QStringLiteral(":/pics/wiz_ico.png"));
    return found.isNull() ? trackingUnitPicture(48) : found;
}

QIcon buttonIcon(const QString& resource, QIcon fallback)
{
    const QPixmap found(resource);
    return found.isNull() ? fallback : QIcon(found);
}

// A small palette of four colours, for the button that chooses the track colour.
QIcon paletteIcon()
{
    // Four tiles of 7 by 7 start at 1 or 8 in each direction: i = 3 gives column 1 and row 1, so
    // its tile covers pixels 8 to 14. The grey frame also runs from 1 to 14, because drawRect()
    // draws an outline one pixel larger than the size it is given.
    QPixmap drawn(16, 16);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    const QColor colours[] = {Qt::red, QColor(0x1f, 0xa0, 0x3c), QColor(0x2a, 0x6f, 0xc9), QColor(0xf0, 0xc0, 0x1a)};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(1 + (i % 2) * 7, 1 + (i / 2) * 7, 7, 7), colours[i]);
    painter.setPen(Qt::darkGray);
    painter.drawRect(QRect(1, 1, 13, 13));
    return QIcon(drawn);
}

// QSpinBox starts with a range of 0 to 99 and clips any value outside its range, so the range has
// to be set before stored settings are loaded into the box.
QSpinBox* spinBox(int minimum, int maximum)
{
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    return box;
}

} // namespace

// The order matters: the form comes first because everything after it uses its widgets, and the
// stored settings are loaded before the first page is shown.
SettingsWizard::SettingsWizard(TrackerSubsystem* subsystem, QWidget* parent) : QDialog(parent), m_pSubsystem(subsystem)
{
    buildForm();

    connect(m_next, SIGNAL(clicked()), this, SLOT(onNext()));
    connect(m_back, SIGNAL(clicked()), this, SLOT(onBack()));
    connect(m_cancel, SIGNAL(clicked()), this, SLOT(onCancel()));
    // Connected to the signal and not to the button, so that Escape and the window's close button
    // lead to the same question as "Cancel".
    connect(this, SIGNAL(rejected()), this, SLOT(onReject()));
    // clicked() comes from the user's action only; a setChecked() in code does not run this slot.
    connect(m_disconnectAutomatically, SIGNAL(clicked()), this, SLOT(updateDisconnectWidgets()));
    connect(m_browse, SIGNAL(clicked()), this, SLOT(browseForIcon()));
    connect(m_setColor, SIGNAL(clicked()), this, SLOT(browseForColor()));

    // The modems are the serial ports a modem can be attached to. One the settings already name
    // is listed too when the system does not enumerate it (a pseudo-terminal), and chosen, so
    // that finishing over the modem path keeps it; otherwise the first is.
    const beacon::ROperator settings(m_pSubsystem->sfsDoc(), nullptr);
    {
        const device::ModemDevice modems;
        // The result is the row of the stored modem, or negative when there is none to choose. An
        // empty list gets index -1, which leaves nothing selected.
        const int stored =
            listPorts(m_modemsCombo, modems.modems(), settingText(settings, L"modem", std::wstring()));
        m_modemsCombo->setCurrentIndex(stored >= 0 ? stored : (m_modemsCombo->count() > 0 ? 0 : -1));
    }
    modemWidgets().load(settings);

    // In a mask "9" is a digit that must be given and "0" one that may be left out. The serial
    // number therefore has a fixed form, while the phone number is up to 20 digits of any count.
    // The hyphens belong to the text even while the field is empty, so isEmpty() cannot test the
    // serial number; vehicleIdComplete() does.
    m_vehicleId->setInputMask(QStringLiteral("99-999-99999-9999"));
    m_phoneNumber->setInputMask(QStringLiteral("00000000000000000000"));
    paintTrackColour();
    showPage(m_pageWelcome, false);

    // The folder where the icon dialog opens. Qt separates paths with "/", so backslashes are
    // turned round.
    m_iconFolder = QString::fromStdWString(
                       filedriver::FilePath(m_pSubsystem->atlasComposer().item(L"images") + L"tracking")
                           .completeDirectoryName())
                       .replace(QLatin1Char('\\'), QLatin1Char('/'));
}

SettingsWizard::~SettingsWizard() = default;

// Puts a function in place of the colour dialog: it receives the current colour and returns the
// chosen one, and an invalid colour counts as a cancel. Passing null brings the dialog back.
void SettingsWizard::setColourAnswerer(ColourAnswerer answerer)
{
    g_colourAnswerer = answerer;
}

// Creates each page with its fields, then the stack and the buttons. It only builds: signals,
// input masks and stored values are added by the constructor afterwards.
void SettingsWizard::buildForm()
{
    setObjectName(QStringLiteral("SettingsWizard"));
    setWindowTitle(formText("Vehicle tracking setup wizard"));
    setFixedSize(503, 365);
    setModal(true);

    // Welcome
    m_pageWelcome = bannerPage(
        formText("Welcome to the Vehicle Tracking connections wizard."),
        wrappedLabel(formText("This simple tool will guide you through the process of settings up a vehicle and "
                              "software connection settings.")));
    m_pageWelcome->setObjectName(QStringLiteral("m_pageWelcome"));

    // Type of connection
    auto* start = new QWidget;
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(wrappedLabel(formText("How do you want to communicate with your vehicle?")));
    m_gprs = new QRadioButton(formText("GPRS"));
    m_gsm = new QRadioButton(formText("GSM DATA"));
    // This pair of buttons is the wizard's record of the chosen path. Later steps read it again
    // instead of keeping a copy, so it must not change once the start page is left for good.
    m_gprs->setChecked(true);
    startLayout->addWidget(m_gprs);
    startLayout->addWidget(m_gsm);
    startLayout->addSpacing(8);
    startLayout->addWidget(wrappedLabel(formText("Select GPRS for Broadband/Internet or GSM DATA for dial-up communication.")));
    startLayout->addWidget(wrappedLabel(
        formText("Note: If you select GSM DATA you must have a dial modem installed in your computer.")));
    startLayout->addStretch();
    m_pageStart = interiorPage(formText("Type of connection"), QString(), start);
    m_pageStart->setObjectName(QStringLiteral("m_pageStart"));

    // Modem
    auto* modem = new QWidget;
    auto* modemLayout = new QGridLayout(modem);
    m_modemsCombo = new QComboBox;
    m_modemsCombo->setEditable(true);
    m_modemsCombo->setMinimumWidth(200);
    m_pulseDialingRadioButton = new QRadioButton(formText("pulse dialing"));
    m_toneDialing = new QRadioButton(formText("tone dialing"));
    // Ties the two dialing buttons together explicitly, so choosing one releases the other
    // whatever else shares their parent.
    auto* dialing = new QButtonGroup(this);
    dialing->addButton(m_pulseDialingRadioButton);
    dialing->addButton(m_toneDialing);
    m_automaticRedialAttemptsSpinBox = spinBox(0, 255);
    m_disconnectAutomatically = new QCheckBox(formText("Disconnect automatically after"));
    m_disconnectAutomaticallySpinBox = spinBox(-1, 65535);
    auto* modemsLabel = new QLabel(formText("Available modems"));
    modemsLabel->setBuddy(m_modemsCombo);
    auto* redialLabel = new QLabel(formText("Automatic redial attempts"));
    redialLabel->setBuddy(m_automaticRedialAttemptsSpinBox);
    auto* dialingRow = new QHBoxLayout;
    dialingRow->addWidget(m_pulseDialingRadioButton);
    dialingRow->addWidget(m_toneDialing);
    dialingRow->addStretch();
    auto* secondsRow = new QHBoxLayout;
    secondsRow->addWidget(m_disconnectAutomaticallySpinBox);
    secondsRow->addWidget(new QLabel(formText("seconds")));
    secondsRow->addStretch();
    modemLayout->addWidget(modemsLabel, 0, 0);
    modemLayout->addWidget(m_modemsCombo, 0, 1);
    modemLayout->addLayout(dialingRow, 1, 1);
    modemLayout->addWidget(redialLabel, 2, 0);
    modemLayout->addWidget(m_automaticRedialAttemptsSpinBox, 2, 1, Qt::AlignLeft);
    modemLayout->addWidget(m_disconnectAutomatically, 3, 0);
    modemLayout->addLayout(secondsRow, 3, 1);
    modemLayout->setRowStretch(4, 1);
    modemLayout->setColumnStretch(1, 1);
    m_pageModem = interiorPage(formText("Setup your GSM modem"), formText("Modem settings"), modem);
    m_pageModem->setObjectName(QStringLiteral("m_pageModem"));

    // New vehicle
    auto* newCar = new QWidget;
    auto* newCarLayout = new QVBoxLayout(newCar);
    m_vehicleId = new QLineEdit;
    // The captions of both fields are kept as members because onNext() shows or hides each
    // together with its field.
    m_vehicleIdTxt = new QLabel(formText("Serial number (as printed on the tracking unit)"));
    m_vehicleIdTxt->setBuddy(m_vehicleId);
    m_phoneNumber = new QLineEdit;
    m_phoneNumberTxt = new QLabel(formText("Phone number (GSM Data Number)"));
    m_phoneNumberTxt->setBuddy(m_phoneNumber);
    for (QLineEdit* field : {m_vehicleId, m_phoneNumber})
        field->setMaximumWidth(220);
    newCarLayout->addWidget(m_vehicleIdTxt);
    newCarLayout->addWidget(m_vehicleId);
    newCarLayout->addWidget(m_phoneNumberTxt);
    newCarLayout->addWidget(m_phoneNumber);
    newCarLayout->addStretch();
    m_pageNewCar = interiorPage(formText("Create a new vehicle"), QString(), newCar);
    m_pageNewCar->setObjectName(QStringLiteral("m_pageNewCar"));

    // Vehicle properties
    auto* props = new QWidget;
    auto* propsLayout = new QFormLayout(props);
    propsLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Labels stand level with their fields, also beside the rows of several widgets.
    propsLayout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_carName = new QLineEdit;
    m_driverName = new QLineEdit;
    m_crn = new QLineEdit;
    m_trackColorTxt = new QLabel;
    m_trackColorTxt->setFixedSize(60, 20);
    m_trackColorTxt->setFrameShape(QFrame::Box);
    m_trackColorTxt->setAutoFillBackground(true);
    // Painted in its own colour, not in the page's white.
    m_trackColorTxt->setBackgroundRole(QPalette::Window);
    m_setColor = new QToolButton;
    m_setColor->setIcon(buttonIcon(QStringLiteral(":/pics/buttoncolor.png"), paletteIcon()));
    m_setColor->setToolTip(formText("Track color"));
    m_iconPath = new QLineEdit;
    // Only browseForIcon() fills this field, so a path in it named an existing file when it was
    // chosen. It may stay empty.
    m_iconPath->setReadOnly(true);
    m_browse = new QToolButton;
    m_browse->setIcon(buttonIcon(QStringLiteral(":/pics/buttonfileopen.png"),
                                 style()->standardIcon(QStyle::SP_DirOpenIcon)));
    m_browse->setToolTip(formText("Icon"));
    m_iconPreview = new QLabel;
    m_iconPreview->setFixedSize(32, 32);
    m_iconPreview->setAlignment(Qt::AlignCenter);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(m_trackColorTxt);
    colourRow->addWidget(m_setColor);
    colourRow->addStretch();
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(m_iconPath, 1);
    iconRow->addWidget(m_browse);
    iconRow->addWidget(m_iconPreview);
    propsLayout->addRow(formText("Vehicle name"), m_carName);
    propsLayout->addRow(formText("Driver name"), m_driverName);
    propsLayout->addRow(formText("Registration number"), m_crn);
    propsLayout->addRow(formText("Track color"), colourRow);
    propsLayout->addRow(formText("Icon"), iconRow);
    m_pageCarProps = interiorPage(formText("New vehicle properties"), QString(), props);
    m_pageCarProps->setObjectName(QStringLiteral("m_pageCarProps"));

    // What next
    auto* whatNext = new QWidget;
    auto* whatNextLayout = new QVBoxLayout(whatNext);
    whatNextLayout->setContentsMargins(0, 0, 0, 0);
    m_exitWizard = new QRadioButton(formText("Exit wizard"));
    m_anotherCar = new QRadioButton(formText("Add another vehicle"));
    m_anotherCar->setChecked(true);
    whatNextLayout->addWidget(m_exitWizard);
    whatNextLayout->addWidget(m_anotherCar);
    m_pageWhatNext = bannerPage(formText("What do you want to do next?"), whatNext);
    m_pageWhatNext->setObjectName(QStringLiteral("m_pageWhatNext"));

    // Adding a page to the stack also passes its ownership. Pages are later selected by pointer,
    // so their order here does not set the order of the wizard's steps.
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("m_stack"));
    for (QWidget* page : {m_pageWelcome, m_pageStart, m_pageModem, m_pageNewCar, m_pageCarProps, m_pageWhatNext})
        m_stack->addWidget(page);

    m_back = new QPushButton(formText("<< Back"));
    m_next = new QPushButton(formText("Next >>"));
    m_cancel = new QPushButton(formText("Cancel"));
    m_next->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(11, 8, 11, 11);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(8);
    buttons->addWidget(m_cancel);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Installing the layout on the dialog makes the stack and the buttons its children. This has
    // to come before the tab order is set, since setTabOrder() works only between widgets of one
    // window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // The fields of a page first, then the buttons.
    setTabOrder(m_carName, m_driverName);
    setTabOrder(m_driverName, m_crn);
    setTabOrder(m_crn, m_setColor);
    setTabOrder(m_setColor, m_iconPath);
    setTabOrder(m_iconPath, m_browse);
    setTabOrder(m_browse, m_back);
    setTabOrder(m_back, m_next);
    setTabOrder(m_next, m_cancel);
}

// Builds the first and the last page: the banner on the left, the title and the body beside it.
// The page takes ownership of the body.
QWidget* SettingsWizard::bannerPage(const QString& title, QWidget* body)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Banner);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(14, 18, 18, 12);
    text->setSpacing(14);
    text->addWidget(titleLabel(title, 3));
    text->addWidget(body);
    text->addStretch();
    layout->addLayout(text, 1);
    return page;
}

// Builds a page with a header (title, optional subtitle, icon), a line and the body below, which
// the page then owns. An empty subtitle leaves no gap, as no label is made for it.
QWidget* SettingsWizard::interiorPage(const QString& title, const QString& subtitle, QWidget* body)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 10, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(titleLabel(title, 1));
    if (!subtitle.isEmpty()) {
        QLabel* second = wrappedLabel(subtitle);
        second->setIndent(12);
        titles->addWidget(second);
    }
    titles->addStretch();
    header->addLayout(titles, 1);
    auto* icon = new QLabel;
    icon->setPixmap(iconPicture());
    header->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(header);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    // These margins lie outside those of the body's own layout, so the two add up.
    body->setContentsMargins(28, 10, 28, 0);
    layout->addWidget(body, 1);
    return page;
}

// The caller says whether "<< Back" is available, as that depends on the step and not only on the
// page. For the new vehicle page the right field must already be visible, because the focus goes
// to the one matching the connection type.
void SettingsWizard::showPage(QWidget* page, bool backEnabled)
{
    // Disabling a button that has the focus makes Qt move the focus elsewhere; the setFocus()
    // calls below then put it where the page wants it.
    m_back->setEnabled(backEnabled);
    m_stack->setCurrentWidget(page);
    // The first field of the page takes the keyboard; Enter presses "Next >>".
    if (page == m_pageNewCar)
        (m_gprs->isChecked() ? m_vehicleId : m_phoneNumber)->setFocus();
    else if (page == m_pageCarProps)
        m_carName->setFocus();
    else
        m_next->setFocus();
}

// Bundles this form's modem fields for the load, store and enabling code of ModemWidgets. The
// values are matched by position, tone before pulse, and both are radio buttons, so the compiler
// would not notice them swapped.
ModemWidgets SettingsWizard::modemWidgets() const
{
    return {m_toneDialing, m_pulseDialingRadioButton, m_automaticRedialAttemptsSpinBox, m_disconnectAutomatically,
            m_disconnectAutomaticallySpinBox};
}

void SettingsWizard::updateDisconnectWidgets()
{
    modemWidgets().updateEnabled();
}

// The swatch shows the Window colour of its palette, the role buildForm() gave it as background.
// Call this after each change of m_trackColour, or the swatch keeps the old colour.
void SettingsWizard::paintTrackColour()
{
    QPalette palette = m_trackColorTxt->palette();
    palette.setColor(QPalette::Window, m_trackColour);
    m_trackColorTxt->setPalette(palette);
}

void SettingsWizard::browseForColor()
{
    // The dialog opens on the colour the swatch shows.
    const QColor initial = m_trackColour;
    const QColor chosen = g_colourAnswerer ? g_colourAnswerer(initial) : QColorDialog::getColor(initial, this);
    // A cancelled dialog keeps the colour the vehicle had.
    if (chosen.isValid())
        m_trackColour = chosen;
    paintTrackColour();
}

void SettingsWizard::browseForIcon()
{
    const QString chosen = bss::AnApplication::openFileName(this, tr("Open File"), m_iconFolder,
                                                            tr("Image files") + QStringLiteral(" (*.png *.ico)"));
    // A cancelled dialog returns an empty name; then the earlier icon and its preview stay.
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    m_iconPath->setText(chosen);
    // The picture is fitted into 32 by 32 with its proportions kept: one of 64 by 32 is shown as
    // 32 by 16.
    m_iconPreview->setPixmap(QPixmap(chosen).scaled(m_iconPreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void SettingsWizard::warn(const QString& text)
{
    bss::AnApplication::messageWarning(tr("Tracking"), text, QMessageBox::Ok);
}

bool SettingsWizard::vehicleIdComplete() const
{
    // A full number has 2 + 3 + 5 + 4 = 14 digits and the mask's 3 hyphens, 17 characters in all.
    // Places not filled in are blanks and do not count: "12-345-67890-12" comes to 15 and is
    // refused.
    return m_vehicleId->text().remove(QLatin1Char(' ')).size() == 17;
}

// Takes the first free number: with "Vehicle 1" and "Vehicle 2" present it proposes "Vehicle 3".
// It runs each time the new vehicle page is left, so a name typed before going back is replaced.
void SettingsWizard::proposeVehicleName()
{
    VehiclesManagerQt* manager = m_pSubsystem->vehiclesManager();
    for (int n = 1;; ++n) {
        const QString name = tr("Vehicle") + QLatin1Char(' ') + QString::number(n);
        if (!manager || !manager->vehicleExists(name.toStdWString())) {
            m_carName->setText(name);
            return;
        }
    }
}

// The tests stop at the first refusal, so the user sees one warning at a time. After it the whole
// name is selected, ready to be typed over.
bool SettingsWizard::vehicleNameAccepted()
{
    const QString name = m_carName->text();
    QString refusal;
    if (name.isEmpty())
        refusal = tr("Vehicle name must be filled in.");
    // Paths in the vehicles file are split at '/': such a name would read back as groups.
    else if (name.contains(QLatin1Char('/')))
        refusal = tr("A name may not contain \"/\".");
    else if (m_pSubsystem->vehiclesManager()->vehicleExists(name.toStdWString()))
        refusal = tr("Enter unique vehicle name.");
    if (refusal.isEmpty())
        return true;
    warn(refusal);
    m_carName->setFocus();
    m_carName->selectAll();
    return false;
}

// Turns the fields into a vehicle. It relies on onNext() having checked the identifier and the
// name beforehand and does not test them again.
void SettingsWizard::addVehicle()
{
    vehicles::Vehicle* vehicle =
        m_pSubsystem->vehiclesManager()->vehicleAdd(m_carName->text().toStdWString(), std::wstring(), nullptr);
    if (!vehicle)
        return;
    if (thd::ATrackingHardware* hardware = m_pSubsystem->trackingHardware(L"VTU"))
        vehicle->setHardware(hardware);
    vehicle->setIconPath(m_iconPath->text().toStdWString());
    // QColor returns each component as an int from 0 to 255, so the casts lose nothing.
    vehicle->setColor(velm::Colour(static_cast<unsigned char>(m_trackColour.red()),
                                   static_cast<unsigned char>(m_trackColour.green()),
                                   static_cast<unsigned char>(m_trackColour.blue())));
    vehicle->propertySetValue(L"__CRN", m_crn->text().toStdWString());
    vehicle->propertySetValue(L"__DRIVER", m_driverName->text().toStdWString());
    // Only the identifier of the chosen connection is stored. The serial number keeps the hyphens
    // of its mask, as in "12-345-67890-1234".
    if (m_gprs->isChecked())
        vehicle->propertySetValue(L"__UNIT_ID", m_vehicleId->text().toStdWString());
    else
        vehicle->propertySetValue(L"__PHONE_NUMBER", m_phoneNumber->text().toStdWString());
    // Comes last, so that the refreshed list finds the vehicle with its properties set.
    m_pSubsystem->vehiclesDlgRefresh();
}

// The next vehicle starts as the first did: nothing of the vehicle just made is carried over.
void SettingsWizard::clearVehicleFields()
{
    // The hyphens of the mask remain after clear(), yet vehicleIdComplete() refuses the field
    // until it is filled again. The vehicle name is not cleared here, because proposeVehicleName()
    // overwrites it before its page is shown.
    m_vehicleId->clear();
    m_phoneNumber->clear();
    m_driverName->clear();
    m_crn->clear();
    m_iconPath->clear();
    m_iconPreview->clear();
    m_trackColour = Qt::red;
    paintTrackColour();
}

// Each branch checks the page being left before showing the next; a failed check warns and
// returns, so the user stays with the entries intact.
void SettingsWizard::onNext()
{
    QWidget* page = m_stack->currentWidget();
    if (page == m_pageWelcome) {
        showPage(m_pageStart, false);
    } else if (page == m_pageStart) {
        const bool gprs = m_gprs->isChecked();
        if (!gprs && m_modemsCombo->count() == 0) {
            warn(tr("There is no modem installed on your system. Please install one before continuing this wizard."));
            return;
        }
        // Set once for the whole run: "Add another vehicle" returns to the new vehicle page, not
        // to this one, and finds the right field already showing. Coming back here from the modem
        // page and choosing again sets it anew.
        m_vehicleIdTxt->setVisible(gprs);
        m_vehicleId->setVisible(gprs);
        m_phoneNumberTxt->setVisible(!gprs);
        m_phoneNumber->setVisible(!gprs);
        if (gprs)
            showPage(m_pageNewCar, false);
        else
            showPage(m_pageModem, true);
    } else if (page == m_pageModem) {
        showPage(m_pageNewCar, false);
    } else if (page == m_pageNewCar) {
        if (m_gprs->isChecked() && !vehicleIdComplete()) {
            warn(tr("Vehicle id must be filled in properly."));
            return;
        }
        if (m_gsm->isChecked() && m_phoneNumber->text().isEmpty()) {
            warn(tr("Phone number must be filled in."));
            return;
        }
        proposeVehicleName();
        showPage(m_pageCarProps, true);
    } else if (page == m_pageCarProps) {
        if (!vehicleNameAccepted())
            return;
        // The vehicle exists from here on, which is why the next page is shown without "<< Back".
        addVehicle();
        showPage(m_pageWhatNext, false);
    } else if (page == m_pageWhatNext) {
        if (m_anotherCar->isChecked()) {
            clearVehicleFields();
            showPage(m_pageNewCar, false);
        }
        else
            finish();
    }
}

// Only the modem page and the properties page are shown with "<< Back" enabled, so these two cases
// are enough. A page that is to allow going back needs a branch here as well as the flag in
// showPage().
void SettingsWizard::onBack()
{
    QWidget* page = m_stack->currentWidget();
    if (page == m_pageModem)
        showPage(m_pageStart, false);
    else if (page == m_pageCarProps)
        showPage(m_pageNewCar, false);
}

void SettingsWizard::onCancel()
{
    // reject() closes the dialog and emits rejected(), which brings up the question in onReject().
    reject();
}

void SettingsWizard::onReject()
{
    const int answer = bss::AnApplication::messageQuestion(
        tr("Tracking"), tr("Do you want to run this wizard next time application starts?"), QMessageBox::Yes,
        QMessageBox::No);
    // "No" writes the same value that finish() writes; "Yes" leaves the setting as it was.
    // Vehicles already added are not taken back here.
    if (answer == QMessageBox::No) {
        beacon::RWBOperator settings(m_pSubsystem->sfsDoc(), nullptr);
        settings.write(settingPath(L"wizard").c_str(), 1L, std::nothrow);
    }
}

void SettingsWizard::finish()
{
    // Only what the path taken showed is written: a configured server or modem stays.
    beacon::RWBOperator settings(m_pSubsystem->sfsDoc(), nullptr);
    if (m_gsm->isChecked()) {
        // The box is editable, so the text is stored rather than the selected row; a typed port
        // name counts too.
        settings.write(settingPath(L"modem").c_str(), m_modemsCombo->currentText().toStdWString(), std::nothrow);
        modemWidgets().store(settings);
    } else if (settingText(settings, L"server_ip_name", std::wstring()).empty()) {
        settings.write(settingPath(L"server_ip_name").c_str(),
                       settingText(settings, L"default_server_ip_name", kDefaultServer), std::nothrow);
        settings.write(settingPath(L"server_port").c_str(),
                       settingText(settings, L"default_server_port", kDefaultServerPort), std::nothrow);
    }
    settings.write(settingPath(L"wizard").c_str(), 1L, std::nothrow);
    // The vehicles made are on the disk at once: a crash before the exit must not lose them.
    m_pSubsystem->saveVehicles();
    // accept() does not emit rejected(), so a finished wizard does not ask whether to run again.
    accept();
}

} // namespace tracker
