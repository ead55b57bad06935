#pragma once

// The coordinate system a shapefile's ".prj" file declares, in the well-known text of such files
// (GEOGCS[...] or PROJCS[...], as the ESRI and the OGC forms write them), as a conversion recipe:
// geographic coordinates in degrees and the transverse Mercator projections (UTM zones among
// them), on WGS 84 and the datums that coincide with it, on a datum whose shift to WGS 84 the text
// gives (TOWGS84, of three or seven parameters), or on a datum whose shift the wizard's own
// systems use (the national grids of Great Britain and Ireland).

#include <string>

namespace meatparser_private {

struct DeclaredSystem {
    // The name the text gives the system ("WGS_1984_UTM_Zone_33N").
    std::string name;
    // The recipe; empty when the system cannot be converted.
    std::string recipe;
    // Why it cannot be converted, naming what the text declares.
    std::string refusal;
};

DeclaredSystem readDeclaredSystem(const std::string& text);

// Whether two recipes describe the same system: the same steps with the same values, within a
// hundred-millionth of each (an ellipsoid's axis computed from its flattening against the one a
// table gives).
bool sameSystem(const std::string& first, const std::string& second);

} // namespace meatparser_private
