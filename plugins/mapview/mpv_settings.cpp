/*
 * Builds the map settings page, fills it from the content holder and hands the choices back on
 * request. The constructor lays out the form first, since everything after it works on those
 * widgets, then loads the current values and connects the signals. The scale bar carries the
 * calibration in two parts, its pixel width and m_shownDistance: the buttons normally change the
 * width alone and so the scale, while updateIndicator changes both in proportion and so keeps it.
 * applyChanges passes the choices to the holder and the settings document.
 */
#include "plugins/mapview/mpv_settings.h"

#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_sys.h"

#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/convertor/conversion_set.h"
#include "common/convertor/convertor_common.h"
#include "common/transcoder.h"
#include "common/unit_convertor.h"
#include "ptolemaios/album.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

QString translated(const char* text) { return QCoreApplication::translate("MpvSettingsDlg", text); }

// A group box holding a spin box with its explanation beside it.
QSpinBox* spinGroup(QWidget* page, QVBoxLayout* column, QGroupBox*& group, const char* title, const char* unit,
                    const char* explanation, int low, int high, int value)
{
    group = new QGroupBox(translated(title), page);
    auto* grid = new QGridLayout(group);
    auto* spin = new QSpinBox(group);
    // The range must come before the value: setValue clamps to the range in force, which is 0 to
    // 99 in a new spin box.
    spin->setRange(low, high);
    spin->setValue(value);
    grid->addWidget(spin, 0, 0);
    grid->addWidget(new QLabel(translated(unit), group), 0, 1);
    grid->addWidget(new QLabel(translated(explanation), group), 1, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    column->addWidget(group);
    return spin;
}

QComboBox* comboGroup(QWidget* page, QVBoxLayout* column, QGroupBox*& group, const char* title)
{
    group = new QGroupBox(translated(title), page);
    auto* layout = new QVBoxLayout(group);
    auto* combo = new QComboBox(group);
    layout->addWidget(combo);
    column->addWidget(group);
    return combo;
}

} // namespace

void Ui_MpvSettingsDlg::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("MpvSettingsDlg"));
    form->setWindowTitle(translated("Settings"));
    auto* outer = new QVBoxLayout(form);
    tabWidget = new QTabWidget(form);
    outer->addWidget(tabWidget);

    auto* basic = new QWidget(tabWidget);
    auto* basicColumn = new QVBoxLayout(basic);
    m_Projection = comboGroup(basic, basicColumn, groupBox0, "Projection");
    m_Coordinate = comboGroup(basic, basicColumn, groupBox1, "Type of co-ordinates shown in status bar");
    m_Scheme = comboGroup(basic, basicColumn, groupBox2, "Map appearance scheme");
    groupBox3 = new QGroupBox(translated("Scale adjuster"), basic);
    auto* adjust = new QVBoxLayout(groupBox3);
    label1 = new QLabel(translated("adjust the indicator bellow to a real world measurement"), groupBox3);
    adjust->addWidget(label1);
    m_AdjustFrame = new QFrame(groupBox3);
    m_AdjustLayout = new QGridLayout(m_AdjustFrame);
    m_AdjustLayout->setSpacing(2);
    m_AdjustLayout->setContentsMargins(0, 0, 0, 0);
    m_AdjustDecrement = new QToolButton(m_AdjustFrame);
    m_AdjustDecrement->setText(QStringLiteral("-"));
    m_AdjustDecrement->setMaximumSize(16, 16);
    m_AdjustDecrement->setAutoRepeat(true);
    m_AdjustLayout->addWidget(m_AdjustDecrement, 0, 0);
    m_AdjustText = new QLabel(QStringLiteral("X mm"), m_AdjustFrame);
    // The width is part of the calibration, so it is fixed and the layout cannot stretch it; 186
    // pixels stand only until the constructor sets the stored width.
    m_AdjustText->setFixedWidth(186);
    m_AdjustText->setAutoFillBackground(true);
    m_AdjustText->setAlignment(Qt::AlignCenter);
    m_AdjustLayout->addWidget(m_AdjustText, 0, 1);
    m_AdjustLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    m_AdjustIncrement = new QToolButton(m_AdjustFrame);
    m_AdjustIncrement->setText(QStringLiteral("+"));
    m_AdjustIncrement->setMaximumSize(16, 16);
    m_AdjustIncrement->setAutoRepeat(true);
    m_AdjustLayout->addWidget(m_AdjustIncrement, 0, 3);
    adjust->addWidget(m_AdjustFrame);
    basicColumn->addWidget(groupBox3);
    basicColumn->addStretch(1);
    tabWidget->addTab(basic, translated("Basic"));

    auto* advanced = new QWidget(tabWidget);
    auto* advancedColumn = new QVBoxLayout(advanced);
    m_SAction = spinGroup(advanced, advancedColumn, groupBox4, "Mouse sensitivity", "pixels",
                          "1) smallest zoom rectangle size\n2) smallest rectangular selection\n"
                          "3) smallest bounding box for elliptic selection",
                          2, 15, 4);
    m_Divider = spinGroup(advanced, advancedColumn, groupBox5, "Maximum zoom limit", "",
                          "number of pixels per meter in the most detailed zoom", 1, 5, 2);
    m_Panning = spinGroup(advanced, advancedColumn, groupBox6, "Panning area", "", "percent of screen width/height",
                          0, 55, 10);
    advancedColumn->addStretch(1);
    tabWidget->addTab(advanced, translated("Advanced"));
}

