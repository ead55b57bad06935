/*
 * Runs one GPS source at a time, a COM or TCP/IP receiver or a replayed file, and spreads its
 * fixes to the map, the panel and the journey file. start() creates the DeviceThread and
 * trackingStarted() prepares map and panel; newGpsData() then handles the fixes until stop() ends
 * the thread and trackingStopped() undoes the preparation. m_pDeviceThread is the shared state:
 * non-null means a run exists, and most methods test it first. Settings arrive through
 * xmlDocumentsChanged(), which also updates a running thread. Message boxes and file dialogs let
 * events through, so fixes can arrive and a run can end while one is open.
 */
#include "plugins/gps/gps_subsystem.h"

#include "plugins/gps/device_thread.h"
#include "plugins/gps/gps_positions_dlg.h"
#include "plugins/gps/settings_dlg.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/convertor/conversion_set.h"
#include "common/convertor/coordinator.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "common/unit_convertor.h"
#include "device/file_device.h"
#include "protocol/nmea_encoder.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QTime>
#include <QTimerEvent>

namespace gps_qt {

namespace {

const wchar_t* const kRoot = L"/GPS";

bool flag(const beacon::ROperator& settings, const wchar_t* key, int fallback)
{
    // A key that is missing gives the fallback instead of an exception, and any non-zero value
    // counts as on.
    return settings.read(key, fallback, std::nothrow) != 0;
}

} // namespace

GpsSubsystem::GpsSubsystem(bss::AnApplication& application)
    : bss::ASubsystem(application), m_pCoordinator(std::make_unique<convertor::Coordinator>())
{
    // Qt must know these types by name before they can travel in queued signals between threads,
    // so they are registered before any thread can be started.
    registerGpsDataType();
    bss::registerMapSignalTypes();
    qRegisterMetaType<ptolemaios::Position>("ptolemaios::Position");
    m_pCoordinator->setCalculateMode(convertor::CalculateTextForm, convertor::TextFormLong);
}

GpsSubsystem::~GpsSubsystem()
{
    // free() normally ran; a subsystem destroyed without it still ends its thread.
    if (m_pDeviceThread) {
        // The order matters: die() asks the thread to end, wait() blocks until it has, and only
        // then may the object be deleted, since Qt does not allow a running QThread to be
        // destroyed.
        m_pDeviceThread->die();
        m_pDeviceThread->wait();
        delete m_pDeviceThread;
        m_pDeviceThread = nullptr;
    }
    closeJourneyFile();
}

void GpsSubsystem::free()
{
    // Stopping comes first because trackingStopped() still switches the page of the panel.
    // Deleting the two widgets triggers widgetClosed() through their destroyed signals.
    stop();
    delete m_pGpsPositionsDlg;
    m_pGpsPositionsDlg = nullptr;
    delete m_pSettingsDlg;
    m_pSettingsDlg = nullptr;
    bss::ASubsystem::free();
}

// --- state for the panel --------------------------------------------------------------------

device::DeviceType GpsSubsystem::trackingDeviceType() const
{
    return m_pDeviceThread ? m_pDeviceThread->deviceType() : device::DeviceTypeUnknown;
}

bool GpsSubsystem::isReplayPaused() const
{
    // Without a thread the answer is true; the panel then calls continueReplay(), which does
    // nothing in that case.
    return m_pDeviceThread ? m_pDeviceThread->replayPaused() : true;
}

void GpsSubsystem::pauseReplay()
{
    if (m_pDeviceThread)
        m_pDeviceThread->setReplayPaused(true);
}

void GpsSubsystem::continueReplay()
{
    if (m_pDeviceThread)
        m_pDeviceThread->setReplayPaused(false);
}

// --- settings -------------------------------------------------------------------------------

void GpsSubsystem::xmlDocumentsChanged(bool /*acmChanged*/, bool sfsChanged, bool /*mapChanged*/)
{
    beacon::Doc* settingsDoc = sfsDoc();
    if (!sfsChanged || !settingsDoc)
        return;
    const beacon::ROperator settings(settingsDoc, nullptr);

    // Starts from the whole earth and is narrowed to the area of the map's projection. An empty or
    // unknown projection leaves the whole earth, so centerMapToGPSPosition() then rejects only
    // points outside that.
    TmRect<int> boundary = convertor::g_earthBoundary;
    const std::wstring projection = settings.read(L"/MPV/projection", std::wstring(), std::nothrow);
    if (!projection.empty()) {
        const beacon::XPathNode root = settingsDoc->implementation();
        const convertor::ConversionSet systems(&root);
        if (const convertor::OneConversion* system = systems.find(velm::Transcoder::codepage(projection)))
            boundary.intersect(system->boundary());
    }
    m_mapBoundary = geometry::Border(boundary);

    const beacon::ROperator gps(settingsDoc, kRoot);
    m_comParams.portName = gps.read(L"com", std::wstring(), std::nothrow);
    m_comParams.baudRate = gps.read(L"baudrate", 4800u, std::nothrow);
    m_comParams.byteSize = gps.read(L"bytesize", 8u, std::nothrow);
    m_comParams.parity = gps.read(L"parity", 0u, std::nothrow);
    m_comParams.stopBits = gps.read(L"stopbits", 0u, std::nothrow);
    m_tcpIpParams.hostName = velm::Transcoder::codepage(gps.read(L"server_ip_name", std::wstring(), std::nothrow));
    // A TCP port has 16 bits: a value beyond them would connect somewhere else.
    const long long port = gps.read(L"server_port", 0LL, std::nothrow);
    if (port < 0 || port > 65535) {
        g_log.warning(false, L"GPS: server_port %lld is not a TCP port, none is used", port);
        m_tcpIpParams.port = 0;
    } else {
        m_tcpIpParams.port = static_cast<std::uint16_t>(port);
    }
    // Negative times become 0, and 0 switches the watchdog off in startWatchdog().
    m_disconnectTime = std::max(gps.read(L"disconnect_time", 15, std::nothrow), 0);
    m_disconnectAutomatically = gps.read(L"disconnect_automatically", 0, std::nothrow) == 1;
    // Through the setters, so that listeners are told of the loaded state. The setters also write
    // the value back into the settings document.
    setCenterGPSPosition(gps.read(L"gpspositioncentered", 1, std::nothrow) == 1);
    setRotateMap(gps.read(L"rotatemap", 0, std::nothrow) == 1);

    // A running receiver gets a fresh timer with the new timeout at once. A replay has no
    // watchdog, so none is started for it.
    killWatchdog();
    const device::DeviceType kind = trackingDeviceType();
    if (kind == device::DeviceTypeCom || kind == device::DeviceTypeTcpIp)
        startWatchdog();

    m_trail = gps.read(L"trail", 100, std::nothrow);
    // A running tour and thread take the new values immediately. Without a run nothing is lost:
    // trackingStarted() sends m_trail, and start() reads the two replay settings again.
    if (m_pDeviceThread) {
        emit tourSetParam(kTourId, QStringLiteral("TourMaxPositions"), QString::number(m_trail));
        m_pDeviceThread->setReplayAcceleration(gps.read(L"acceleratereplay", 1.0, std::nothrow));
        m_pDeviceThread->setSkipGapsSeconds(gps.read(L"skipgaps", 0u, std::nothrow));
    }

    m_showCoordinates = flag(gps, L"showcoordinates", 0);
    m_showAltitude = flag(gps, L"showaltitude", 0);
    m_showTime = flag(gps, L"showtime", 0);
    m_showDate = flag(gps, L"showdate", 0);
    m_showSpeed = flag(gps, L"showspeed", 0);
    m_showCourse = flag(gps, L"showcourse", 0);
    m_showSatellitesCount = flag(gps, L"showsatellitescount", 0);
    // Only an existing panel is updated here; showGpsPositionsTab() reads the same key when it
    // creates one.
    if (m_pGpsPositionsDlg)
        m_pGpsPositionsDlg->setMaxPositions(gps.read(L"maxpositionsinlist", 100, std::nothrow));

    const std::wstring system = settings.read(L"/MPV/coordinate", std::wstring(), std::nothrow);
    const beacon::ROperator conversion(settingsDoc, L"/MPV/conversion", L"id", system.c_str());
    // An unknown coordinate system gives an empty recipe. The coordinator set up here formats the
    // coordinates in gpsPositionLabel().
    const std::wstring recipe = conversion.isValid() ? conversion.read(L"recipe", std::wstring(), std::nothrow)
                                                     : std::wstring();
    m_pCoordinator->setCalculateRecipe(velm::Transcoder::codepage(recipe).c_str());
}

void GpsSubsystem::getSettingsWidgets()
{
    m_pSettingsDlg = new SettingsDlg(sfsDoc(), nullptr);
    // The widget is handed out by the signal below and may be destroyed elsewhere; widgetClosed()
    // then clears the pointer, so free() does not delete it twice.
    connect(m_pSettingsDlg, &QObject::destroyed, this, &GpsSubsystem::widgetClosed);
    emit addSettingsWidget(tr("GPS"), QPixmap(QStringLiteral(":/pics/gpsSettings.png")), m_pSettingsDlg);
}

void GpsSubsystem::widgetClosed(QObject* pObject)
{
    // Only addresses are compared. When destroyed is emitted the derived part of the object is
    // already gone, so pObject must not be cast and used as a dialog.
    if (pObject == m_pGpsPositionsDlg)
        m_pGpsPositionsDlg = nullptr;
    if (pObject == m_pSettingsDlg)
        m_pSettingsDlg = nullptr;
}

void GpsSubsystem::showGpsPositionsTab(bool bShow)
{
    if (bShow) {
        // The panel is created on first show and announced with newOutputDialog before
        // showOutputDialog asks for it. Hiding keeps the object, so its rows are still there at
        // the next show.
        if (!m_pGpsPositionsDlg) {
            m_pGpsPositionsDlg = new GpsPositionsDlg(this, nullptr);
            emit newOutputDialog(objectName(), tr("GPS"), 0, m_pGpsPositionsDlg);
            connect(m_pGpsPositionsDlg, &QObject::destroyed, this, &GpsSubsystem::widgetClosed);
            const beacon::ROperator settings(sfsDoc(), kRoot);
            m_pGpsPositionsDlg->setMaxPositions(settings.read(L"maxpositionsinlist", 100, std::nothrow));
        }
        emit showOutputDialog(objectName(), tr("GPS"));
    } else if (m_pGpsPositionsDlg) {
        emit hideOutputDialog(objectName(), tr("GPS"));
    }
    // The choice is remembered even when no panel exists, because trackingStarted() reads this key
    // to decide whether to open the tab.
    if (sfsDoc()) {
        beacon::RWBOperator gps(sfsDoc(), nullptr);
        gps.write(L"/GPS/gpspositionsview", bShow ? 1 : 0, std::nothrow);
    }
    emit gpsPositionsTabVisible(bShow);
}

void GpsSubsystem::setCenterGPSPosition(bool bCenter)
{
    // The member is set before the signal, so a listener that asks back sees the new state. The
    // signal is sent even if the value did not change.
    m_centerGpsPosition = bCenter;
    if (sfsDoc()) {
        beacon::RWBOperator gps(sfsDoc(), nullptr);
        gps.write(L"/GPS/gpspositioncentered", bCenter ? 1 : 0, std::nothrow);
    }
    emit centerGPSPositionChanged(bCenter);
}

void GpsSubsystem::setCenterGPSPosition() { setCenterGPSPosition(true); }

void GpsSubsystem::setRotateMap(bool bRotate)
{
    m_rotateMap = bRotate;
    if (sfsDoc()) {
        beacon::RWBOperator gps(sfsDoc(), nullptr);
        gps.write(L"/GPS/rotatemap", bRotate ? 1 : 0, std::nothrow);
    }
    emit mapRotatingChanged(bRotate);
}

void GpsSubsystem::setRotateMapOn() { setRotateMap(true); }

void GpsSubsystem::setRotateMapOff() { setRotateMap(false); }

void GpsSubsystem::enableAutomaticCenterTurnOff() { m_automaticCenterTurnOff = true; }

void GpsSubsystem::disableAutomaticCenterTurnOff() { m_automaticCenterTurnOff = false; }

// --- tracking -------------------------------------------------------------------------------

bool GpsSubsystem::startCom(bool bStart)
{
    if (bStart)
        return start(device::DeviceTypeCom);
    stop();
    return true;
}

bool GpsSubsystem::startCom() { return startCom(true); }

bool GpsSubsystem::startTcpIp(bool bStart)
{
    if (bStart)
        return start(device::DeviceTypeTcpIp);
    stop();
    return true;
}

bool GpsSubsystem::startTcpIp() { return startTcpIp(true); }

bool GpsSubsystem::startFile(bool bStart)
{
    if (bStart)
        return start(device::DeviceTypeFile);
    stop();
    return true;
}

bool GpsSubsystem::startFile() { return startFile(true); }

bool GpsSubsystem::start(device::DeviceType deviceType)
{
    // A second start of the same kind keeps the running thread and reports success. Another kind
    // ends the old run first, and that run stays ended if the user then cancels the file choice or
    // names no device.
    if (m_pDeviceThread) {
        if (m_pDeviceThread->deviceType() == deviceType)
            return true;
        stop();
    }
    const QString caption = tr("GPS");
    switch (deviceType) {
    case device::DeviceTypeFile: {
        const QString name = bss::AnApplication::openFileName(
            nullptr, tr("Select file to replay"), QString(), tr("GPS positions files") + QStringLiteral(" (*.nmea)"));
        if (name.isEmpty())
            return false;
        device::FileIoParams params;
        params.fileName = name.toStdWString();
        m_pDeviceThread = new DeviceThread(app(), deviceType, params);
        // Replay speed and gap skipping are set before the thread starts, so they apply from the
        // first fix.
        const beacon::ROperator gps(sfsDoc(), kRoot);
        m_pDeviceThread->setReplayAcceleration(gps.read(L"acceleratereplay", 1.0, std::nothrow));
        m_pDeviceThread->setSkipGapsSeconds(gps.read(L"skipgaps", 0u, std::nothrow));
        break;
    }
    case device::DeviceTypeCom:
        if (m_comParams.portName.empty()) {
            bss::AnApplication::messageWarning(caption, tr("There is no communication device selected."),
                                               QMessageBox::Ok);
            // The port is tested again afterwards because the settings can be filled in while this
            // signal is handled, with xmlDocumentsChanged() storing the new name in m_comParams.
            // The TCP/IP case below works the same way.
            emit openSettingsDlg(tr("GPS"));
            if (m_comParams.portName.empty())
                return false;
        }
        m_pDeviceThread = new DeviceThread(app(), deviceType, m_comParams);
        break;
    case device::DeviceTypeTcpIp:
        if (m_tcpIpParams.hostName.empty()) {
            bss::AnApplication::messageWarning(caption, tr("There is no TCP/IP server filled in."), QMessageBox::Ok);
            emit openSettingsDlg(tr("GPS"));
            if (m_tcpIpParams.hostName.empty())
                return false;
        }
        m_pDeviceThread = new DeviceThread(app(), deviceType, m_tcpIpParams);
        break;
    default:
        return false;
    }

    // m_pDeviceThread is already set here, so trackingStarted() and the receivers of the signals
    // see the new device type.
    if (m_pDeviceThread->startAndConnect()) {
        trackingStarted();
        emit gpsTracking(true);
        if (deviceType == device::DeviceTypeFile)
            emit gpsTrackingFile(true);
        else if (deviceType == device::DeviceTypeCom)
            emit gpsTrackingCom(true);
        else
            emit gpsTrackingTcpIp(true);
        // The box stays ticked when a run ends, while stop() closes the file. A new run with a
        // ticked box therefore asks for a new file name.
        if (m_pGpsPositionsDlg && m_pGpsPositionsDlg->saveToFileChecked())
            setSaveToFile(true);
        // Only receivers are watched. newGpsData() restarts their timer with each accepted fix.
        if (deviceType != device::DeviceTypeFile)
            startWatchdog();
        else
            m_watchdogTimerId = 0;
        return true;
    }

    // The thread object exists although the connection failed. stop() ends and deletes it before a
    // message box opens, so the subsystem is idle while the user reads it.
    stop();
    if (deviceType == device::DeviceTypeCom)
        bss::AnApplication::messageInformation(
            caption, tr("Failed to connect to device") + QStringLiteral(" %1").arg(QString::fromStdWString(m_comParams.portName)),
            QMessageBox::Ok);
    else if (deviceType == device::DeviceTypeTcpIp)
        bss::AnApplication::messageInformation(
            caption,
            tr("Failed to connect to server") + QStringLiteral(" %1").arg(QString::fromStdString(m_tcpIpParams.hostName)),
            QMessageBox::Ok);
    return false;
}

void GpsSubsystem::trackingStarted()
{
    // Remembers the rotation of the view from before the run, so that trackingStopped() can hand
    // it back; kUnset means there is none to restore.
    m_savedRotation = kUnset;
    try {
        emit cbkViewParam(nullptr, nullptr, &m_savedRotation);
    } catch (std::exception& ex) {
        // No active view: nothing to turn back at the end.
        VELM_REPORT_CAUGHT("", ex);
        m_savedRotation = kUnset;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        m_savedRotation = kUnset;
    }
    if (m_pGpsPositionsDlg)
        m_pGpsPositionsDlg->clearPositions();
    // Paired with the 32 at the end of this method; the tour is created and configured between the
    // two. centerMapToGPSPosition() uses the same pair.
    emit setBlockState(33);
    // The tour has to be created before its parameters are set, as the calls below address it by
    // kTourId.
    emit tourCreate(kTourId);
    emit tourSetParam(kTourId, QStringLiteral("TourHeadFile"), QStringLiteral("gps-vga.png"));
    emit tourSetParam(kTourId, QStringLiteral("TourHeadIndex"), QStringLiteral("1"));
    emit tourSetParam(kTourId, QStringLiteral("TourHeadAngle"), QStringLiteral("0"));
    emit tourSetParam(kTourId, QStringLiteral("TourMaxPositions"), QString::number(m_trail));
    emit tourSetParam(kTourId, QStringLiteral("TourLabelDifferenceX"), QStringLiteral("8"));
    emit tourSetParam(kTourId, QStringLiteral("TourLabelDifferenceY"), QStringLiteral("8"));
    // These three belong to a single run: the boundary warning is armed, the watchdog may ask
    // again, and the count of fixes without a position starts at 0.
    m_insideBoundary = true;
    m_watchdogDone = false;
    m_invalidPositionCount = 0;
    const beacon::ROperator gps(sfsDoc(), kRoot);
    // The tab opens unless the setting is 0. A missing key counts as 1.
    if (gps.read(L"gpspositionsview", 1, std::nothrow) != 0)
        showGpsPositionsTab(true);
    // A new panel has chosen its page in its constructor, but one left from an earlier run still
    // shows the idle page.
    if (m_pGpsPositionsDlg)
        m_pGpsPositionsDlg->showButtonsPage(trackingDeviceType());
    emit setBlockState(32);
}

void GpsSubsystem::stop()
{
    // Killed first and also without a thread, so no timer of this run can fire into a later one.
    // Calling stop() while idle is allowed and only closes the journey file besides.
    killWatchdog();
    if (m_pDeviceThread) {
        // While this is set fromCurrentThread() answers false, which is what makes the slots drop
        // the events delivered below.
        m_stopping = true;
        m_pDeviceThread->die();
        m_pDeviceThread->wait();
        // What the thread queued before it ended belongs to this run, which is over: delivered
        // now and dropped, it cannot end or move a later run.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete m_pDeviceThread;
        // Cleared before trackingStopped() and the signals, so anyone who asks through tracking()
        // or trackingDeviceType() already finds the subsystem idle.
        m_pDeviceThread = nullptr;
        m_stopping = false;
        trackingStopped();
        emit gpsTracking(false);
        emit gpsTrackingCom(false);
        emit gpsTrackingFile(false);
        emit gpsTrackingTcpIp(false);
    }
    // Closes the file after the thread has ended, when no more fixes can be written.
    setSaveToFile(false);
}

void GpsSubsystem::trackingStopped()
{
    emit tourDelete(kTourId);
    // Only the rotation carries a saved value; position and the other argument are passed as
    // kUnset.
    emit adaptView(Point32bit(kUnset, kUnset), kUnset, m_savedRotation);
    m_savedRotation = kUnset;
    if (m_pGpsPositionsDlg)
        m_pGpsPositionsDlg->showButtonsPage(device::DeviceTypeUnknown);
}

bool GpsSubsystem::fromCurrentThread() const
{
    // sender() is null when a slot is called directly and not through a signal, so such calls are
    // refused too. The test is valid only inside a slot that a signal has invoked.
    return !m_stopping && m_pDeviceThread && sender() == m_pDeviceThread;
}

void GpsSubsystem::allGpsDataReplayed()
{
    if (!fromCurrentThread())
        return;
    // Stopped before the message, so the finished run is cleaned up while the box is still open.
    stop();
    bss::AnApplication::messageInformation(tr("GPS"), tr("All data replayed."), QMessageBox::Ok);
}

void GpsSubsystem::newGpsData(gps::GpsData gpsData)
{
    // Fixes only of the running thread: none of a stopped one, none given by hand.
    if (!fromCurrentThread())
        return;
    const bool replay = trackingDeviceType() == device::DeviceTypeFile;
    if (!replay) {
        // Each fix from a receiver starts the full timeout again, so the timer fires only after a
        // silence of m_disconnectTime seconds.
        killWatchdog();
        startWatchdog();
    }
    centerMapToGPSPosition(&gpsData);
    if (m_pGpsPositionsDlg) {
        m_pGpsPositionsDlg->addGpsData(gpsData);
        // The thread is tested again because centerMapToGPSPosition() can open a message box, and
        // the run may have ended while it was open. gpsData is a copy and stays usable.
        if (replay && m_pDeviceThread)
            m_pGpsPositionsDlg->setReplayPosition(m_pDeviceThread->replayPercent());
    }
    writeJourney(gpsData);
}

void GpsSubsystem::tracking(bool& bTracking)
{
    bTracking = m_pDeviceThread != nullptr;
}

void GpsSubsystem::lastKnownGpsData(gps::GpsData& gpsData)
{
    if (m_pDeviceThread)
        gpsData = m_pDeviceThread->latestGpsData();
    else
        gpsData.invalidate();
}

// --- the map --------------------------------------------------------------------------------

int GpsSubsystem::viewRotation()
{
    // Without a view that answers, or after an exception, the rotation is 0 and the head is drawn
    // at the plain course angle.
    int rotation = 0;
    try {
        emit cbkViewParam(nullptr, nullptr, &rotation);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        rotation = 0;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        rotation = 0;
    }
    return rotation;
}

void GpsSubsystem::setHead(int index, int angle)
{
    emit tourSetParam(kTourId, QStringLiteral("TourHeadIndex"), QString::number(index));
    emit tourSetParam(kTourId, QStringLiteral("TourHeadAngle"), QString::number(angle));
}

void GpsSubsystem::centerMapToGPSPosition() { centerMapToGPSPosition(nullptr); }

void GpsSubsystem::centerMapToGPSPosition(const gps::GpsData* pGpsData)
{
    // Called without a fix, as from a menu or button, the method uses the latest one of the
    // running thread.
    gps::GpsData fix;
    if (pGpsData)
        fix = *pGpsData;
    else if (m_pDeviceThread)
        fix = m_pDeviceThread->latestGpsData();

    emit setBlockState(33);
    try {
        if (!fix.coordinateValid()) {
            // Short dropouts leave the head as it is: three fixes in a row without a position
            // change nothing, the fourth sets head 1. One fix with a position starts the count
            // again.
            if (++m_invalidPositionCount >= 4)
                setHead(1, 0);
        } else {
            m_invalidPositionCount = 0;
            bool show = true;
            // Only a fix in state FixValid is tested against the map area. Positions in another
            // state are still drawn, with head 0.
            if (fix.fixState() == gps::GpsData::FixValid) {
                if (!m_mapBoundary.isPointIn(fix.coordinate())) {
                    show = false;
                    if (m_insideBoundary) {
                        // Cleared before the box opens, because further fixes can arrive while it
                        // is shown and would each open another. The warning is armed again once a
                        // valid fix lies inside the area.
                        m_insideBoundary = false;
                        bss::AnApplication::messageWarning(tr("GPS"), tr("GPS data out of map boundaries"),
                                                           QMessageBox::Ok);
                    }
                } else {
                    m_insideBoundary = true;
                }
            }
            if (show) {
                ptolemaios::Position position;
                position.point = fix.coordinate();
                position.value = 0;
                position.tag = 0;
                position.type = ptolemaios::ptOrdinary;
                emit tourMovePosition(kTourId, position);
                emit tourSetParam(kTourId, QStringLiteral("TourLabel"), gpsPositionLabel(fix));
                // An unknown speed counts as standing still.
                const bool still = !fix.speedValid() || fix.speed() == 0;
                if (m_centerGpsPosition) {
                    bool move = true;
                    // A receiver at rest does not pull the map along with each small change; the
                    // view moves only when the point has left it. visible starts at 0, so without
                    // an answer the map is moved.
                    if (still) {
                        int visible = 0;
                        emit cbkViewTest(fix.coordinate(), visible);
                        move = visible == 0;
                    }
                    if (move)
                        emit adaptView(fix.coordinate(), m_rotateMap ? 60 : 40, !m_rotateMap, !m_rotateMap);
                }
                // Read after adaptView, which may have turned the view, so that the head angle
                // fits the current rotation.
                const int rotation = viewRotation();
                if (fix.fixState() != gps::GpsData::FixValid)
                    setHead(0, 0);
                else if (still)
                    setHead(1, 0);
                else if (!fix.courseValid())
                    setHead(0, 0);
                else
                    setHead(2, fix.course() + rotation);
            }
        }
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    // Placed after the handlers, so the 33 sent above gets its 32 even if a receiver of the
    // signals throws.
    emit setBlockState(32);
}

void GpsSubsystem::viewTouched(const int* params)
{
    // params must be null or hold at least nine integers, as entries 0, 4 and 8 are read below.
    if (!params || !m_pDeviceThread || !m_automaticCenterTurnOff)
        return;
    const gps::GpsData latest = m_pDeviceThread->latestGpsData();
    if (!latest.coordinateValid() || (params[0] & 2) != 0)
        return;
    // Starts at 1, unlike in centerMapToGPSPosition(): without an answer the position counts as
    // visible and centring is not switched off.
    int visible = 1;
    try {
        emit cbkViewTest(latest.coordinate(), visible);
    } catch (std::exception& ex) {
        // No view to test against: centring stays as it is.
        VELM_REPORT_CAUGHT("", ex);
        visible = 1;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        visible = 1;
    }
    // The user has moved the view away from the position, so following stops. The setter also
    // stores this in the settings and tells the listeners.
    if (visible == 0)
        setCenterGPSPosition(false);
    // Only the listeners are told here; m_rotateMap and the stored setting keep their values.
    if (params[4] == params[8])
        emit mapRotatingChanged(false);
}

QString GpsSubsystem::gpsPositionLabel(const gps::GpsData& gpsData)
{
    // A fix may carry only some of the values. Merging it into m_labelGpsData keeps the others
    // from earlier fixes, so lines of the label do not vanish between sentences.
    m_labelGpsData.mergeValid(gpsData);
    const gps::GpsData& fix = m_labelGpsData;
    QString text;
    auto item = [&text](const QString& value) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += value;
    };
    if (m_showCoordinates && fix.coordinateValid()) {
        std::wstring coordinates;
        // Takes the longitude first, then the latitude. If the conversion fails the line is left
        // out.
        if (m_pCoordinator->recalculateF(fix.longitude(), fix.latitude(), coordinates))
            item(QString::fromStdWString(coordinates));
    }
    velm::UnitConvertor* units = app().unitsConvertor();
    if (m_showAltitude && fix.altitudeValid() && units) {
        std::wstring altitude;
        units->format(fix.altitude(), velm::UnitConvertor::ShortLength, altitude, 0, velm::UnitConvertor::Decimals);
        item(QString::fromStdWString(altitude).trimmed());
    }
    if (m_showDate || m_showTime) {
        const bool dateValid = fix.date().valid(false);
        velm::Date date = fix.date();
        velm::Time time = fix.time();
        // The local day can differ from the received one, so both are converted together, even if
        // only one of them is shown. With just one valid value there is nothing to convert with,
        // and it is used as received.
        if (dateValid && fix.timeValid()) {
            const velm::DateTime local = velm::DateTime(date, time).toLocal();
            date = local.date();
            time = local.time();
        }
        const QLocale locale = QLocale::system();
        bool dateAdded = false;
        if (m_showDate && dateValid) {
            item(locale.toString(QDate(date.year(), date.month(), date.day()), QLocale::ShortFormat));
            dateAdded = true;
        }
        if (m_showTime && fix.timeValid()) {
            const QString clock =
                locale.toString(QTime(time.hour(), time.minute(), time.second()), QLocale::ShortFormat);
            // Date and time share one line, separated by a comma; the time gets its own line only
            // if no date was added.
            if (dateAdded)
                text += QStringLiteral(", ") + clock;
            else
                item(clock);
        }
    }
    if (m_showSpeed && fix.speedValid() && units) {
        std::wstring speed;
        units->format(fix.speed(), velm::UnitConvertor::Speed, speed, 0, velm::UnitConvertor::Decimals);
        item(QString::fromStdWString(speed).trimmed());
    }
    if (m_showCourse && fix.courseValid())
        item(tr("Course") + QStringLiteral(": ") + QString::number(fix.course()) + QChar(0x00B0));
    if (m_showSatellitesCount && fix.satellitesValid())
        item(tr("Satellites") + QStringLiteral(": ") + QString::number(fix.satellites()));
    return text;
}

// --- watchdog -------------------------------------------------------------------------------

void GpsSubsystem::startWatchdog()
{
    // startTimer() takes milliseconds, so the default of 15 seconds becomes 15000. An id of 0
    // stands for no timer, both here and in killWatchdog().
    m_watchdogTimerId = m_disconnectTime > 0 ? startTimer(m_disconnectTime * 1000) : 0;
}

void GpsSubsystem::killWatchdog()
{
    if (m_watchdogTimerId != 0)
        killTimer(m_watchdogTimerId);
    m_watchdogTimerId = 0;
}

void GpsSubsystem::timerEvent(QTimerEvent* event)
{
    // Timers that are not the watchdog belong to the base class.
    if (event->timerId() != m_watchdogTimerId) {
        bss::ASubsystem::timerEvent(event);
        return;
    }
    // Qt timers repeat until they are killed; this makes the watchdog fire once per start.
    killWatchdog();
    // After one question in a run the watchdog stays quiet, even if the user chose to stay
    // connected and data stops again. trackingStarted() clears the flag for the next run.
    if (m_watchdogDone)
        return;
    // Set before asking: fixes that arrive while the question is open must not ask again.
    m_watchdogDone = true;
    if (m_disconnectAutomatically) {
        stop();
    } else if (bss::AnApplication::messageQuestion(tr("GPS"),
                                                   tr("There is no GPS data coming from the selected port. Disconnect?"),
                                                   QMessageBox::Yes, QMessageBox::No) == QMessageBox::Yes) {
        // The run may already have ended while the question was open; stop() copes with a missing
        // thread.
        stop();
    }
}

// --- journey file ---------------------------------------------------------------------------

void GpsSubsystem::untickSaveBox()
{
    // If the box was ticked, this calls back into setSaveToFile(false). Callers therefore drop
    // m_pJourneyFile first, so that the nested call finds nothing to close.
    if (m_pGpsPositionsDlg)
        m_pGpsPositionsDlg->setSaveToFileChecked(false);
}

void GpsSubsystem::closeJourneyFile()
{
    if (!m_pJourneyFile)
        return;
    // The file is written through a buffer, so a failed write may show up only on closing. The
    // failure is logged and the object is released in either case.
    if (!m_pJourneyFile->close())
        g_log.error(false, L"%ls", L"GPS: the journey file was not written completely");
    m_pJourneyFile.reset();
}

void GpsSubsystem::setSaveToFile(bool on)
{
    if (!on) {
        closeJourneyFile();
        return;
    }
    // A file still open is finished before the user is asked for another, so two journeys never
    // share one driver.
    closeJourneyFile();
    QString name =
        bss::AnApplication::saveFileName(nullptr, tr("Save journey to"), QString(), tr("NMEA files (*.nmea)"));
    if (name.isEmpty()) {
        untickSaveBox();
        return;
    }
    const filedriver::FilePath path(name.toStdWString());
    // Only the file name is searched, so a dot in a folder name does not count: "trip" becomes
    // "trip.nmea", while "trip.txt" stays as typed.
    if (path.extractFileName(false).find(L'.') == std::wstring::npos)
        name += QStringLiteral(".nmea");
    // A file that cannot be opened is reported and the box is unticked, so it does not claim a
    // recording; tracking goes on without it.
    try {
        m_pJourneyFile = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(name.toStdWString()),
                                                                  filedriver::fmWriteBuffered);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        m_pJourneyFile.reset();
        untickSaveBox();
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        m_pJourneyFile.reset();
        untickSaveBox();
    }
}

void GpsSubsystem::writeJourney(const gps::GpsData& gpsData)
{
    if (!m_pJourneyFile)
        return;
    try {
        const std::string sentences = protocol::NmeaEncoder::encode(gpsData);
        if (!sentences.empty() &&
            m_pJourneyFile->write(sentences.data(), static_cast<unsigned>(sentences.size())) != sentences.size())
            VELM_THROW(velm::exception("GpsSubsystem: can't write the journey file"));
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        // After a failed write the journey ends here: the file is closed and later fixes find no
        // file, while map and panel keep following the run.
        m_pJourneyFile->close();
        m_pJourneyFile.reset();
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        m_pJourneyFile->close();
        m_pJourneyFile.reset();
    }
}

} // namespace gps_qt
