#pragma once

// The coordinate system a shapefile's ".prj" file declares, in the well-known text of such files
// (GEOGCS[...] or PROJCS[...]), as a conversion recipe: geographic coordinates in degrees and the
// transverse Mercator projections (UTM zones among them), on WGS 84 and the datums that coincide
// with it, or on a datum whose shift to WGS 84 the text gives (TOWGS84).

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

} // namespace meatparser_private
