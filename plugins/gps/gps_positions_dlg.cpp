/*
 * Fills the list of fixes and turns clicks on the panel into calls on GpsSubsystem. Fixes enter
 * through addGpsData(), which merges them with m_lastGpsData and decides whether they complete the
 * top row or open a new one. Control also runs the other way: the subsystem switches the button
 * page, clears the list and moves the slider as a run starts, advances and ends. The subsystem
 * pointer may be null; the slots then do not call it, and the altitude and speed cells stay empty.
 */
#include "plugins/gps/gps_positions_dlg.h"

#include "plugins/gps/device_thread.h"
#include "plugins/gps/gps_subsystem.h"

#include "bss/an_application.h"
#include "common/unit_convertor.h"

#include <QApplication>
#include <QDate>
#include <QTime>
#include <QHeaderView>
#include <QTreeWidgetItem>

#include <cstdlib>

namespace gps_qt {

GpsPositionsDlg::GpsPositionsDlg(GpsSubsystem* subsystem, QWidget* parent) : QWidget(parent), m_pSubsystem(subsystem)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());

    QTreeWidget* list = m_pGpsPositionsTreeWidget;
    list->setColumnCount(ColumnCount);
    // addGpsData() inserts the newest row at index 0 and later updates it there, so the list must
    // not reorder its rows.
    list->setSortingEnabled(false);
    list->setHeaderLabels({tr("Signal"), tr("Date"), tr("Time"), tr("Latitude"), tr("Longitude"), tr("Altitude"),
                           tr("Speed"), tr("Course"), tr("Satellites")});
    QHeaderView* header = list->header();
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    // The user cannot drag Fixed columns; addGpsData() fits their widths to the contents after
    // each fix.
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The two hidden columns keep the raw integer coordinates beside the formatted text.
    list->setColumnHidden(ColLatitudeValue, true);
    list->setColumnHidden(ColLongitudeValue, true);

    // This is the slot declared in this class, which shadows QWidget::hide(), so the click goes
    // through the subsystem.
    connect(m_pCloseTabToolButton, &QPushButton::clicked, this, &GpsPositionsDlg::hide);
    connect(m_pStartTrackingPushButton, &QPushButton::clicked, this, &GpsPositionsDlg::startTracking);
    connect(m_pStopTrackingPushButton, &QPushButton::clicked, this, &GpsPositionsDlg::stopTracking);
    connect(m_pStopReplayPushButton, &QPushButton::clicked, this, &GpsPositionsDlg::stopTracking);
    connect(m_pReplayPushButton, &QPushButton::clicked, this, &GpsPositionsDlg::startReplay);
    connect(m_pPauseContinueReplayPushButton, &QPushButton::clicked, this, &GpsPositionsDlg::pauseContinueReplay);
    connect(m_pSaveToFileCheckBox, &QCheckBox::toggled, this, &GpsPositionsDlg::saveToFileStatusChanged);
    connect(m_pReplayPositionHorizontalSlider, &QSlider::valueChanged, this, &GpsPositionsDlg::moveReplayFilePointer);

    // The panel can be created while a run is already going, so the page comes from the subsystem
    // instead of being assumed idle.
    showButtonsPage(m_pSubsystem ? m_pSubsystem->trackingDeviceType() : device::DeviceTypeUnknown);
}

GpsPositionsDlg::~GpsPositionsDlg() = default;

void GpsPositionsDlg::showButtonsPage(int deviceType)
{
    switch (deviceType) {
    case device::DeviceTypeUnknown:
        m_pButtonsStackedWidget->setCurrentIndex(0);
        break;
    case device::DeviceTypeCom:
    case device::DeviceTypeTcpIp:
        m_pButtonsStackedWidget->setCurrentIndex(1);
        break;
    case device::DeviceTypeFile:
        m_pButtonsStackedWidget->setCurrentIndex(2);
        break;
    default:
        break;
    }
}

