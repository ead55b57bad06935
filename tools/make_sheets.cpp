// Writes the map sheet files of one sheet from OpenStreetMap extracts and shapefiles.
//   make_sheets <output folder> <sheet index> <input>...
// Inputs ending in ".shp" are read as shapefiles (degrees), all others as OpenStreetMap data.
// Prints one line per category written: name, kind, tree depth, entities, points.

#include "tools/sheet_builder.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_sheets <output folder> <sheet index> <input>...\n");
        return 2;
    }
    try {
        sheetgen::SheetBuilder builder(sheetgen::defaultRules());
        for (int i = 3; i < argc; ++i) {
            const std::filesystem::path input(argv[i]);
            const std::size_t taken = input.extension() == ".shp" ? sheetgen::readShapefile(input, builder)
                                                                  : sheetgen::readOsm(input, builder);
            std::printf("%s: %zu features\n", argv[i], taken);
        }
        for (const sheetgen::CategoryReport& report : builder.write(argv[1], std::atoi(argv[2])))
            std::printf("%-12s kind %d depth %d entities %d points %d\n", report.name.c_str(), int(report.kind),
                        report.depth, report.entities, report.points);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "make_sheets: %s\n", ex.what());
        return 1;
    }
    return 0;
}
