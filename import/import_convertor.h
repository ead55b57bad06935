#pragma once

// Turns the two texts that locate an imported record (two coordinates, or a postcode and
// nothing) into a map position. The import core owns one; the connections hand it the
// configuration's coordinate recipe, and it prepares itself at the first conversion after a
// reset and keeps that preparation until the next reset.

#include "common/tm_point.h"

#include <string>

namespace import {

class ImportConvertor {
public:
    virtual ~ImportConvertor();
    // Forgets the preparation; the derived convertor also frees what it prepared.
    virtual void reset();
    // The map position (milliseconds of arc, WGS84) of the record; false, with out untouched,
    // when the texts give none.
    virtual bool convert(const std::wstring& first, const std::wstring& second, TmPoint<int>& out);

    // 0: not prepared; a derived convertor sets its own modes when it prepares itself.
    int m_mode = 0;
    std::string m_coordinateRecipe;
};

} // namespace import