void GpsPositionsDlg::clearPositions()
{
    m_pGpsPositionsTreeWidget->clear();
}

void GpsPositionsDlg::setReplayPosition(int percent)
{
    // setValue() emits valueChanged, which would reach moveReplayFilePointer() and seek in the
    // file at each progress update. The slider is cut off for the call and must be connected again
    // afterwards, or dragging it would do nothing.
    disconnect(m_pReplayPositionHorizontalSlider, &QSlider::valueChanged, this,
               &GpsPositionsDlg::moveReplayFilePointer);
    m_pReplayPositionHorizontalSlider->setValue(percent);
    connect(m_pReplayPositionHorizontalSlider, &QSlider::valueChanged, this, &GpsPositionsDlg::moveReplayFilePointer);
}

bool GpsPositionsDlg::saveToFileChecked() const
{
    return m_pSaveToFileCheckBox->isChecked();
}

void GpsPositionsDlg::setSaveToFileChecked(bool checked)
{
    // A change of state emits toggled, so this also runs saveToFileStatusChanged() and with it
    // GpsSubsystem::setSaveToFile(). Setting the state the box already has emits nothing.
    m_pSaveToFileCheckBox->setChecked(checked);
}

QString GpsPositionsDlg::coordinateText(int value)
{
    // Widened before taking the absolute value, because the smallest int has no positive
    // counterpart in an int.
    const long long absolute = std::llabs(static_cast<long long>(value));
    const int degrees = static_cast<int>(absolute / 3600000);
    const int minutes = static_cast<int>((absolute % 3600000) / 60000);
    // For -3661500 the degrees are 1, the minutes 61500 / 60000 = 1 and the seconds 1500 / 1000.0
    // = 1.5, giving -001°01'1.500". The sign is taken from value, since the parts are computed
    // without it.
    const double seconds = static_cast<double>(absolute % 60000) / 1000.0;
    return QString::asprintf("%c%03d", value < 0 ? '-' : '+', degrees) + QChar(0x00B0) +
           QString::asprintf("%02d'%02.03f\"", minutes, seconds);
}

