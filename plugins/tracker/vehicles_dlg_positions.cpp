// Last positions on the map and auto zoom: a position delivered by a tracking hardware moves the
// vehicle's live tour, and while "zoom to selected vehicles" is on the view keeps every ticked
// vehicle in sight; the user who moves a ticked vehicle out of sight switches it off.

#include "plugins/tracker/vehicles_dlg.h"

#include "plugins/tracker/map_block.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/tracker_subsystem.h"

#include "vehicles/vehicle.h"
#include "widgets/drag_drop_widgets.h"

#include <QCheckBox>
#include <QTimer>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tracker {

void VehiclesDlg::showVehicleOnMap(vehicles::Vehicle& vehicle, const vhl::VhlData& fix, uint index)
{
    if (MapTracks* tracks = m_pSubsystem->mapTracks())
        tracks->vehicleTourMovePosition(vehicle, MapTracks::tourPosition(fix), fix, index, true, false);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle, const vhl::VhlData* pVhlData, uint iVhlData,
                                          bool bCheckAutozoom)
{
    // A received position joins the positions of the moment: the map is drawn and the auto zoom
    // checked once for all of them, however many units report.
    const bool received = pVehicle && pVhlData;
    if (received && !m_pPositionsTimer->isActive()) {
        emit setBlockState(33);
        m_pPositionsTimer->start();
        // The end of this batch decides whether the waiting auto zoom follows now.
        m_pAutoZoomTimer->stop();
    }
    std::optional<MapBlock<VehiclesDlg>> block;
    if (!received)
        block.emplace(*this);
    const std::vector<vehicles::Vehicle*> vehicles =
        pVehicle ? std::vector<vehicles::Vehicle*>{pVehicle} : selectedVehicles(true);
    for (vehicles::Vehicle* vehicle : vehicles) {
        const vhl::VhlData fix = pVehicle && pVhlData ? *pVhlData : vehicle->vhlDataLast(false);
        if (!fix.coordinateValid() || !fix.date().valid(false))
            continue;
        showVehicleOnMap(*vehicle, fix, iVhlData);
        vehicle->setLastPositionVisible(true);
    }
    if (pVehicle && pVhlData)
        checkVehicleAlarms(*pVehicle);
    if (received && iVhlData == 0)
        m_newVehicleReceived = true;
    if (bCheckAutozoom && pVehicle && iVhlData == 0) {
        if (QTreeWidgetItem* item = itemOfObject(pVehicle))
            item->setCheckState(0, Qt::Checked);
        m_pZoomCheckBox->setChecked(true);
        m_bAutoZoom = m_pZoomCheckBox->isChecked();
    }
    if (!received)
        zoomToAutoZoomVehicles();
}

void VehiclesDlg::showReceivedPositions()
{
    // A fleet that starts reports its vehicles over several batches, each widening the frame:
    // the view waits until they are all there and moves once, rather than once a batch with the
    // whole map drawn anew each time. The frame is the one of the whole fleet either way.
    if (std::exchange(m_newVehicleReceived, false) && m_bAutoZoom && ++m_autoZoomWaiting < kAutoZoomWaitBatches)
        m_pAutoZoomTimer->start();
    else
        zoomToAutoZoomVehicles();
    emit setBlockState(32);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle, const vhl::VhlData* pVhlData, uint iVhlData)
{
    vehicleShowLastPosition(pVehicle, pVhlData, iVhlData, true);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle, const vhl::VhlData* pVhlData)
{
    vehicleShowLastPosition(pVehicle, pVhlData, 0, true);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle)
{
    vehicleShowLastPosition(pVehicle, static_cast<const vhl::VhlData*>(nullptr), 0, true);
}

void VehiclesDlg::vehicleShowLastPosition()
{
    vehicleShowLastPosition(nullptr, static_cast<const vhl::VhlData*>(nullptr), 0, true);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData,
                                          bool bScheduled)
{
    vehicleShowLastPosition(pVehicle, &vhlData, iVhlData, !bScheduled);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData)
{
    vehicleShowLastPosition(pVehicle, &vhlData, iVhlData, true);
}

void VehiclesDlg::vehicleShowLastPosition(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData)
{
    vehicleShowLastPosition(pVehicle, &vhlData, 0, true);
}