MpvSettings::MpvSettings(MpvSys& subsystem, QWidget* parent) : QWidget(parent), m_subsystem(subsystem)
{
    setupUi(this);
    MpvMeatHolder& mh = subsystem.meatHolder();
    // Each known system can serve for the status-bar coordinates, but only one whose valid() holds
    // is offered as a map projection. The id goes along as item data, because applyChanges reads
    // the data and not the translated caption.
    for (const auto& [id, system] : mh.conversionSet().entries()) {
        const QString text = QCoreApplication::translate(
            "SettingsSFS", velm::Transcoder::codepage(system.caption()).c_str());
        const QString data = QString::fromStdString(id);
        m_Coordinate->addItem(text, data);
        if (id == mh.coordinate())
            m_Coordinate->setCurrentIndex(m_Coordinate->count() - 1);
        if (system.valid()) {
            m_Projection->addItem(text, data);
            if (id == mh.projection())
                m_Projection->setCurrentIndex(m_Projection->count() - 1);
        }
    }
    // The default scheme is not listed: with it chosen no item is current, and Apply keeps it.
    m_Scheme->setPlaceholderText(translated("Default"));
    m_Scheme->setCurrentIndex(-1);
    for (const auto& [scheme, caption] : mh.getAlbum().enumSchemes()) {
        if (scheme == ptolemaios::Album::m_defaultScheme)
            continue;
        m_Scheme->addItem(QIcon(), QString::fromStdWString(caption), QString::fromStdWString(scheme));
        if (scheme == mh.scheme())
            m_Scheme->setCurrentIndex(m_Scheme->count() - 1);
    }
    // When the holder's scheme has no entry, as with the default one, no item may stay current, so
    // that the placeholder shows.
    if (m_Scheme->findData(QString::fromStdWString(mh.scheme())) < 0)
        m_Scheme->setCurrentIndex(-1);
    // A value outside a spin box's range is clamped to it: a panning area of 80 would show as 55,
    // and applyChanges would write 55.
    m_Panning->setValue(mh.panningArea());
    m_Divider->setValue(mh.zoomDivider());
    m_SAction->setValue(mh.actionSquare());

    // Length and width must both be loaded before updateIndicator(0), which derives the scale from
    // the pair; the zero makes it work on the length already shown.
    m_shownDistance = mh.scaleMeter();
    m_AdjustText->setFixedWidth(static_cast<int>(std::floor(mh.scalePixel() + 0.5)));
    m_AdjustText->setStyleSheet(QStringLiteral("background-color:#577CBB;"));
    updateIndicator(0);

    connect(m_AdjustIncrement, &QToolButton::pressed, this, &MpvSettings::pressedIncr);
    connect(m_AdjustDecrement, &QToolButton::pressed, this, &MpvSettings::pressedDecr);
    connect(m_AdjustIncrement, &QToolButton::released, this, &MpvSettings::releasedIncr);
    connect(m_AdjustDecrement, &QToolButton::released, this, &MpvSettings::releasedDecr);
    // textActivated fires only on a choice by the user, so selecting the stored projection in code
    // raises no warning.
    connect(m_Projection, &QComboBox::textActivated, this, &MpvSettings::testProjection);
}

void MpvSettings::updateIndicator(double metres)
{
    if (metres < 0.001)
        metres = m_shownDistance;
    const int width = std::max(m_AdjustText->width(), 1);
    // The scale has to be taken before m_shownDistance is overwritten. With 186 pixels for 0.05 m,
    // a new length of 0.02 m gives 0.02 / (0.05 / 186) = 74.4, so the bar becomes 74 pixels wide.
    const double perPixel = m_shownDistance / width;
    const velm::UnitConvertor& units = *m_subsystem.app().unitsConvertor();
    m_shownDistance = units.floor(metres, velm::UnitConvertor::Distance);
    std::wstring text;
    units.format(m_shownDistance, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::SignificantDigits);
    m_AdjustText->setText(QString::fromStdWString(text));
    if (perPixel > 0)
        m_AdjustText->setFixedWidth(static_cast<int>(std::floor(m_shownDistance / perPixel + 0.5)));
}

