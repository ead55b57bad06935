/*
 * Turns map positions, database records and the user's own objects into routing points, and closes
 * roads for routing. Slots that carry a wire name act only if the allow-list lets that name reach
 * them. Map positions go through setRtgPointMPV() and records through setRtgPointDBS(); a user
 * object is reduced to one position and takes the map path. Both paths look for a road nearby,
 * check it for restricted access and then create the point in the routing points profile, and a
 * new destination can start the route request. Closing a road from the map takes two steps:
 * mpvRselection() remembers the entity that closeEdgeMPV() closes later.
 */
#include "rtg_qt/routing_subsystem.h"

#include "rtg_qt/routing_dlg.h"
#include "rtg_qt/routing_subsystem_internal.h"

#include "rtg/profile_rtg_closed_edges.h"
#include "rtg/profile_rtg_point.h"

#include "bss/an_application.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/geometry/vector_c.h"
#include "common/log_file.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/profile_templates.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>

using kanagom::usrObject;
using kanagom::usrObjectLoose;
using user_entity::read;

namespace rtg_qt {

using internal::BlockBracket;
using internal::kCurrentSet;

namespace {

// The slot texts that the allow-list keys name.
const QString kSetDepartureMPV = QStringLiteral("setDepartureMPV(const QString&, const Point32bit&)");
const QString kSetWaypointMPV = QStringLiteral("setWaypointMPV(const QString&, const Point32bit&)");
// Both overloads of the destination slot are checked against this text of the short one, so a wire
// needs one entry for either. The compiler does not tie these strings to the slots: when a slot is
// renamed or its parameters change, its text has to be changed by hand.
const QString kSetDestinationMPV = QStringLiteral("setDestinationMPV(const QString&, const Point32bit&)");
const QString kSetHomePointMPV = QStringLiteral("setHomePointMPV(const QString&, const Point32bit&)");
const QString kSetDepartureDBS =
    QStringLiteral("setDepartureDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kSetWaypointDBS =
    QStringLiteral("setWaypointDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kSetDestinationDBS =
    QStringLiteral("setDestinationDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kSetHomePointDBS =
    QStringLiteral("setHomePointDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kCloseEdgeDBS =
    QStringLiteral("closeEdgeDBS(const QString&, const QStringList&, const vector<unsigned int>&)");

// The database record of object j: three values per object, a remainder ignored.
DbsIds dbsIdsOf(const vector<uint>& data, std::size_t j)
{
    // The order differs between the two sides: for j = 1 the constructor gets data[5], data[3] and
    // data[4]. The first two are cut to 16 bits, so 65537 becomes 1, while the last stays whole.
    // The caller must keep j below data.size() / 3.
    return DbsIds(static_cast<std::uint16_t>(data[3 * j + 2] & 0xFFFF), static_cast<std::uint16_t>(data[3 * j] & 0xFFFF),
                  data[3 * j + 1]);
}

} // namespace

// Routing points from the map

bool RoutingSubsystem::setRtgPointMPV(const char* type, int y, int x, const std::wstring& name,
                                      const std::wstring& description, const std::wstring& setName, bool activate,
                                      bool ask)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    profileRtgPoint* points = routingPointsProfile();
    if (!points) {
        // The exception is built only to be reported. It is not thrown, and the caller just sees
        // false.
        const velm::exception error("Invalid routing points profile");
        VELM_REPORT_CAUGHT("velm::exception& ex", error);
        return false;
    }
    // The parameters come as y, x, but TmPoint takes x first. Both are plain int, so the compiler
    // does not notice a swap.
    const TmPoint<int> where(x, y);
    const MpvDistance nearest = points->findNearestEdge(where, profileRtgPoint::m_maxNearestEdgeDistance);
    // A sheet of 65535 marks a search that found no road within the allowed distance.
    if (nearest.m_ids.m_sheet == 65535) {
        warn(tr("Failed to add the routing point. There is no road near the specified position"));
        return false;
    }
    // With ask false the check is left out and the point is taken even in a restricted area. The
    // ask of userRtgPointAck() works the other way: false there refuses a restricted edge without
    // a question.
    if (ask && !userRtgPointAck(RtgIds(nearest.m_ids.m_sheet, nearest.m_ids.m_plot, nearest.m_ids.m_entity), true,
                                nullptr))
        return false;
    usrObjectLoose values;
    values.attr("type") = kanagom::attribute(type, points->allowedTypeValues());
    values.attr("name") = name;
    values.attr("description") = description;
    // The position goes in as it was given; the edge found above served only for the checks.
    values.attr("unsnapped_coordinate") = where;
    values.attr("rtg_points_set_name") = setName;
    // Constructing the object with the profile is what creates the routing point; the variable
    // itself is not needed afterwards.
    const usrObject made(values, points);
    // A departure chosen by hand replaces the GPS position as the start, so that option is
    // switched off. The type is compared as std::string because == on two char pointers would
    // compare addresses.
    if (std::string(type) == "departure" && m_pRtgInputDlg)
        emit setUseGPSPositionAsRouteDeparture(false);
    // Callers that copy several objects pass false and bring up the panel once at the end.
    if (activate)
        activateRtgInputDlg();
    routingPointChanged(type);
    return true;
}

// A wire name that is not allowed for this slot ends the call without a message. The other slots
// with a wire name do the same.
void RoutingSubsystem::setDepartureMPV(const QString& wireName, const Point32bit& position)
{
    if (isNameAllowed(wireName, kSetDepartureMPV))
        setRtgPointMPV("departure", position.y, position.x, L"", L"", kCurrentSet, true, true);
}

void RoutingSubsystem::setWaypointMPV(const QString& wireName, const Point32bit& position)
{
    if (isNameAllowed(wireName, kSetWaypointMPV))
        setRtgPointMPV("waypoint", position.y, position.x, L"", L"", kCurrentSet, true, true);
}

void RoutingSubsystem::setHomePointMPV(const QString& wireName, const Point32bit& position)
{
    if (isNameAllowed(wireName, kSetHomePointMPV))
        setRtgPointMPV("home", position.y, position.x, L"", L"", kCurrentSet, true, true);
}

void RoutingSubsystem::setDestinationMPV(const QString& wireName, const Point32bit& position)
{
    // No check of the name here, since the overload called makes it.
    setDestinationMPV(wireName, position, false);
}

void RoutingSubsystem::setDestinationMPV(const QString& wireName, const Point32bit& position, bool bSkipComputeRoute)
{
    if (!isNameAllowed(wireName, kSetDestinationMPV))
        return;
    setRtgPointMPV("destination", position.y, position.x, L"", L"", kCurrentSet, true, true);
    computeRouteAfterDestination(wireName, bSkipComputeRoute, true);
}

// The wire name decides whether a route follows. A map position computes one under
// "computeRouteToPCD" or "computeRouteToMPV", a database object under "computeRouteToDBS"; under
// other allowed names the destination is only set. The names do not cross over:
// "computeRouteToDBS" with a map position computes nothing.
void RoutingSubsystem::computeRouteAfterDestination(const QString& wireName, bool bSkipComputeRoute, bool mapPosition)
{
    const bool asks = mapPosition ? wireName == QLatin1String("computeRouteToPCD") ||
                                        wireName == QLatin1String("computeRouteToMPV")
                                  : wireName == QLatin1String("computeRouteToDBS");
    // The request goes through the input dialog, so without one no route is computed.
    if (bSkipComputeRoute || !asks || !m_pRtgInputDlg)
        return;
    // A request asked for while another runs is refused without a word: the running one answers.
    if (m_requestRunning) {
        g_log.warning(false, L"Routing: a route request arrived while another runs; it is refused");
        return;
    }
    // The request has told the user why it made no route (or the user cancelled it): a second
    // box would only repeat it.
    m_pRtgInputDlg->findRoute();
}

// Routing points from database objects

void RoutingSubsystem::setRtgPointDBS(const char* type, const vector<uint>& data, const QStringList& names,
                                      const std::wstring& setName, bool activate)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    profileRtgPoint* points = routingPointsProfile();
    if (!points) {
        const velm::exception error("Invalid routing points profile");
        VELM_REPORT_CAUGHT("velm::exception& ex", error);
        return;
    }
    // The user is asked at most once per call. The first restricted edge turns this off, and later
    // restricted ones are passed over without a question; unrestricted ones are still taken.
    bool asking = true;
    // Misses are counted and reported after the loop: three waypoints without a road give one
    // message box, not three.
    unsigned misses = 0;
    const std::size_t count = data.size() / 3;
    for (std::size_t j = 0; j < count; ++j) {
        const DbsIds record = dbsIdsOf(data, j);
        // The search starts from the database record itself; no coordinate is worked out here.
        const MpvDistance nearest = points->findNearestEdge(record, profileRtgPoint::m_maxNearestEdgeDistance);
        if (nearest.m_ids.m_sheet == 65535) {
            ++misses;
            continue;
        }
        bool restricted = false;
        // The edge's state comes back separately from the answer, because a refusal alone would
        // not tell whether the question has been used up.
        const bool accepted = userRtgPointAck(RtgIds(nearest.m_ids.m_sheet, nearest.m_ids.m_plot, nearest.m_ids.m_entity),
                                              asking, &restricted);
        if (restricted)
            asking = false;
        if (!accepted)
            continue;
        usrObjectLoose values;
        values.attr("type") = kanagom::attribute(type, points->allowedTypeValues());
        // The list of names may be shorter than the data: with three records and two names, the
        // third point gets an empty name.
        values.attr("name") = j < static_cast<std::size_t>(names.size()) ? names[static_cast<int>(j)].toStdWString()
                                                                          : std::wstring();
        values.attr("description") = std::wstring();
        // The record and the name of the conversion take the place of the unsnapped coordinate
        // that the map path stores.
        values.attr("source_dbs_data") = record;
        values.attr("conversion") = std::string("dbs2mpv");
        values.attr("rtg_points_set_name") = setName;
        const usrObject made(values, points);
        if (std::string(type) == "departure" && m_pRtgInputDlg)
            emit setUseGPSPositionAsRouteDeparture(false);
        // Only waypoints may be several. For the other types the first accepted record ends the
        // loop: if record 0 has no road and record 1 is accepted, record 2 is not looked at, and
        // the miss of record 0 is still reported.
        if (std::string(type) != "waypoint")
            break;
    }
    if (misses > 0)
        warn(tr("Failed to add the routing point. There is no road near the specified position"));
    if (activate)
        activateRtgInputDlg();
    routingPointChanged(type);
}

void RoutingSubsystem::setDepartureDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (isNameAllowed(wireName, kSetDepartureDBS))
        setRtgPointDBS("departure", data, names, kCurrentSet, true);
}

void RoutingSubsystem::setWaypointDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (isNameAllowed(wireName, kSetWaypointDBS))
        setRtgPointDBS("waypoint", data, names, kCurrentSet, true);
}

void RoutingSubsystem::setHomePointDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (isNameAllowed(wireName, kSetHomePointDBS))
        setRtgPointDBS("home", data, names, kCurrentSet, true);
}

