#pragma once

// Vehicles on the map. Every vehicle owns two tours that the map view draws (a head picture with
// a label and a tail of earlier positions): the live tour, which follows the positions arriving
// from the vehicle, and the history tour, which shows a track or a replay from the history dock.
// MapTracks draws nothing itself: it emits the tour signals that the circuit carries to the map
// view, builds a position's label from the "/TRACKER" settings, marks positions with their type
// (journey boundary, input switched on or off) and turns a click on a tour position back into
// trackPositionClicked. GUI thread only.
//
// Tour ids: live 1000 + 2 x vehicle id, history 1001 + 2 x vehicle id. The tour time of a
// position packs its stored (UTC) date and time: bits 26-31 year - 2000, 22-25 month, 17-21 day,
// 0-16 the second of the day. Years outside 2000-2063 cannot be packed; such positions carry
// time 0.

#include "bss/block_state.h"
#include "common/date_time.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "ptolemaios/tour.h"
#include "vhl/vhl_data.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace convertor {
class Coordinator;
}
namespace vehicles {
class Vehicle;
}

namespace tracker {

class TrackerSubsystem;

class MapTracks : public QObject {
    Q_OBJECT

public:
    explicit MapTracks(TrackerSubsystem* subsystem);
    ~MapTracks() override;

    static std::uint32_t liveTourId(std::uint32_t vehicleId) { return 1000 + 2 * vehicleId; }
    static std::uint32_t historyTourId(std::uint32_t vehicleId) { return 1001 + 2 * vehicleId; }
    static std::uint32_t packTourTime(const velm::DateTime& time);
    static velm::DateTime unpackTourTime(std::uint32_t packed);
    // The tour position of a record: its point and packed time, ordinary type.
    static ptolemaios::Position tourPosition(const vhl::VhlData& record);

    void xmlDocumentsChanged(bool bPDCDocChanged, bool bSFSDocChanged, bool bMapDocChanged);
    // Sets the parameters of a tour that exists (it makes none).
    void vehicleTourCreate(vehicles::Vehicle& vehicle, bool bLive, bool bInfinite, bool bSetMaxPositions);
    // A fresh, empty tour with its parameters.
    void vehicleTourRecreate(vehicles::Vehicle& vehicle, bool bLive, bool bInfinite);
    void vehicleTourDelete(vehicles::Vehicle& vehicle, bool bLive);
    // Shows one position; iVhlData 0 starts a new series (and a new tour).
    void vehicleTourMovePosition(vehicles::Vehicle& vehicle, const ptolemaios::Position& position,
                                 const vhl::VhlData& vhlData, uint iVhlData, bool bLive, bool bAdaptView);
    // A whole track on the history tour.
    void vehicleTourShowTrack(vehicles::Vehicle& vehicle, const std::vector<ptolemaios::Position>& positions,
                              bool bAdaptView);
    void tourPositionType(vehicles::Vehicle& vehicle, ptolemaios::Position& position, const vhl::VhlData& current,
                          const vhl::VhlData& previous);
    QString tourLabel(const vehicles::Vehicle& vehicle, const vhl::VhlData& vhlData) const;
    vehicles::Vehicle* tourVehicle(uint idx) const;

public slots:
    void mouseTourSelection(ptolemaios::PositionInfo positionInfo);

signals:
    void tourCreate(uint idx);
    void tourDelete(uint idx);
    void tourExists(uint idx, bool& bSpriteExists);
    void tourMovePosition(uint idx, ptolemaios::Position position);
    void tourMovePosition(uint idx, std::vector<ptolemaios::Position> positions);
    void tourSetParam(uint idx, QString parName, QString parValue);
    void adaptView(Point32bit position, int percent, bool bCentered, bool bFixed);
    void adaptView(Rect32bit geoRectangle, bool bCanZoomIn);
    void trackPositionClicked(vehicles::Vehicle* pVehicle, velm::DateTime dateTime);
    void setBlockState(BlockState state);

private:
    std::uint32_t tourId(const vehicles::Vehicle& vehicle, bool live) const;

    TrackerSubsystem* m_pSubsystem;
    bool m_showName = true;
    bool m_showDate = false;
    bool m_showTime = false;
    bool m_showCoordinate = false;
    bool m_showAltitude = false;
    bool m_showSpeed = false;
    bool m_showCourse = false;
    bool m_showInput1 = false;
    bool m_showInput2 = false;
    int m_bubbleTransparency = 0;
    int m_trailLength = 100;
    std::unique_ptr<convertor::Coordinator> m_pCoordinator;
    // The record moved last on each tour: interleaved vehicles never compare with each other.
    std::map<std::uint32_t, vhl::VhlData> m_previous;
};

} // namespace tracker