void VehiclesDlg::vehicleHideLastPosition()
{
    for (vehicles::Vehicle* vehicle : selectedVehicles(true)) {
        if (MapTracks* tracks = m_pSubsystem->mapTracks())
            tracks->vehicleTourDelete(*vehicle, true);
        vehicle->setLastPositionVisible(false);
    }
}

void VehiclesDlg::vehicleHideTrack()
{
    for (vehicles::Vehicle* vehicle : selectedVehicles(true))
        if (MapTracks* tracks = m_pSubsystem->mapTracks())
            tracks->vehicleTourDelete(*vehicle, false);
}

void VehiclesDlg::zoomToAutoZoomVehicles()
{
    m_pAutoZoomTimer->stop();
    m_autoZoomWaiting = 0;
    if (!m_bAutoZoom)
        return;
    m_autoZoomPositions.clear();
    Rect32bit bounds;
    for (QTreeWidgetItem* item : allItems()) {
        vehicles::AVehiclesBase* object = objectOfItem(item);
        if (!object || object->type() != vehicles::Vehicle::m_type || item->checkState(0) != Qt::Checked)
            continue;
        const vhl::VhlData last = static_cast<vehicles::Vehicle*>(object)->vhlDataLast(false);
        if (!last.coordinateValid())
            continue;
        const Point32bit at = last.coordinate();
        bounds = Rect32bit(std::min(bounds.x0, at.x - 1), std::min(bounds.y0, at.y - 1), std::max(bounds.x1, at.x),
                           std::max(bounds.y1, at.y));
        m_autoZoomPositions.push_back(at);
    }
    int visible = 1;
    emit cbkViewTest(m_autoZoomPositions, true, visible);
    if (visible != 0 || m_autoZoomPositions.empty())
        return;
    // The frame is centred on the median vehicle and reaches every vehicle: the bounding box put
    // its middle between a fleet and one vehicle far from it, which left the fleet in a corner of
    // the view. Where the median is the box's middle (one or two vehicles, a fleet spread evenly)
    // the box stays as it was. In 64 bits: a frame around a far vehicle may reach past an int.
    const auto median = [&](int Point32bit::*axis) {
        std::vector<std::int64_t> values;
        values.reserve(m_autoZoomPositions.size());
        for (const Point32bit& at : m_autoZoomPositions)
            values.push_back(at.*axis);
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    const auto frameAxis = [&](int Point32bit::*axis, std::int64_t& low, std::int64_t& high) {
        const std::int64_t centre = median(axis);
        const std::int64_t half = std::max(centre - low, high - centre);
        if (2 * half > high - low + 1) {
            low = std::min(low, centre - half);
            high = std::max(high, centre + half);
        }
        const std::int64_t size = high - low + 1;
        low -= size / 12;
        high += size / 6 - size / 12;
    };
    std::int64_t x0 = bounds.x0, y0 = bounds.y0, x1 = bounds.x1, y1 = bounds.y1;
    frameAxis(&Point32bit::x, x0, x1);
    frameAxis(&Point32bit::y, y0, y1);
    const auto clamped = [](std::int64_t value) {
        return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const Rect32bit frame(clamped(x0), clamped(y0), clamped(x1), clamped(y1));
    emit adaptView(frame, false);
}

void VehiclesDlg::viewTouched(const int*)
{
    if (!m_bAutoZoom || m_autoZoomPositions.empty())
        return;
    int visible = 1;
    emit cbkViewTest(m_autoZoomPositions, true, visible);
    if (visible != 0)
        return;
    m_bAutoZoom = false;
    const QSignalBlocker blocker(m_pZoomCheckBox);
    m_pZoomCheckBox->setChecked(false);
}

void VehiclesDlg::autoZoomingChanged()
{
    m_bAutoZoom = m_pZoomCheckBox->isChecked();
    if (m_bAutoZoom)
        zoomToAutoZoomVehicles();
}

void VehiclesDlg::vehicleAutoZoomingChanged(QTreeWidgetItem* pVehicleListViewItem)
{
    vehicles::AVehiclesBase* object = objectOfItem(pVehicleListViewItem);
    if (object && object->type() == vehicles::Vehicle::m_type)
        static_cast<vehicles::Vehicle*>(object)->setAutoZoom(pVehicleListViewItem->checkState(0) == Qt::Checked);
}

} // namespace tracker