void RoutingSubsystem::setDestinationDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    setDestinationDBS(wireName, names, data, false);
}

void RoutingSubsystem::setDestinationDBS(const QString& wireName, const QStringList& names, const vector<uint>& data,
                                         bool bSkipComputeRoute)
{
    if (!isNameAllowed(wireName, kSetDestinationDBS))
        return;
    setRtgPointDBS("destination", data, names, kCurrentSet, true);
    // The false selects the wire name for database objects as the one that asks for a route.
    computeRouteAfterDestination(wireName, bSkipComputeRoute, false);
}

bool RoutingSubsystem::userRtgPointAck(const RtgIds& edge, bool ask, bool* restricted)
{
    routing::ARouting* engine = routingEngine();
    // Without a routing engine no edge counts as restricted, and the point is accepted.
    const bool isRestricted =
        engine && engine->edgeFlags(RtgIdsEx(edge.m_sheet, edge.m_plot, edge.m_entity, false)).restricted();
    // Written before the first return, so the caller learns the state whatever the answer is.
    if (restricted)
        *restricted = isRestricted;
    if (!isRestricted)
        return true;
    if (!ask)
        return false;
    // Every answer other than No counts as consent.
    return bss::AnApplication::messageQuestion(tr("Routing"),
                                               tr("Do you really want to set the routing point in restricted area?!"),
                                               QMessageBox::Yes, QMessageBox::No) != QMessageBox::No;
}

