#pragma once

// The coordinate systems of MapInfo interchange files: the tables of distance units, datums and
// ellipsoids by MapInfo's numbers, and the translation of a "CoordSys" clause into a conversion
// recipe of the common library, through which the parser converts every coordinate of the file.

#include <string>

namespace convertor {
class Coordinator;
}

namespace meatparser_private {

// The tokens of one line of an interchange file: blanks and any of "(),;" and tab part them; a
// token in quotation marks runs to the closing mark, which is not part of it.
class MifTokens {
public:
    explicit MifTokens(const char* line) : m_position(line ? line : "") {}

    // False at the line end.
    bool next(std::string& token);
    bool nextInt(int& value);
    bool nextDouble(double& value);
    // What is left of the line after the tokens read so far.
    const char* rest() const { return m_position; }

private:
    const char* m_position;
};

// Whole numbers and decimals of a token; false unless the whole token is one.
bool readInt(const std::string& token, int& value);
bool readDouble(const std::string& token, double& value);

struct DatumParameters {
    double dx = 0.0, dy = 0.0, dz = 0.0; // metres, from the datum to WGS 84
    double a = 0.0, b = 0.0;             // the ellipsoid's semi-axes, metres
    // The rotations (arc-seconds) and the scale (parts per million) of a seven-parameter shift
    // from the datum to WGS 84, in the position-vector convention; 0 for a translation alone.
    double rx = 0.0, ry = 0.0, rz = 0.0, ds = 0.0;
};

// How many of the unit make one metre, found ignoring case; 1 for a name that is not in the table.
// True exactly when the factor is not 1.
bool unitFactor(const std::string& name, double& factor);
// The datum's shifts with its ellipsoid's axes (no shift and WGS 84's axes for the datums that
// coincide with WGS 84). False when the datum or its ellipsoid is not in the table: the shifts are
// then 0 and the axes those of GRS 80 (or of the sphere of the table's end).
bool datumParameters(int datum, DatumParameters& parameters);
// The clause's line after "Earth" and after "NonEarth". Each sets the coordinator's recipe and
// answers whether the clause was accepted; a datum that cannot be placed is refused with the reason.
// The recipes of geographic coordinates in degrees and of a transverse Mercator projection
// (origins in degrees, offsets in the unit of which factor make one metre) on a datum.
std::string geographicRecipe(const DatumParameters& parameters);
std::string transverseMercatorRecipe(const DatumParameters& parameters, double longitude, double latitude,
                                     double scale, double easting, double northing, double factor);
// The axes of WGS 84 with no shift.
DatumParameters wgs84Parameters();
bool earthRecipe(const char* rest, convertor::Coordinator& coordinator, std::string* reason = nullptr);
bool nonEarthRecipe(const char* rest, convertor::Coordinator& coordinator);

} // namespace meatparser_private
