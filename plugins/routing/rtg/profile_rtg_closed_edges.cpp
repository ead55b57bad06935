/*
 * Keeps closed road edges as user objects and carries their closing and opening over to the
 * routing engine. An object names its edge by map name, parcel and edge number, and edgeOf() turns
 * these back into engine ids. The addClosedEdges() variants reduce their input to such ids and
 * build one object per edge. actionCreate() closes the edge in the engine, actionDestroy() opens
 * it again, and closedEdges() lists what the store holds.
 */
#include "rtg/profile_rtg_closed_edges.h"

#include "routing/a_routing.h"

#include "atlas/atlas_composer.h"
#include "common/data_version.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

using namespace kanagom;

namespace {

// edgeOf() and addClosedEdgesCore() use these names as plain strings, so a changed spelling must
// be changed there too.
const _attr_dscr kAttributes[] = {
    {"edge_map_name", atString, nullptr, L"Closed edge map name", 64, nullptr, false, L"", true},
    {"edge_parcell_id", atUint, nullptr, L"Closed edge parcell id", -1, nullptr, false, L"0", true},
    {"edge_edge_id", atUint, nullptr, L"Closed edge edge id", -1, nullptr, false, L"0", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

} // namespace

profileRtgClosedEdges::profileRtgClosedEdges(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(base, highlights)
{
    appendAttributes(kAttributes);
    // Need not be saved: actionCreate() fills it again from the three edge attributes.
    attrSetSerialisable(attrIdx("map_ids_array"), false);
}

profileRtgClosedEdges::~profileRtgClosedEdges() = default;

void profileRtgClosedEdges::init(AtlasComposer* atlas, routing::ARouting* routing)
{
    // Either pointer may be null: without an atlas sheetOpen() accepts every edge, and without an
    // engine objects are created and destroyed but no edge is closed or opened.
    m_pAtlasComposer = atlas;
    m_pRouting = routing;
}

std::string profileRtgClosedEdges::name() const
{
    return "routing_closed_edges";
}

// The map's index is looked up from its name at each call. Callers take sheet 0xFFFF as a map that
// is not known. Parcel and edge are cut to 16 bits, the width of the id fields.
RtgIds profileRtgClosedEdges::edgeOf(const usrObject& object)
{
    const std::string map = user_entity::read(&object, "edge_map_name", std::string());
    return RtgIds(velm::atlasID2Index(map.c_str()),
                  static_cast<std::uint16_t>(user_entity::read(&object, "edge_parcell_id", 0u)),
                  static_cast<std::uint16_t>(user_entity::read(&object, "edge_edge_id", 0u)));
}

bool profileRtgClosedEdges::sheetOpen(const RtgIds& edge) const
{
    if (!m_pAtlasComposer)
        return true;
    const char* id = velm::atlasIndex2ID(edge.m_sheet);
    if (!id)
        return false;
    const AtlasComposer::Sheet sheet = m_pAtlasComposer->sheetSafe(velm::Transcoder::unicode(id));
    return sheet.index != 0xFFFF && sheet.state == AtlasComposer::SheetOpen;
}

bool profileRtgClosedEdges::actionCreate(usrObject& object)
{
    // The sheet is checked before anything changes, so a refused object leaves the engine
    // untouched.
    const RtgIds edge = edgeOf(object);
    if (!sheetOpen(edge))
        return false;
    if (m_pRouting)
        m_pRouting->closeEdge(edge);
    // Set before the base class runs, so that it finds the map entity already on the object.
    user_entity::mapIds(object) = {MpvIds(1, edge.m_sheet, edge.m_plot, edge.m_entity)};
    return UserEntityCoreProfile::actionCreate(object);
}

bool profileRtgClosedEdges::actionDestroy(usrObject& object)
{
    const RtgIds edge = edgeOf(object);
    // Unlike creation, this does not ask whether the sheet is open: an edge can be opened again
    // after its map was closed.
    if (m_pRouting && edge.m_sheet != 0xFFFF)
        m_pRouting->openEdge(edge);
    return UserEntityCoreProfile::actionDestroy(object);
}

std::vector<RtgIds> profileRtgClosedEdges::closedEdges() const
{
    std::vector<RtgIds> edges;
    const tube* store = base();
    if (!store)
        return edges;
    usrObjectLoose filter;
    // Picks out this profile's objects by the text name() returns. Edges on sheets that are not
    // open are listed too.
    filter.attr("_profile") = attribute(name().c_str());
    for (const usrObject& object : store->fetch(filter))
        if (const RtgIds edge = edgeOf(object); edge.m_sheet != 0xFFFF)
            edges.push_back(edge);
    return edges;
}

void profileRtgClosedEdges::createMapEntities(unsigned, const std::vector<usrObject>&) const {}

void profileRtgClosedEdges::addClosedEdgesCore(const std::vector<RtgIds>& edges, const std::wstring& name,
                                               const std::wstring& description, const char*, const wchar_t*)
{
    for (const RtgIds& edge : edges) {
        const char* map = velm::atlasIndex2ID(edge.m_sheet);
        if (!map) {
            g_log.warning(false, L"Routing: no closed road on map %u, which the atlas does not name",
                          unsigned(edge.m_sheet));
            // One unnamed map drops only its own edge; the rest of the list is still handled.
            continue;
        }
        // Constructing the temporary is the whole effect. The arguments run in threes of attribute
        // name, type and value up to the closing nullptr, so each value must fit the type before
        // it.
        usrObject(this, "name", atWstring, name.c_str(), "description", atWstring, description.c_str(),
                  "edge_map_name", atString, map, "edge_parcell_id", atUint, unsigned(edge.m_plot), "edge_edge_id",
                  atUint, unsigned(edge.m_entity), nullptr);
    }
}

void profileRtgClosedEdges::addClosedEdges(const MpvIds& entity, const std::wstring& name,
                                           const std::wstring& description, const char* text, const wchar_t* wide)
{
    addClosedEdgesCore({RtgIds(entity.m_sheet, entity.m_plot, entity.m_entity)}, name, description, text, wide);
}

void profileRtgClosedEdges::addClosedEdges(const DbsIds& record, const std::wstring& name,
                                           const std::wstring& description, const char* text, const wchar_t* wide)
{
    attribute in(std::vector<DbsIds>{record});
    attribute out(atMpvIdsArray);
    // If the record cannot be converted, no edge is closed and the caller is not told.
    if (!oper(operCode("effectorDataConversion", "dbs2mpv"), &in, &out))
        return;
    std::vector<RtgIds> edges;
    // A record may stand for several map entities; each becomes a closed edge of its own with the
    // same name and description.
    for (const MpvIds& entity : out.mpvArray())
        edges.emplace_back(entity.m_sheet, entity.m_plot, entity.m_entity);
    addClosedEdgesCore(edges, name, description, text, wide);
}