// User objects as routing points

void RoutingSubsystem::copyOneUserObject(const usrObject& object, const char* type)
{
    // A missing name or description is read as an empty text and does not stop the copy.
    const std::wstring name = read(&object, "name", std::wstring());
    const std::wstring description = read(&object, "description", std::wstring());
    TmPoint<int> point;
    const kanagom::attribute* longitude = object.attpc("longitude");
    const kanagom::attribute* latitude = object.attpc("latitude");
    const kanagom::attribute* position = object.attpc("position");
    const kanagom::attribute* coordinates = object.attpc("coordinates");
    // The sources are tried in a fixed order: longitude with latitude, then position, then the
    // coordinates of a line. The pair counts only when both are set, so an object with a longitude
    // alone falls through to its position.
    if (longitude && latitude && !longitude->isNull() && !latitude->isNull()) {
        // Longitude is x and latitude is y: 8 and 50 give x = 8, y = 50, and the call at the end
        // passes 50 first.
        point = TmPoint<int>(read(&object, "longitude", 0), read(&object, "latitude", 0));
    } else if (position && !position->isNull()) {
        point = read(&object, "position", TmPoint<int>());
    } else if (coordinates && !coordinates->isNull() && !coordinates->coordArray().empty()) {
        const std::vector<TmPoint<int>>& line = coordinates->coordArray();
        // A line is reduced to its centre of mass, which can lie beside the line; the nearest road
        // is then sought from there.
        point = geometry::VectorC(line.data(), static_cast<unsigned>(line.size())).centerOfMass();
    } else {
        // An object without a usable position is skipped without a message, and a batch goes on
        // with the next one.
        return;
    }
    // The first flag leaves the panel to the caller; the second allows the restricted-area
    // question, which can come up for each object of a batch.
    setRtgPointMPV(type, point.y, point.x, name, description, kCurrentSet, false, true);
}

