#pragma once

// Closed roads as user objects ("routing_closed_edges"): each object stands for one road edge
// that the routing engine must not use. Creating an object closes its edge in the engine and
// destroying it opens the edge again, so the engine's closed edges follow the objects, which the
// object store saves and loads. A closed road makes no map entity of its own; its "map_ids_array"
// only names the road entity it stands for, which the routing subsystem draws in the closed roads'
// highlight. The map is kept by its atlas identifier text.
//
// Creation is refused for an edge of a sheet that is not open. Destruction always opens the edge
// its creation closed, whatever the sheet's state then, or the edge would stay closed with no
// object left to open it.

#include "profiles/user_entity_core_profile.h"
#include "routing/rtg_ids.h"

#include "common/tm_point.h"
#include "kanagom/map_values.h"

#include <string>
#include <vector>

class AtlasComposer;
namespace routing {
class ARouting;
}

class profileRtgClosedEdges : public UserEntityCoreProfile {
public:
    profileRtgClosedEdges(kanagom::tube* base, HighlightsProfile* highlights);
    profileRtgClosedEdges(const profileRtgClosedEdges&) = default;
    profileRtgClosedEdges& operator=(const profileRtgClosedEdges&) = default;
    ~profileRtgClosedEdges() override;

    using UserEntityCoreProfile::init;
    // Both are kept, not owned; they must be set before an object is created or destroyed.
    void init(AtlasComposer* atlas, routing::ARouting* routing);
    std::string name() const override;

    bool actionCreate(kanagom::usrObject& object) override;
    bool actionDestroy(kanagom::usrObject& object) override;
    bool createCategory(kanagom::usrObject&) override { return true; }
    bool createEntity(const kanagom::usrObject&) const override { return true; }
    void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const override;

    // Closed roads for the road edges of a map entity or of a database record; the narrow and
    // the wide text take no part in the objects made.
    void addClosedEdges(const MpvIds& entity, const std::wstring& name, const std::wstring& description,
                        const char* = nullptr, const wchar_t* = nullptr);
    void addClosedEdges(const DbsIds& record, const std::wstring& name, const std::wstring& description,
                        const char* = nullptr, const wchar_t* = nullptr);

    // The edges of every closed road in the object store, in the store's order; an object whose map
    // the atlas table does not know is left out.
    std::vector<RtgIds> closedEdges() const;

protected:
    // One object per edge; an edge of a map the atlas table cannot name is left out (logged).
    void addClosedEdgesCore(const std::vector<RtgIds>& edges, const std::wstring& name,
                            const std::wstring& description, const char* = nullptr, const wchar_t* = nullptr);

private:
    static RtgIds edgeOf(const kanagom::usrObject& object);
    // Whether the edge's sheet is open (true without an atlas).
    bool sheetOpen(const RtgIds& edge) const;

    AtlasComposer* m_pAtlasComposer = nullptr;
    routing::ARouting* m_pRouting = nullptr;
};
