// Shapefiles into features: points become icons, arcs lines, and every ring of a polygon an area.

#include "common/unicode.h"
#include "tools/sheet_builder.h"

#include <shapefil.h>

#include <cmath>

namespace sheetgen {

namespace {

constexpr double kUnitsPerDegree = 3600000.0;
constexpr int kMaxPoints = 65535;

// The type in the file's header decides for all its records. The Z and M variants go with the
// plain ones, as only x and y are read; a type not listed makes the file give no features.
DataMeaning kindOf(int shapeType)
{
    switch (shapeType) {
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
    case SHPT_MULTIPOINT:
    case SHPT_MULTIPOINTZ:
    case SHPT_MULTIPOINTM:
        return dmIcon;
    case SHPT_ARC:
    case SHPT_ARCZ:
    case SHPT_ARCM:
        return dmLine;
    case SHPT_POLYGON:
    case SHPT_POLYGONZ:
    case SHPT_POLYGONM:
        return dmArea;
    default:
        return dmNone;
    }
}

// Refuses infinities and NaN as well as values out of range, so a file in projected metres mostly
// falls out here.
bool degrees(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 180 && std::fabs(y) <= 90;
}

} // namespace

std::size_t readShapefile(const std::filesystem::path& file, SheetBuilder& builder)
{
    SHPHandle shp = SHPOpen(file.string().c_str(), "rb");
    if (!shp)
        return 0;
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    const DataMeaning kind = kindOf(type);
    if (kind == dmNone) {
        SHPClose(shp);
        return 0;
    }
    DBFHandle dbf = DBFOpen(file.string().c_str(), "rb");
    int nameField = -1;
    if (dbf) {
        nameField = DBFGetFieldIndex(dbf, "name");
        if (nameField < 0)
            nameField = DBFGetFieldIndex(dbf, "NAME");
        // Names are matched by record number, so a table shorter than the shapes is not used at
        // all.
        if (nameField >= 0 && DBFGetRecordCount(dbf) < count)
            nameField = -1;
    }
    const int category = builder.category(file.stem().string(), kind);
    std::size_t taken = 0;
    for (int i = 0; i < count; ++i) {
        SHPObject* object = SHPReadObject(shp, i);
        if (!object)
            continue;
        std::wstring name;
        if (nameField >= 0 && !DBFIsAttributeNULL(dbf, i, nameField))
            name = velm::unicode::fromUtf8(DBFReadStringAttribute(dbf, i, nameField));
        // Icons: every point; shapes: every part.
        const int parts = kind == dmIcon ? object->nVertices : std::max(object->nParts, object->nVertices > 0 ? 1 : 0);
        for (int part = 0; part < parts; ++part) {
            const int from = kind == dmIcon ? part : object->nParts > 0 ? object->panPartStart[part] : 0;
            // A part ends where the next begins, the last one at the vertex count: starts 0 and 6
            // with 10 vertices give 0 to 6 and 6 to 10.
            const int to = kind == dmIcon              ? part + 1
                           : part + 1 < object->nParts ? object->panPartStart[part + 1]
                                                       : object->nVertices;
            // The starts come from the file, so they are checked before they index the vertices.
            if (from < 0 || to > object->nVertices || to - from > kMaxPoints)
                continue;
            Feature feature;
            feature.name = name;
            bool usable = true;
            // One bad point ends the loop and drops the whole part; the record's other parts still
            // count.
            for (int k = from; k < to && usable; ++k) {
                usable = degrees(object->padfX[k], object->padfY[k]);
                // 13.5 degrees become 48600000; even 180 degrees, 648000000, fit an int.
                feature.points.emplace_back(static_cast<int>(std::lround(object->padfX[k] * kUnitsPerDegree)),
                                            static_cast<int>(std::lround(object->padfY[k] * kUnitsPerDegree)));
            }
            if (!usable || feature.points.empty())
                continue;
            // The builder may still drop a part with too few points or cut a long one, so the
            // result counts parts handed over.
            builder.add(category, std::move(feature));
            ++taken;
        }
        SHPDestroyObject(object);
    }
    if (dbf)
        DBFClose(dbf);
    SHPClose(shp);
    return taken;
}

} // namespace sheetgen