void RoutingSubsystem::copyUserObjectAsRtgPoint(const char* type)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    if (bss::UserObjectsActions* actions = app().userObjectsActions()) {
        // The selection is held as a separate vector, so creating points in the loop cannot change
        // what is iterated.
        const std::vector<usrObject> selected = actions->selectedUserObjects();
        for (const usrObject& object : selected)
            copyOneUserObject(object, type);
    }
    // The panel comes up even when nothing was selected or copied.
    activateRtgInputDlg();
}

void RoutingSubsystem::copyUserObjectAsRtgDeparture()
{
    copyUserObjectAsRtgPoint("departure");
}

void RoutingSubsystem::copyUserObjectAsRtgWaypoint()
{
    copyUserObjectAsRtgPoint("waypoint");
}

void RoutingSubsystem::copyUserObjectAsRtgDestination()
{
    copyUserObjectAsRtgPoint("destination");
}

void RoutingSubsystem::copyUserObjectAsRtgHomePoint()
{
    copyUserObjectAsRtgPoint("home");
}

void RoutingSubsystem::copySingleUserObjectAsRtgPoint(const char* rtgPointType, uint id)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    usrObjectLoose filter;
    filter.attr("_id") = static_cast<unsigned>(id);
    const std::vector<usrObject> found = tube().fetch(filter);
    // The id must match exactly one object. A null type has to stop here, because setRtgPointMPV()
    // builds a std::string from it, which must not be given null.
    if (found.size() != 1 || !rtgPointType)
        return;
    copyOneUserObject(found.front(), rtgPointType);
    activateRtgInputDlg();
}

