#pragma once

// The named coordinate systems from which the map view, the go-to dialog, the GPS receiver and the
// import choose: the ten built-in systems, or the user's own from the settings document, each
// element "/settings/MPV/conversion" holding
//   id        the identifier (an element without one is passed over; a repeated one replaces)
//   name      the caption
//   format    the layout of the two coordinate fields ("%s|%s" when missing)
//   boundary  "x1,y1,x2,y2" in thousandths of a second (the earth when empty or missing; the
//             empty rectangle when it does not hold four integers)
//   recipe    the steps (blanks, tabs and line breaks removed)
// The first system whose recipe is a projection becomes the default.

#include "common/basis_export.h"
#include "common/convertor/one_conversion.h"
#include "common/tm_rect.h"

#include <map>
#include <string>

namespace beacon {
class XPathNode;
}

namespace convertor {

// Longitudes -180 to 180 degrees, latitudes -85 to 85 degrees.
BASIS_EXPORT extern const TmRect<int> g_earthBoundary;

class BASIS_EXPORT ConversionSet {
public:
    // The built-in systems.
    ConversionSet();
    // Reads the document as read does.
    explicit ConversionSet(const beacon::XPathNode* document);

    // The user's systems of the document, or the built-in ones when it has none (or there is no
    // document).
    void read(const beacon::XPathNode* document);
    // Reads the XML file and its systems; a file that cannot be read gives the built-in systems.
    void readFile(const wchar_t* path);
    // Empties the set and adds the built-in systems, with "World:Miller" the default.
    void initPredefined();

    // The system of that identifier; null when there is none.
    const OneConversion* find(const std::string& id) const;
    const std::map<std::string, OneConversion>& entries() const { return m_entries; }
    const std::string& defaultId() const { return m_defaultId; }

private:
    std::map<std::string, OneConversion> m_entries;
    std::string m_defaultId;
};

} // namespace convertor