void GpsPositionsDlg::addGpsData(const gps::GpsData& gpsData)
{
    gps::GpsData fix = gpsData;
    // A fix without a time cannot open a row of its own, so it joins the current one, as does a
    // fix with the same time. Only two valid and different times start a new row.
    const bool sameRow = !fix.timeValid() || !m_lastGpsData.timeValid() || fix.time() == m_lastGpsData.time();
    if (sameRow) {
        // The new fix is merged over the previous one, so values that only an earlier sentence
        // carried are kept for this row.
        gps::GpsData merged = m_lastGpsData;
        merged.mergeValid(fix);
        fix = merged;
    }
    m_lastGpsData = fix;

    QTreeWidget* list = m_pGpsPositionsTreeWidget;
    // topLevelItem(0) is null in an empty list, so the first fix gets a new row even when sameRow
    // is true.
    QTreeWidgetItem* row = sameRow ? list->topLevelItem(0) : nullptr;
    if (!row) {
        row = new QTreeWidgetItem();
        list->insertTopLevelItem(0, row);
        // The lower bound of 1 protects the row just inserted: with a limit of 0 or less the loop
        // would delete it while it is still being filled. takeTopLevelItem() gives up ownership,
        // hence the delete.
        while (list->topLevelItemCount() > std::max(m_maxPositions, 1))
            delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    }

    row->setText(ColSignal, fix.fixState() == gps::GpsData::FixValid ? tr("YES") : tr("NO"));
    const bool dateValid = fix.date().valid(false);
    if (dateValid && fix.timeValid()) {
        // Date and time are converted together because the shift to local time can cross midnight
        // and change the day. With only one of them valid, the branches below show it unconverted.
        const velm::DateTime local = velm::DateTime(fix.date(), fix.time()).toLocal();
        row->setText(ColDate, QDate(local.date().year(), local.date().month(), local.date().day()).toString(
                                  QStringLiteral("dd.MM.yyyy")));
        row->setText(ColTime, QTime(local.time().hour(), local.time().minute(), local.time().second())
                                  .toString(QStringLiteral("hh:mm:ss")));
    } else if (fix.timeValid()) {
        row->setText(ColTime, QTime(fix.time().hour(), fix.time().minute(), fix.time().second())
                                  .toString(QStringLiteral("hh:mm:ss")));
    } else if (dateValid) {
        row->setText(ColDate, QDate(fix.date().year(), fix.date().month(), fix.date().day())
                                  .toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (fix.coordinateValid()) {
        row->setText(ColLatitude, coordinateText(fix.latitude()));
        row->setText(ColLongitude, coordinateText(fix.longitude()));
        row->setText(ColLatitudeValue, QString::number(fix.latitude()));
        row->setText(ColLongitudeValue, QString::number(fix.longitude()));
    }
    velm::UnitConvertor* units = m_pSubsystem ? m_pSubsystem->app().unitsConvertor() : nullptr;
    if (fix.altitudeValid() && units) {
        std::wstring text;
        units->format(fix.altitude(), velm::UnitConvertor::ShortLength, text, 0, velm::UnitConvertor::Decimals);
        row->setText(ColAltitude, QString::fromStdWString(text).trimmed());
    }
    if (fix.speedValid() && units) {
        std::wstring text;
        units->format(fix.speed(), velm::UnitConvertor::Speed, text, 0, velm::UnitConvertor::Decimals);
        row->setText(ColSpeed, QString::fromStdWString(text).trimmed());
    }
    if (fix.courseValid())
        row->setText(ColCourse, QString::number(fix.course()) + QChar(0x00B0));
    if (fix.satellitesValid())
        row->setText(ColSatellites, QString::number(fix.satellites()));

    for (int column = 0; column < ColumnCount; ++column)
        if (!list->isColumnHidden(column))
            list->resizeColumnToContents(column);
    list->scrollToItem(row);
}

void GpsPositionsDlg::hide()
{
    if (m_pSubsystem)
        m_pSubsystem->showGpsPositionsTab(false);
}

void GpsPositionsDlg::startTracking()
{
    // The button opens the COM receiver; a TCP/IP run is not started from this panel.
    if (m_pSubsystem)
        m_pSubsystem->startCom(true);
}

void GpsPositionsDlg::stopTracking()
{
    if (m_pSubsystem)
        m_pSubsystem->stop();
}

void GpsPositionsDlg::startReplay()
{
    // Without this the first fix of the replay would be merged with values left from the previous
    // run.
    m_lastGpsData.invalidate();
    m_pPauseContinueReplayPushButton->setText(tr("Pause replay"));
    if (m_pSubsystem)
        m_pSubsystem->startFile(true);
}

void GpsPositionsDlg::pauseContinueReplay()
{
    if (!m_pSubsystem)
        return;
    // The caption names what the next click will do, so it changes together with the state.
    if (m_pSubsystem->isReplayPaused()) {
        m_pSubsystem->continueReplay();
        m_pPauseContinueReplayPushButton->setText(tr("Pause replay"));
    } else {
        m_pSubsystem->pauseReplay();
        m_pPauseContinueReplayPushButton->setText(tr("Continue replay"));
    }
}

void GpsPositionsDlg::saveToFileStatusChanged()
{
    if (m_pSubsystem)
        m_pSubsystem->setSaveToFile(m_pSaveToFileCheckBox->isChecked());
}

void GpsPositionsDlg::moveReplayFilePointer(int percent)
{
    // The thread exists only during a run, so moving the slider while idle has no effect.
    if (m_pSubsystem && m_pSubsystem->deviceThread())
        m_pSubsystem->deviceThread()->moveReplayFilePointer(percent);
}

} // namespace gps_qt
