// The vehicles dock's context menu and the work it starts on the selected vehicles: the actions
// their hardware offers (each listed once), locate, track and history download from the main
// window's menus, their scheduled actions, and the reports of the loaded reporters.

#include "plugins/tracker/vehicles_dlg.h"

#include "plugins/tracker/remote_command_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicle_scheduling_dlg.h"

#include "beacon/r_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/transcoder.h"
#include "reporting/reported_vehicle.h"
#include "vehicles/vehicle.h"
#include "widgets/drag_drop_widgets.h"

#include "velm/reporter_velm.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSignalMapper>
#include <QTreeWidgetItem>

#include <algorithm>

namespace tracker {

namespace {

// The journey rules and report settings of a report, read afresh from the settings.
void reportRules(beacon::Doc* settings, vehicles::JourneySeparator& separator,
                 reporter::AReporter::ReportSettings& reportSettings)
{
    // Both callers start from JourneySeparator(0), so each rule the report depends on is set here;
    // without the first setter the separation would stay at that 0 instead of the stored value or
    // its fallback of 300.
    const beacon::ROperator tracker(settings, L"/TRACKER");
    const auto value = [&](const wchar_t* key, int byDefault) { return tracker.read(key, byDefault, std::nothrow); };
    const bool hidePrivate = value(L"private_journey_hide", 0) != 0;
    separator.setSecondsToSeparateJourneys(static_cast<unsigned>(value(L"journey_separation", 300)));
    separator.setJourneyIndicatorInputNumber(static_cast<unsigned>(value(L"journey_input_indicator", 0)));
    separator.setInputOnWhenJourney(value(L"journey_input_status", 1) != 0);
    // The configured private input is passed on only while hiding is on. With private_journey_hide
    // at 0 and private_journey_input at 3 the separator receives 0, so the input number and the
    // flag in reportSettings always change together.
    separator.setPrivateJourneyIndicatorInputNumber(
        hidePrivate ? static_cast<unsigned>(value(L"private_journey_input", 0)) : 0u);
    separator.setInputOnWhenPrivateJourney(value(L"private_journey_status", 1) != 0);
    separator.setMinJourneyMeters(static_cast<unsigned>(value(L"journey_min_distance", 500)));
    separator.setMinJourneySeconds(static_cast<unsigned>(value(L"journey_min_time", 60)));
    reportSettings.hidePrivateJourneys = hidePrivate;
}

} // namespace

// Walks the selected vehicles in tree order and keeps the first definition met under each name.
// When two devices offer the same name, the menu therefore shows the user name given by the
// earlier vehicle. Vehicles without hardware add nothing, and the result is empty when no vehicle
// is selected.
std::vector<thd::TrackingHardwareActionDefinition> VehiclesDlg::hardwareActionDefinitions() const
{
    std::vector<thd::TrackingHardwareActionDefinition> found;
    for (const vehicles::Vehicle* vehicle : selectedVehicles(true)) {
        const thd::ATrackingHardware* hardware = vehicle->hardware();
        if (!hardware)
            continue;
        for (const thd::TrackingHardwareActionDefinition& definition :
             hardware->actionsDefinitions(vehicle->firmwareVersion())) {
            const std::string name = definition.name();
            if (std::none_of(found.begin(), found.end(),
                             [&](const thd::TrackingHardwareActionDefinition& d) { return d.name() == name; }))
                found.push_back(definition);
        }
    }
    return found;
}

QSignalMapper* VehiclesDlg::actionsMapper()
{
    if (!m_pActionsMapper) {
        m_pActionsMapper = new QSignalMapper(this);
        connect(m_pActionsMapper, SIGNAL(mappedInt(int)), this, SLOT(vehicleHardwareActionSelected(int)));
    }
    return m_pActionsMapper;
}

// Runs through the definitions from last to first and puts each one ahead of the current front
// entry, which leaves them in their own order above whatever the menu already held. For A, B, C
// the insertions are C (index 0), B (index 1), A (index 2), and the menu reads A, B, C. Separators
// use up no index.
void VehiclesDlg::fillActionsMenu(QMenu& menu, const std::vector<thd::TrackingHardwareActionDefinition>& definitions)
{
    QSignalMapper* mapper = actionsMapper();
    int index = 0;
    for (auto it = definitions.rbegin(); it != definitions.rend(); ++it) {
        // Looked up again on each turn because the previous insertion became the new front. For an
        // empty menu it is null, and Qt then appends.
        QAction* first = menu.actions().isEmpty() ? nullptr : menu.actions().front();
        if (it->name() == thd::TrackingHardwareActionDefinition::kSeparator) {
            menu.insertSeparator(first);
            continue;
        }
        // The converted user name is the lookup key in that translation context; Qt returns the
        // key itself when no translation is loaded. The menu is the action's parent, so the action
        // goes with it and the mapper drops its mapping.
        auto* action = new QAction(
            QCoreApplication::translate("thd_velm::TrackingHardwareVelm",
                                        velm::Transcoder::codepage(it->userName()).c_str()),
            &menu);
        menu.insertAction(first, action);
        connect(action, SIGNAL(triggered()), mapper, SLOT(map()));
        mapper->setMapping(action, index);
        // Indexes restart at 0 for each menu and getVehicleActionsSubmenu does not clear the map,
        // so an entry left under the same index has to be overwritten; a plain insert would keep
        // the old definition.
        m_actionDefinitions.insert_or_assign(index, *it);
        ++index;
    }
}

std::unique_ptr<QMenu> VehiclesDlg::vehiclesContextMenu(const QPoint& position)
{
    m_actionDefinitions.clear();
    // Adds the item under the cursor to the selection without dropping the others. It has to come
    // before the definitions are gathered, since they are read from the selection. Over empty
    // space itemAt gives null and the selection stays as it was.
    if (QTreeWidgetItem* item = m_pVehiclesTreeWidget->itemAt(position))
        item->setSelected(true);
    auto menu = std::make_unique<QMenu>(this);
    m_pSubsystem->app().populateActionList(QStringLiteral("VEHICLES_CTX"), menu.get());
    const std::vector<thd::TrackingHardwareActionDefinition> definitions = hardwareActionDefinitions();
    if (!definitions.empty()) {
        // The separator goes to the front first; fillActionsMenu then inserts ahead of it, so it
        // ends up between the hardware actions and the populated entries.
        menu->insertSeparator(menu->actions().isEmpty() ? nullptr : menu->actions().front());
        fillActionsMenu(*menu, definitions);
    }
    const std::vector<reporter::AReporter*>& reporters = m_pSubsystem->reporters();
    // Found by object name among the entries just populated, so this must follow
    // populateActionList. If it is null, no reports are listed.
    QMenu* reportsMenu = menu->findChild<QMenu*>(QStringLiteral("historyReporters"));
    if (!selectedVehicles(true).empty() && !reporters.empty() && reportsMenu) {
        if (!m_pReportsMapper) {
            m_pReportsMapper = new QSignalMapper(this);
            connect(m_pReportsMapper, SIGNAL(mappedInt(int)), this, SLOT(reportSelected(int)));
        }
        reportsMenu->clear();
        for (std::size_t j = 0; j < reporters.size(); ++j) {
            const std::vector<std::wstring> names = reporters[j]->reports();
            for (std::size_t i = 0; i < names.size(); ++i) {
                QAction* action = reportsMenu->addAction(QString::fromStdWString(names[i]));
                connect(action, SIGNAL(triggered()), m_pReportsMapper, SLOT(map()));
                // Packs reporter and report into the one int a mapper carries: report 3 of
                // reporter 2 becomes 2003, which reportSelected takes apart again. This relies on
                // report numbers staying below 1000.
                m_pReportsMapper->setMapping(action, static_cast<int>(j * 1000 + i));
            }
        }
    }
    return menu;
}

void VehiclesDlg::showVehiclesContextMenu(QPoint position)
{
    try {
        const std::unique_ptr<QMenu> menu = vehiclesContextMenu(position);
        // The position is in viewport coordinates, while exec expects global ones.
        menu->exec(m_pVehiclesTreeWidget->viewport()->mapToGlobal(position));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

// Leaves pSubMenu untouched when the selection offers no actions, so the caller must initialise
// it. A created menu is a child of the dock, which deletes it at the latest with itself.
void VehiclesDlg::getVehicleActionsSubmenu(QMenu*& pSubMenu)
{
    const std::vector<thd::TrackingHardwareActionDefinition> definitions = hardwareActionDefinitions();
    if (definitions.empty())
        return;
    pSubMenu = new QMenu(this);
    fillActionsMenu(*pSubMenu, definitions);
}

void VehiclesDlg::vehicleHardwareActionSelected(int actionDefinitionIndex)
{
    // An index without an entry is ignored. The vehicles are read from the selection when the
    // action fires, not when the menu was built.
    const auto found = m_actionDefinitions.find(actionDefinitionIndex);
    if (found == m_actionDefinitions.end())
        return;
    // A copy: the queued actions may outlive this menu's entries.
    const thd::TrackingHardwareActionDefinition definition = found->second;
    VehicleQt::vehiclesActionExecute(m_pSubsystem, selectedVehicles(true), &definition, false,
                                     device::DeviceTypeUnknown, false, 0, 0);
}

// Needs no menu and no m_actionDefinitions: the action is named by its id, and the selection at
// the moment of the call is handed over, even if empty.
void VehiclesDlg::executeActionById(const std::string& id)
{
    VehicleQt::vehiclesActionExecuteById(m_pSubsystem, selectedVehicles(true), id, false, device::DeviceTypeUnknown,
                                         false, 0, 0);
}

void VehiclesDlg::actionLocate()
{
    executeActionById("locate");
}

void VehiclesDlg::actionTrack()
{
    executeActionById("track");
}

void VehiclesDlg::actionDownloadHistory()
{
    executeActionById("download_history");
}

// Appends to reported, so callers pass an empty vector. When it returns false, none of the three
// outputs has been touched; when it returns true, reported holds at least one vehicle.
bool VehiclesDlg::reportRequest(std::vector<reporter::ReportedVehicle>& reported,
                                vehicles::JourneySeparator& separator,
                                reporter::AReporter::ReportSettings& settings) const
{
    const std::vector<vehicles::Vehicle*> vehicles = selectedVehicles(true);
    if (vehicles.empty()) {
        bss::AnApplication::messageInformation(tr("Tracking"), tr("No vehicle selected."), QMessageBox::Ok);
        return false;
    }
    reportRules(m_pSubsystem->sfsDoc(), separator, settings);
    for (vehicles::Vehicle* vehicle : vehicles) {
        // Reports read the days: positions of a vehicle being tracked still wait in its downloads.
        vehicle->mergeNewVhlData();
        reported.emplace_back(vehicle);
    }
    return true;
}

void VehiclesDlg::reportSelected(int reportIndex)
{
    std::vector<reporter::ReportedVehicle> reported;
    vehicles::JourneySeparator separator(0);
    reporter::AReporter::ReportSettings settings;
    if (!reportRequest(reported, separator, settings))
        return;
    // Reverses the packing of the reports menu: 2003 gives reporter 2 here and report 3 in the
    // call below.
    const auto reporterIndex = static_cast<std::size_t>(reportIndex / 1000);
    const std::vector<reporter::AReporter*>& reporters = m_pSubsystem->reporters();
    // The sign needs its own test: integer division rounds toward zero, so -1 / 1000 is 0 and
    // would pass as the first reporter.
    if (reportIndex < 0 || reporterIndex >= reporters.size())
        return;
    reporters[reporterIndex]->doReport(static_cast<unsigned>(reportIndex % 1000), reported, separator, settings);
}

void VehiclesDlg::reportNearest(Point32bit position)
{
    const std::vector<reporter::AReporter*>& reporters = m_pSubsystem->reporters();
    const auto velm = std::find_if(reporters.begin(), reporters.end(),
                                   [](reporter::AReporter* r) { return r->reportId() == QLatin1String("VELM"); });
    // Checked before reportRequest, so without this reporter the call ends silently, with no
    // message about the selection and no positions merged.
    if (velm == reporters.end())
        return;
    std::vector<reporter::ReportedVehicle> reported;
    vehicles::JourneySeparator separator(0);
    reporter::AReporter::ReportSettings settings;
    if (!reportRequest(reported, separator, settings))
        return;
    // The journey reports plug-in is the one reporter of that id; its location report is its own.
    static_cast<reporter_velm::ReporterVelm*>(*velm)->reportNearest(reported, separator, settings, position);
}

void VehiclesDlg::sendRemoteCommand()
{
    // The dialog opens whatever the selection: the vehicles that cannot take the command are
    // refused when it is sent.
    RemoteCommandDlg dialog(m_pSubsystem, bss::AnApplication::mainWindow());
    // The selection is read only after the dialog is accepted; cancelling sends nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    VehicleQt::sendRemoteCommand(m_pSubsystem, selectedVehicles(true),
                                 velm::Transcoder::codepage(dialog.command().toStdWString()), dialog.throughGprsServer());
}

void VehiclesDlg::vehiclesSchedule()
{
    std::vector<vehicles::Vehicle*> vehicles = selectedVehicles(true);
    if (vehicles.empty()) {
        bss::AnApplication::messageInformation(tr("Tracking"), tr("No vehicle selected."), QMessageBox::Ok);
        return;
    }
    // The dialog receives the address of the local vector, which therefore has to be declared
    // before it, so that it is destroyed after the dialog.
    VehicleSchedulingDlg dialog(m_pSubsystem, &vehicles, this);
    dialog.exec();
}

} // namespace tracker