void RoutingSubsystem::getUserObjectsCopyMenus()
{
    try {
        bss::UserObjectsActions* actions = app().userObjectsActions();
        if (!actions || !routingPointsProfile())
            return;
        const std::vector<usrObject> selected = actions->selectedUserObjects();
        // Routing points need no copy as routing points. The first selected object alone decides
        // this for the whole selection.
        if (selected.empty() || read(&selected.front(), "_profile", std::string()) == routingPointsProfile()->name())
            return;
        auto* menu = new QMenu();
        app().populateActionList(QStringLiteral("RTGCTXCOPY"), menu);
        // There is one departure, destination or home point to set, so these entries need a single
        // selected object. The waypoint entry is left as it is, since several objects can become
        // waypoints.
        const bool single = selected.size() == 1;
        emit setCopyUserObjectAsRtgDepartureEnabled(single);
        emit setCopyUserObjectAsRtgDestinationEnabled(single);
        emit setCopyUserObjectAsRtgHomePointEnabled(single);
        emit newUserObjectsCopyMenu(tr("Routing point"), menu);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void RoutingSubsystem::homePointExists(bool& bExists)
{
    usrObject home;
    // The answer goes back through the reference and is set on every path: without a profile it is
    // false. The object is only there for getHomePoint() to fill.
    bExists = routingPointsProfile() && routingPointsProfile()->getHomePoint(home, true);
}

void RoutingSubsystem::destinationPointExists(bool& bExists)
{
    // Only the current set counts; a destination in a named set does not make this true.
    bExists = routingPointsProfile() && routingPointsProfile()->getRtgPointsCount(kCurrentSet, true, "destination") > 0;
}

// Closed roads

void RoutingSubsystem::mpvRselection(const vector<MpvIdsEx>& entities)
{
    // The first entity of category 1 wins and the rest are ignored. If there is none, the action
    // is disabled and the remembered entity stays as it was.
    for (const MpvIdsEx& entity : entities)
        if (entity.m_category == 1) {
            m_closeEdgeIds = entity;
            emit closeForRoutingEnabledMPV(true);
            return;
        }
    emit closeForRoutingEnabledMPV(false);
}

void RoutingSubsystem::closeEdgeMPV()
{
    if (!m_pRtgClosedEdgesProfile)
        return;
    // Qt keeps override cursors on a stack, so each one set needs one restore; a return added
    // further down has to restore it as well.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QString name, type, description;
    int mapType = 0, mapObject = 0;
    // The receiver fills these variables by reference, and they are read on the next line. If
    // nothing is connected, the texts stay empty and the road is closed without a name.
    emit translateMpv(m_closeEdgeIds, name, type, description, mapType, mapObject);
    // Type and description are joined by a comma: "road" and "bridge" become "road,bridge". With
    // both empty the text is a lone comma.
    m_pRtgClosedEdgesProfile->addClosedEdges(m_closeEdgeIds, name.toStdWString(),
                                             (type + QLatin1Char(',') + description).toStdWString(), "Closed roads",
                                             tr("Closed roads").toStdWString().c_str());
    QApplication::restoreOverrideCursor();
}

void RoutingSubsystem::closeEdgeDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (!isNameAllowed(wireName, kCloseEdgeDBS) || !m_pRtgClosedEdgesProfile)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The calls below get a pointer into this string, so it has to live until the loop is done.
    const std::wstring caption = tr("Closed roads").toStdWString();
    // Every complete record is passed on, with no search for a near road and no question. As with
    // routing points, a record beyond the end of the names gets an empty one.
    for (std::size_t j = 0; j < data.size() / 3; ++j)
        m_pRtgClosedEdgesProfile->addClosedEdges(
            dbsIdsOf(data, j),
            j < static_cast<std::size_t>(names.size()) ? names[static_cast<int>(j)].toStdWString() : std::wstring(),
            std::wstring(), "Closed roads", caption.c_str());
    QApplication::restoreOverrideCursor();
}

} // namespace rtg_qt
