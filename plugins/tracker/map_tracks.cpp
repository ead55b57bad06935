/*
 * Keeps the map's tours in step with vehicle records by emitting tour signals. xmlDocumentsChanged
 * caches the label and trail settings that later calls read, so a change shows only in what is
 * emitted afterwards. A single record goes through vehicleTourMovePosition, which compares it with
 * the record kept in m_previous for the same tour, makes the tour when needed, then sends the
 * position and its label. vehicleTourShowTrack sends a whole track at once and leaves the
 * positions' types as the caller set them. A click comes back as a tour id and a packed time,
 * which are decoded into vehicle and date.
 */
#include "plugins/tracker/map_tracks.h"

#include "plugins/tracker/map_block.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "beacon/r_operator.h"
#include "bss/an_application.h"
#include "common/colour.h"
#include "common/convertor/coordinator.h"
#include "common/transcoder.h"
#include "common/unit_convertor.h"
#include "vehicles/vehicle.h"
#include "widgets/qt_date_time.h"

#include <QMetaType>
#include <QRect>

namespace tracker {

namespace {


// Serves as the previous record where a tour's series has none yet. tourPositionType marks nothing
// when the previous date or time is invalid, so a first position is not taken for a switched input
// or a new journey.
vhl::VhlData noRecord()
{
    vhl::VhlData record;
    record.invalidate();
    record.setStatus(vhl::VhlData::kNoStatus);
    return record;
}

QString colourText(const velm::Colour& colour)
{
    return QString::fromStdWString(colour.print());
}

} // namespace

MapTracks::MapTracks(TrackerSubsystem* subsystem)
    : m_pSubsystem(subsystem), m_pCoordinator(std::make_unique<convertor::Coordinator>())
{
    // A queued connection can carry a type of our own only when it is registered; Qt drops the
    // call with a warning otherwise. The names must match the spelling in the signal signatures.
    qRegisterMetaType<ptolemaios::Position>("ptolemaios::Position");
    qRegisterMetaType<ptolemaios::PositionInfo>("ptolemaios::PositionInfo");
    qRegisterMetaType<std::vector<ptolemaios::Position>>("std::vector<ptolemaios::Position>");
    qRegisterMetaType<velm::DateTime>("velm::DateTime");
    qRegisterMetaType<vehicles::Vehicle*>("vehicles::Vehicle*");
    m_pCoordinator->setCalculateMode(convertor::CalculateTextForm, convertor::TextFormLong);
    registerInTrackerCircuit(subsystem->app(), QStringLiteral("TRACKERSYS-MAPTRACKS"), this);
}

MapTracks::~MapTracks() = default;

// Gives 0 for an invalid date or time as well. No real moment packs to 0, since a valid month is
// at least 1. For 5 March 2024, 01:02:03, the fields are 24, 3, 5 and 3723, which together make
// 1623854731. The second of the day is at most 86399 and fits in 17 bits; the year offset is at
// most 63 and fits in 6.
std::uint32_t MapTracks::packTourTime(const velm::DateTime& time)
{
    const velm::Date& date = time.date();
    const velm::Time& clock = time.time();
    if (!date.valid(false) || !clock.valid() || date.year() < 2000 || date.year() > 2063)
        return 0;
    return (static_cast<std::uint32_t>(date.year() - 2000) << 26) | (static_cast<std::uint32_t>(date.month()) << 22) |
           (static_cast<std::uint32_t>(date.day()) << 17) |
           static_cast<std::uint32_t>(clock.hour() * 3600 + clock.minute() * 60 + clock.second());
}

// Reverses packTourTime without checking its input: a second of 3723 gives 1 hour, 2 minutes and 3
// seconds. A packed 0 comes out as month 0, day 0 of 2000, which is no calendar date.
velm::DateTime MapTracks::unpackTourTime(std::uint32_t packed)
{
    const std::uint32_t seconds = packed & 0x1FFFF;
    return velm::DateTime(velm::Date(2000 + (packed >> 26), (packed >> 22) & 15, (packed >> 17) & 31),
                          velm::Time(seconds / 3600, seconds % 3600 / 60, seconds % 60));
}

// The date and time go in as the record stores them, without conversion to local time, so that a
// click on the position unpacks to the time of the record itself.
ptolemaios::Position MapTracks::tourPosition(const vhl::VhlData& record)
{
    ptolemaios::Position position;
    position.point = record.coordinate();
    position.value = packTourTime(velm::DateTime(record.date(), record.time()));
    position.tag = 0;
    position.type = ptolemaios::ptOrdinary;
    return position;
}

std::uint32_t MapTracks::tourId(const vehicles::Vehicle& vehicle, bool live) const
{
    return live ? liveTourId(vehicle.id()) : historyTourId(vehicle.id());
}

// Only the settings document matters here. Without a change to it, or without the document, the
// values read before stay in force.
void MapTracks::xmlDocumentsChanged(bool, bool bSFSDocChanged, bool)
{
    beacon::Doc* settings = m_pSubsystem->sfsDoc();
    if (!bSFSDocChanged || !settings)
        return;
    const beacon::ROperator tracker(settings, L"/TRACKER");
    const auto flag = [&](const wchar_t* key, int byDefault) { return tracker.read(key, byDefault, std::nothrow) != 0; };
    m_showName = flag(L"show_name", 1);
    m_showDate = flag(L"show_date", 0);
    m_showTime = flag(L"show_time", 0);
    m_showCoordinate = flag(L"show_coordinate", 0);
    m_showAltitude = flag(L"show_altitude", 0);
    m_showSpeed = flag(L"show_speed", 0);
    m_showCourse = flag(L"show_course", 0);
    m_showInput1 = flag(L"show_input_1", 0);
    m_showInput2 = flag(L"show_input_2", 0);
    m_bubbleTransparency = tracker.read(L"bubble_transparency", 0, std::nothrow);
    m_trailLength = tracker.read(L"trail_length", 100, std::nothrow);

    const beacon::ROperator mpv(settings, L"/MPV");
    const std::wstring system = mpv.read(L"coordinate", std::nothrow);
    // Picks the conversion whose id is the coordinate system named under /MPV. When there is none,
    // the coordinator is given an empty recipe rather than left with that of the system chosen
    // before.
    const beacon::ROperator conversion(settings, L"/MPV/conversion", L"id", system.c_str());
    const std::wstring recipe = conversion.isValid() ? conversion.read(L"recipe", std::nothrow) : std::wstring();
    m_pCoordinator->setCalculateRecipe(velm::Transcoder::codepage(recipe).c_str());
}

void MapTracks::vehicleTourCreate(vehicles::Vehicle& vehicle, bool bLive, bool bInfinite, bool bSetMaxPositions)
{
    // The answer comes back through the reference, so the receiver has to be connected directly.
    // With no receiver the flag stays false and no parameter is sent.
    const std::uint32_t id = tourId(vehicle, bLive);
    bool exists = false;
    emit tourExists(id, exists);
    if (!exists)
        return;
    emit tourSetParam(id, QStringLiteral("TourHeadFile"),
                      bLive ? QString::fromStdWString(vehicle.iconPath()) : QString());
    // The setting is a transparency in percent, the tour wants an opacity up to 255: 0 gives 255,
    // 25 gives 191 and 100 gives 0.
    emit tourSetParam(id, QStringLiteral("TourLabelOpacity"),
                      QString::number((100 - m_bubbleTransparency) * 255 / 100));
    emit tourSetParam(id, QStringLiteral("TourLabelColour"), colourText(velm::Colour(128, 64, 64)));
    emit tourSetParam(id, QStringLiteral("TourHeadColour"), colourText(vehicle.color()));
    emit tourSetParam(id, QStringLiteral("TourTailColour"), colourText(vehicle.color()));
    // A negative trail length means no limit, like bInfinite. Callers that pass false leave the
    // limit of the tour as it is.
    if (bSetMaxPositions)
        emit tourSetParam(id, QStringLiteral("TourMaxPositions"),
                          bInfinite || m_trailLength < 0 ? QStringLiteral("INFINITE") : QString::number(m_trailLength));
}

// The parameters come last because vehicleTourCreate sets nothing on a tour that does not exist.
// The record in m_previous is left alone, so the next position is still compared with it.
void MapTracks::vehicleTourRecreate(vehicles::Vehicle& vehicle, bool bLive, bool bInfinite)
{
    const std::uint32_t id = tourId(vehicle, bLive);
    emit tourDelete(id);
    emit tourCreate(id);
    vehicleTourCreate(vehicle, bLive, bInfinite, true);
}

void MapTracks::vehicleTourDelete(vehicles::Vehicle& vehicle, bool bLive)
{
    const std::uint32_t id = tourId(vehicle, bLive);
    // Forgets the last record too, or a tour made later under the same id would compare its first
    // position with one from before the deletion.
    m_previous.erase(id);
    emit tourDelete(id);
}

void MapTracks::vehicleTourMovePosition(vehicles::Vehicle& vehicle, const ptolemaios::Position& position,
                                        const vhl::VhlData& vhlData, uint iVhlData, bool bLive, bool bAdaptView)
{
    // Leaves before m_previous is touched: a record without a coordinate is not remembered, and an
    // input that switched on such a record is marked on the next one that has a place on the map.
    if (!vhlData.coordinateValid())
        return;
    const std::uint32_t id = tourId(vehicle, bLive);
    // try_emplace adds an entry only for a tour not seen yet and otherwise returns the one already
    // there.
    vhl::VhlData& previous = m_previous.try_emplace(id, noRecord()).first->second;
    if (iVhlData == 0)
        previous = noRecord();
    // Works on a copy because the caller's position is const. The type has to be found before the
    // current record replaces the previous one, or the record would be compared with itself.
    ptolemaios::Position moved = position;
    tourPositionType(vehicle, moved, vhlData, previous);
    previous = vhlData;

    // Covers the recreation, the move and the label, so the view need not draw the tour while it
    // is still empty.
    const MapBlock<MapTracks> block(*this);
    // For index 0 the question is skipped and the flag stays false, which forces a fresh tour and
    // clears the tail of the former series.
    bool exists = false;
    if (iVhlData != 0)
        emit tourExists(id, exists);
    // The live flag also serves as bInfinite: a live tour made here has no limit on its tail,
    // while a history tour gets the trail length from the settings.
    if (!exists)
        vehicleTourRecreate(vehicle, bLive, bLive);
    emit tourMovePosition(id, moved);
    emit tourSetParam(id, QStringLiteral("TourLabel"), tourLabel(vehicle, vhlData));
    if (bAdaptView)
        emit adaptView(vhlData.coordinate(), 60, true, true);
}

void MapTracks::vehicleTourShowTrack(vehicles::Vehicle& vehicle, const std::vector<ptolemaios::Position>& positions,
                                     bool bAdaptView)
{
    // An empty track changes nothing: the history tour shown before stays on the map.
    if (positions.empty())
        return;
    const MapBlock<MapTracks> block(*this);
    const std::uint32_t id = historyTourId(vehicle.id());
    emit tourDelete(id);
    emit tourCreate(id);
    vehicleTourCreate(vehicle, false, true, true);
    emit tourMovePosition(id, positions);
    if (!bAdaptView)
        return;
    // Each point counts as a rectangle two units wide and high, so that a single point still gives
    // bounds that are not empty. The first union starts from a null rectangle, which QRect
    // ignores.
    QRect bounds;
    for (const ptolemaios::Position& position : positions)
        bounds |= QRect(QPoint(position.point.x - 1, position.point.y - 1), QPoint(position.point.x, position.point.y));
    // Adds an eighth of the size as a margin on each side. Points with x from 1000 to 1800 give
    // left 999, right 1800 and width 802, so dx is 100 and the view spans 899 to 1900.
    const int dx = bounds.width() / 8;
    const int dy = bounds.height() / 8;
    emit adaptView(Rect32bit(bounds.left() - dx, bounds.top() - dy, bounds.right() + dx, bounds.bottom() + dy), true);
}

// Retypes a position that is still ordinary; a type set by the caller wins. One position carries
// one type, and the first match decides: journey boundary, then input 1, then input 2. If input 1
// goes on while input 2 goes off in the same record, the type is 4 and the change of input 2 is
// not marked. A status other than 0 or 1 on either side matches no switch.
void MapTracks::tourPositionType(vehicles::Vehicle& vehicle, ptolemaios::Position& position,
                                 const vhl::VhlData& current, const vhl::VhlData& previous)
{
    if (position.type != ptolemaios::ptOrdinary || !previous.date().valid(false) || !previous.time().valid())
        return;
    const unsigned before1 = previous.statusField(vhl::VhlData::StatusInput1);
    const unsigned now1 = current.statusField(vhl::VhlData::StatusInput1);
    const unsigned before2 = previous.statusField(vhl::VhlData::StatusInput2);
    const unsigned now2 = current.statusField(vhl::VhlData::StatusInput2);
    unsigned type = 0;
    if (m_pSubsystem->journeySeparator().separateJourneys(&vehicle, previous, current))
        type = 2;
    else if (before1 == 0 && now1 == 1)
        type = 4;
    else if (before1 == 1 && now1 == 0)
        type = 5;
    else if (before2 == 0 && now2 == 1)
        type = 6;
    else if (before2 == 1 && now2 == 0)
        type = 7;
    if (type)
        position.type = static_cast<ptolemaios::PositionType>(type);
}

// Builds one line for each enabled setting, in a fixed order; date and time share a line, as do
// the two inputs. Local time is used only here, for display. With all settings off the label is
// empty.
QString MapTracks::tourLabel(const vehicles::Vehicle& vehicle, const vhl::VhlData& vhlData) const
{
    QString label;
    const auto line = [&](const QString& text) {
        if (!label.isEmpty())
            label += QLatin1Char('\n');
        label += text;
    };
    const velm::UnitConvertor& units = *m_pSubsystem->app().unitsConvertor();
    const auto withUnit = [&](double value, velm::UnitConvertor::UnitType type) {
        std::wstring text;
        units.format(value, type, text, 0, velm::UnitConvertor::Decimals);
        // The converter pads its numbers to a width; a label shows them as read.
        return QString::fromStdWString(text).trimmed();
    };
    if (m_showName)
        line(QString::fromStdWString(vehicle.name()));
    if (m_showDate || m_showTime) {
        const QDateTime local = velm::dateTimeVelm2Qt(velm::DateTime(vhlData.date(), vhlData.time()).toLocal());
        QStringList parts;
        if (m_showDate)
            parts.append(tr("Date") + QStringLiteral(": ") + local.date().toString(QStringLiteral("dd.MM.yyyy")));
        if (m_showTime)
            parts.append(tr("Time") + QStringLiteral(": ") + local.time().toString(QStringLiteral("hh:mm:ss")));
        line(parts.join(QStringLiteral(", ")));
    }
    if (m_showCoordinate) {
        std::wstring text;
        m_pCoordinator->recalculateF(vhlData.longitude(), vhlData.latitude(), text);
        line(QString::fromStdWString(text));
    }
    if (m_showAltitude)
        line(tr("Altitude") + QStringLiteral(": ") +
             (vhlData.altitudeValid() ? withUnit(vhlData.altitude(), velm::UnitConvertor::ShortLength)
                                      : tr("<invalid>")));
    if (m_showSpeed)
        line(tr("Speed") + QStringLiteral(": ") +
             (vhlData.speedValid() ? withUnit(vhlData.speed(), velm::UnitConvertor::Speed) : tr("<invalid>")));
    if (m_showCourse)
        line(tr("Course") + QStringLiteral(": ") +
             (vhlData.course() != gps::GpsData::kNoCourse ? QString::number(vhlData.course()) + QChar(0x00B0)
                                                          : tr("<invalid>")));
    if (m_showInput1 || m_showInput2) {
        const auto state = [&](unsigned field) {
            const unsigned value = vhlData.statusField(field);
            return value == 1 ? tr("on") : value == 0 ? tr("off") : tr("<invalid>");
        };
        QStringList inputs;
        if (m_showInput1)
            inputs.append(tr("Input") + QStringLiteral(" 1: ") + state(vhl::VhlData::StatusInput1));
        if (m_showInput2)
            inputs.append(tr("Input") + QStringLiteral(" 2: ") + state(vhl::VhlData::StatusInput2));
        line(inputs.join(QStringLiteral("; ")));
    }
    return label;
}

// Inverts both id formulas, as the integer division drops the odd bit: 1010 and 1011 both give
// vehicle 5. The lower bound also keeps the unsigned subtraction from wrapping around.
vehicles::Vehicle* MapTracks::tourVehicle(uint idx) const
{
    if (idx <= 1000 || !m_pSubsystem->vehiclesManager())
        return nullptr;
    vehicles::Vehicle* vehicle = m_pSubsystem->vehiclesManager()->findVehicle((idx - 1000) / 2);
    // The pointer is returned without a deletion lock, so a caller should use it at once and not
    // store it.
    if (vehicle)
        vehicle->unlockDeletion();
    return vehicle;
}

void MapTracks::mouseTourSelection(ptolemaios::PositionInfo positionInfo)
{
    if (positionInfo.type == 0)
        return;
    vehicles::Vehicle* vehicle = tourVehicle(positionInfo.tour);
    if (!vehicle)
        return;
    // Moves the downloads into the day files before the signal goes out, so that a receiver
    // reading the clicked day finds them there. This merge runs in the calling thread.
    vehicle->mergeNewVhlData();
    emit trackPositionClicked(vehicle, unpackTourTime(positionInfo.value));
}

} // namespace tracker
