#pragma once

// Postcodes of countries whose postcodes are not stored with coordinates: the map objects of the
// postcode's area are found in the map database (Pcd2Mpv), and the centre of those objects in the
// atlas (Mpv2LatLon).

#include "common/data_meaning.h"
#include "common/tm_point.h"
#include "kanagom/map_values.h"
#include "magma/entity_positions.h"

#include <memory>
#include <string>
#include <vector>

class AtlasComposer;

namespace tie {
class base;
class query;
} // namespace tie
namespace tie_deps {
class Convert;
}

namespace tie_deps {

class Pcd2Mpv {
public:
    Pcd2Mpv(tie::base& db, const AtlasComposer& atlas);
    virtual ~Pcd2Mpv();
    Pcd2Mpv(const Pcd2Mpv&) = delete;
    Pcd2Mpv& operator=(const Pcd2Mpv&) = delete;

    // The map objects of the postcode's area in the table's "pcd_area" relation (the first row
    // that names it); empty for an empty or unknown postcode.
    std::vector<MpvIds> find(const std::wstring& postcode, const std::string& table);
    // The first table, in list order, that gives objects.
    std::vector<MpvIds> findInTables(const std::wstring& postcode, const std::vector<std::string>& tables);

private:
    tie::base& m_db;
    std::unique_ptr<tie::query> m_query;
    std::unique_ptr<Convert> m_convert;
    std::string m_table;
};

} // namespace tie_deps

namespace digger {

// Both lookups over one database and atlas.
class PostcodeAreas {
public:
    PostcodeAreas(tie::base& db, const AtlasComposer& atlas);
    ~PostcodeAreas();
    TmPoint<int> centre(const std::wstring& postcode, const std::vector<std::string>& tables);

private:
    tie_deps::Pcd2Mpv m_areas;
    magma::Mpv2LatLon m_positions;
};

} // namespace digger
