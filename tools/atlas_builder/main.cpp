// Builds a complete atlas from one OpenStreetMap extract (PBF, OSM XML or gzip OSM XML).
//   atlas_builder <extract> <out-folder> [sheet id]
// The sheet id defaults to the country the extract's name names ("andorra.osm.pbf" gives
// "andorra_vel"), else to a map sheet of the atlas id table chosen by the name, which is said
// with the reason, in a folder named after the extract; a given one must be a map sheet of that
// table. Prints what was written.

#include "tools/atlas_builder/atlas_builder.h"

#include "common/exception.h"
#include "common/unicode.h"

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: atlas_builder <extract> <out-folder> [sheet id]\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const atlasgen::AtlasReport report = atlasgen::buildAtlas(argv[1], argv[2], argc > 3 ? argv[3] : "");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (report.slotBorrowed)
            std::printf("the extract's name names no country of the atlas id table, by which the map files number "
                        "their sheet, and the table has no row of a place of its own: the sheet takes the slot of "
                        "%s (%u), which this atlas does not use otherwise; it shows as \"%s\" in the folder %s; "
                        "give a sheet id after the folder to choose another\n",
                        report.sheetId.c_str(), unsigned(report.sheetIndex), velm::unicode::toUtf8(report.caption).c_str(),
                        report.sheetFolder.filename().string().c_str());
        else if (report.sheetIdDerived)
            std::printf("the extract's name gives the sheet %s (\"%s\"); give a sheet id after the folder to choose "
                        "another\n",
                        report.sheetId.c_str(), velm::unicode::toUtf8(report.caption).c_str());
        std::printf("sheet %s (%u): %zu features (%zu areas of multipolygons, %zu points of interest inside areas, "
                    "%zu road pieces with house numbers, %zu signposts)\n",
                    report.sheetId.c_str(), unsigned(report.sheetIndex), report.features, report.multipolygonAreas,
                    report.areaPoints, report.houseNumbers, report.signposts);
        for (const atlasgen::AtlasReport::Category& c : report.categories)
            std::printf("  mef%03d.mef  %-10s %d entities, %d copies in wider floors\n", c.number, c.name.c_str(),
                        c.entities, c.copies);
        for (const atlasgen::TableReport& t : report.tables)
            std::printf("  %s.ttr  category %d, %zu rows\n", t.name.c_str(), t.category, t.rows);
        std::printf("atlas %s written in %.2f s\n", report.description.string().c_str(), took.count());
    } catch (const velm::exception& ex) {
        std::fprintf(stderr, "atlas_builder: %s\n", ex.what());
        return 1;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "atlas_builder: %s\n", ex.what());
        return 1;
    }
    return 0;
}