// Moves the bar by one step while its text stays, which is what changes the calibration. Near
// either limit it swaps the length for another one instead, so that the bar has room to go on.
void MpvSettings::step(int direction)
{
    if (m_speed == 0) {
        m_startWidth = m_AdjustText->width();
        m_speed = direction;
    }
    const int d = m_AdjustText->width() + m_speed;
    const int available = m_AdjustFrame->width() - m_AdjustIncrement->width() - m_AdjustDecrement->width() -
                          4 * m_AdjustLayout->spacing();
    // With 400 pixels available, a bar about to fall below 100 asks for a length 3.9 times as
    // long, and one about to pass 380 for the length divided by 1.9, both at the same scale. The
    // width d is not applied in these cases, and the speed stays as it was.
    if (d < available / 4) {
        updateIndicator(m_shownDistance * 3.9);
        return;
    }
    if (d > available * 19 / 20) {
        updateIndicator(m_shownDistance / 1.9);
        return;
    }
    m_AdjustText->setFixedWidth(d);
    // Faster the longer the button is held.
    const int moved = direction > 0 ? d - m_startWidth : m_startWidth - d;
    const int pace = std::abs(m_speed);
    int next = pace;
    // From 186 pixels a held plus button gives 187, 188, 189, then by twos 191, 193, 195, by
    // threes 198, 201, 204, 207, and by fives after that, unless a limit comes first. The
    // thresholds count pixels from the start width, and the pace does not fall before the release.
    if (pace == 1 && moved > 2)
        next = 2;
    else if (pace == 2 && moved > 8)
        next = 3;
    else if (pace == 3 && moved > 20)
        next = 5;
    m_speed = direction * next;
}

void MpvSettings::pressedIncr() { step(1); }

void MpvSettings::pressedDecr() { step(-1); }

void MpvSettings::releasedIncr()
{
    // During auto-repeat Qt emits released while the button is still down. Resetting only when it
    // is really up lets the pace grow over a long press.
    if (!m_AdjustIncrement->isDown())
        m_speed = 0;
}

void MpvSettings::releasedDecr()
{
    if (!m_AdjustDecrement->isDown())
        m_speed = 0;
}

// The signal brings only the displayed text, so the system is found by translating each caption
// just as the constructor does; both places must keep the same context and conversion. Of systems
// with equal captions the first counts.
void MpvSettings::testProjection(QString name)
{
    const convertor::OneConversion* chosen = nullptr;
    for (const auto& [id, system] : m_subsystem.meatHolder().conversionSet().entries())
        if (QCoreApplication::translate("SettingsSFS", velm::Transcoder::codepage(system.caption()).c_str()) == name) {
            chosen = &system;
            break;
        }
    if (!chosen)
        return;
    const TmRect<int>& b = chosen->boundary();
    // A system for the whole earth limits nothing.
    if (b == TmRect<int>() || b == convertor::g_earthBoundary)
        return;
    using convertor::ConvertorCommon;
    auto angle = [](int value, convertor::FormatLatLon kind) {
        return QString::fromStdWString(ConvertorCommon::milisecondsToDegrees(value, convertor::AngleDms, kind));
    };
    const QString text =
        tr("The selected projection can only be used to display a limited area:\n   ") +
        angle(b.latMin(), convertor::AngleLatitude) + QStringLiteral("  <  ") + tr("latitude") +
        QStringLiteral("  <  ") + angle(b.latMax(), convertor::AngleLatitude) + QStringLiteral("\n   ") +
        angle(b.lonMin(), convertor::AngleLongitude) + QStringLiteral("  <  ") + tr("longitude") +
        QStringLiteral("  <  ") + angle(b.lonMax(), convertor::AngleLongitude);
    // This only informs: the chosen projection stays selected, and applyChanges takes it without
    // another test.
    bss::AnApplication::messageWarning(tr("Projection"), text, QMessageBox::Ok);
}

void MpvSettings::applyChanges()
{
    MpvMeatHolder& mh = m_subsystem.meatHolder();
    const std::string projection = m_Projection->currentData().toString().toStdString();
    const std::string coordinate = m_Coordinate->currentData().toString().toStdString();
    const std::wstring scheme = m_Scheme->currentData().toString().toStdWString();
    // These three are set in the holder directly; the limits and the calibration are only written
    // to the document here.
    mh.setProjection(projection);
    mh.setCoordinate(coordinate);
    mh.setScheme(scheme);
    beacon::RWBOperator op(m_subsystem.sfsDoc(), nullptr);
    op.write(L"/MPV/panning_area", m_Panning->value(), std::nothrow);
    op.write(L"/MPV/zoom_divider", m_Divider->value(), std::nothrow);
    op.write(L"/MPV/action_square", m_SAction->value(), std::nothrow);
    // Width and length belong together and must be written as a pair: 186 pixels for 0.05 m means
    // 3720 pixels per metre.
    op.write(L"/MPV/scale_pixel", m_AdjustText->width(), std::nothrow);
    op.write(L"/MPV/scale_meter", std::max(m_shownDistance, 0.00001), std::nothrow, 5);
    op.write(L"/MPV/projection", velm::Transcoder::unicode(projection), std::nothrow);
    op.write(L"/MPV/coordinate", velm::Transcoder::unicode(coordinate), std::nothrow);
    op.write(L"/MPV/album_scheme", scheme, std::nothrow);
}
