#pragma once

// Postcodes to map points through a postcode table of the map database, where each postcode
// carries its position packed into two small numbers ("PACK2", "PACK3").

#include "common/rovenna_export.h"
#include "common/tm_point.h"

#include <memory>
#include <string>

namespace tie {
class base;
class query;
} // namespace tie

namespace tie_deps {

class ROVENNA_EXPORT Pcd2LatLon {
public:
    // The postcode relations known to the system, null-terminated.
    static const char* const g_rls[];

    // Prepares the lookup in the sheet's postcode relation ("db_postcode", or
    // "db_postcode_detailed" for a detailed sheet).
    Pcd2LatLon(tie::base& db, const std::string& sheetId);
    virtual ~Pcd2LatLon();
    Pcd2LatLon(const Pcd2LatLon&) = delete;
    Pcd2LatLon& operator=(const Pcd2LatLon&) = delete;

    // The point of the postcode (letter case and spaces do not matter); the empty point when it
    // is empty, unknown or stored without position. Errors of the query engine pass on.
    TmPoint<int> convert(const std::string& postcode);
    // Whether a known postcode relation begins with the text.
    static bool isCountrySupported(const std::string& text);

private:
    std::unique_ptr<tie::query> m_query;
};

} // namespace tie_deps
