/*
 * Carries the graph settings between the settings object and the controls, and keeps dependent
 * controls in step with the choices. currentChanged rebuilds two lists, fills the values and then
 * runs the dependency slots itself; savePage reads item data and the size table back. The two
 * validity checks serve both problem() and savePage, so a rejected speed or picture size leaves
 * the stored one untouched.
 */
#include "velm/wizard/graph_dlg.h"

#include "velm/settings.h"

#include <cmath>

namespace reporter_velm {

namespace {

struct PictureSize {
    int width;
    int height;
};
// A position here is also the index in m_resCombo, so both must keep the same order.
constexpr PictureSize kSizes[] = {{640, 240},  {640, 480},  {1024, 384}, {1024, 768},
                                  {1280, 480}, {1280, 960}, {1600, 600}, {1600, 1200}};
// Index of the custom entry and also the number of table rows, which sizePosition loops over; a
// size added to the table must raise it.
constexpr int kCustom = 8;

} // namespace

GraphDlg::GraphDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    m_resX->setMaximum(Settings::kMaxGraphSide);
    m_resY->setMaximum(Settings::kMaxGraphSide);
    connect(m_graphCombo, &QComboBox::currentIndexChanged, this, &GraphDlg::graphTypeChanged);
    connect(m_resCombo, &QComboBox::currentIndexChanged, this, &GraphDlg::graphResChanged);
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &GraphDlg::graphResolutionChanged);
    connect(m_colorPicker, &QToolButton::clicked, this, &GraphDlg::pickColor);
    connect(m_speedCheck, &QCheckBox::stateChanged, this, &GraphDlg::markSpeed);
    connect(m_resX, &QSpinBox::valueChanged, this, &GraphDlg::checkValues);
    connect(m_resY, &QSpinBox::valueChanged, this, &GraphDlg::checkValues);
    watch(m_speed);
}

int GraphDlg::sizePosition(int width, int height)
{
    // Width and height must both match: 1024 x 768 gives 3, while 768 x 1024 is not listed and
    // gives 8.
    for (int i = 0; i < kCustom; ++i)
        if (kSizes[i].width == width && kSizes[i].height == height)
            return i;
    return kCustom;
}

bool GraphDlg::pictureSizeValid() const
{
    // The limit concerns only the custom entry, as the spin boxes are not used for a listed size.
    // Widening one factor first keeps the product from overflowing int.
    return m_resCombo->currentIndex() != kCustom ||
           static_cast<qint64>(m_resX->value()) * m_resY->value() <= Settings::kMaxGraphPixels;
}

bool GraphDlg::markedSpeedValid() const
{
    // With the mark off, the field may hold anything.
    return !m_speedCheck->isChecked() || inRange(m_speed, 1, 1000);
}

QString GraphDlg::problem() const
{
    if (!pictureSizeValid())
        return tr("A graph picture may hold at most %1 million pixels.").arg(Settings::kMaxGraphPixels / 1048576);
    if (!markedSpeedValid())
        return tr("The marked speed must be from 1 to 1000 km/h.");
    return QString();
}

void GraphDlg::graphTypeChanged(int)
{
    m_stack->setCurrentWidget(m_graphCombo->currentData().toInt() == 1 ? page_2 : page);
}

void GraphDlg::graphResChanged(int)
{
    const bool custom = m_resCombo->currentIndex() == kCustom;
    m_resX->setEnabled(custom);
    m_resY->setEnabled(custom);
    checkValues();
}

void GraphDlg::graphResolutionChanged(int)
{
    // Item data 2 is the "Each day from to..." entry, the one choice that uses the two times.
    const bool window = m_resolution->currentData().toInt() == 2;
    m_from->setEnabled(window);
    m_to->setEnabled(window);
}

void GraphDlg::markSpeed(int)
{
    const bool on = m_speedCheck->isChecked();
    m_speed->setEnabled(on);
    m_colorPrev->setEnabled(on);
    m_colorPicker->setEnabled(on);
    checkValues();
}

void GraphDlg::pickColor()
{
    const QColor colour = chooseColour(Qt::white, nullptr);
    // A cancelled dialog keeps the colour chosen before.
    if (colour.isValid())
        m_colour = colour;
    showColour();
}

void GraphDlg::showColour()
{
    m_colorPrev->setStyleSheet(QStringLiteral("QFrame{background-color: rgb(%1,%2,%3);}")
                                   .arg(m_colour.red())
                                   .arg(m_colour.green())
                                   .arg(m_colour.blue()));
}

void GraphDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    m_graphCombo->clear();
    m_graphCombo->addItem(tr("Speed"), 0);
    m_graphCombo->addItem(tr("Idling"), 1);
    m_graphCombo->setCurrentIndex(m_graphCombo->findData(s.m_graphType));

    // Counts calendar dates, not hours: 1 May 23:00 to 3 May 01:00 gives 2, so Day and Week are
    // offered.
    const qint64 days = s.periodFrom().date().daysTo(s.periodTo().date());
    m_resolution->clear();
    if (days > 1) {
        m_resolution->setEnabled(true);
        m_resolution->addItem(tr("Day"), 1);
        m_resolution->addItem(tr("Week"), 3);
    } else {
        m_resolution->addItem(tr("All data (< day)"), 0);
        m_resolution->setEnabled(false);
    }
    m_resolution->addItem(tr("Each day from to..."), 2);
    // A stored code that is not in the list makes findData return -1, which is raised to the first
    // entry. A stored 3 (week) with a one-day period thus shows "All data".
    m_resolution->setCurrentIndex(std::max(0, m_resolution->findData(s.m_graphResolution)));

    m_from->setTime(s.m_graphDayFrom);
    m_to->setTime(s.m_graphDayTo);

    // The sign holds the check box: 80.6 shows 80 with the mark on, -80 shows 80 with it off.
    // Anything below 1 counts as off.
    const int speed = static_cast<int>(std::trunc(s.m_markSpeed));
    m_speedCheck->setChecked(speed > 0);
    m_speed->init(&units(), velm::UnitConvertor::Speed);
    m_speed->setValue(std::abs(speed), 0);

    m_colour = s.m_markColour;
    showColour();

    // Radio buttons of one group: with another input neither is checked.
    m_input1->setAutoExclusive(false);
    m_input2->setAutoExclusive(false);
    m_input1->setChecked(s.m_graphInput == 1);
    m_input2->setChecked(s.m_graphInput == 2);
    // Exclusivity returns only after both states are set, because Qt refuses to uncheck the
    // checked button of an exclusive group.
    m_input1->setAutoExclusive(true);
    m_input2->setAutoExclusive(true);
    // The speed graph's input shows what was stored, so that a visit keeps it.
    if (s.m_graphType == 0 && s.m_graphInput >= 0 && s.m_graphInput <= 2)
        m_showInput->setCurrentIndex(s.m_graphInput);

    const int position = sizePosition(s.m_graphWidth, s.m_graphHeight);
    m_resCombo->setCurrentIndex(position);
    if (position == kCustom) {
        m_resX->setValue(s.m_graphWidth);
        m_resY->setValue(s.m_graphHeight);
    }

    // Setting an index or check state that is already current emits no signal, so the slots are
    // called directly.
    graphResolutionChanged(m_resolution->currentIndex());
    graphTypeChanged(m_graphCombo->currentIndex());
    graphResChanged(position);
    markSpeed(m_speedCheck->checkState());
}

void GraphDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.m_graphType = m_graphCombo->currentIndex() >= 0 ? m_graphCombo->currentData().toInt() : 0;
    s.m_graphResolution = m_resolution->currentData().toInt();
    s.m_graphDayFrom = m_from->time();
    s.m_graphDayTo = m_to->time();
    // Unchecked, the speed is kept negative, so that it never turns the mark on.
    if (markedSpeedValid())
        s.m_markSpeed = m_speedCheck->isChecked() ? m_speed->value() : -std::abs(m_speed->value());
    s.m_markColour = m_colour;
    // Both graph types share m_graphInput: the speed graph stores the index in m_showInput, the
    // idling graph 1 or 2, with 2 also standing for no button checked.
    if (s.m_graphType == 0)
        s.m_graphInput = m_showInput->currentIndex();
    else
        s.m_graphInput = m_input1->isChecked() ? 1 : 2;
    const int position = m_resCombo->currentIndex();
    if (position >= 0 && position < kCustom) {
        s.m_graphWidth = kSizes[position].width;
        s.m_graphHeight = kSizes[position].height;
    } else if (pictureSizeValid()) {
        s.m_graphWidth = m_resX->value();
        s.m_graphHeight = m_resY->value();
    }
}

} // namespace reporter_velm
