#pragma once

// Shapefile geometry through shapelib: one record a shape, its parts as lists of map points
// converted from the file's coordinate system (the recipe, decimal degrees unless set). Points
// give icons, arcs lines and polygons areas; Z and M values are not used.

#include "common/convertor/coordinator.h"
#include "import/meat_parser.h"

#include <shapefil.h>

namespace meatparser_private {

class ShpParser : public meatparser::MeatParser {
public:
    ShpParser();
    ~ShpParser() override;

    bool open(const std::wstring& path) override;
    void close() override;
    bool next() override;
    void rewind() override;
    std::string property(int kind) override;
    bool setProperty(int kind, const std::string& value) override;

private:
    // The map point of a vertex; false when the system gives it no position.
    bool convert(double x, double y, TmPoint<int>& point) const;

    SHPHandle m_handle = nullptr;
    int m_recordIndex = 0;
    convertor::Coordinator m_coordinator;
    // Decimal degrees, converted without the texts of the coordinate system.
    bool m_degrees = true;
    std::string m_path;
};

} // namespace meatparser_private
