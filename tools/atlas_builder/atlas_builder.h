#pragma once

// Turns one OpenStreetMap extract into a complete atlas: the atlas description "atlas.xml", the
// database configuration "dbs_config.xml", the shared code book of names ("codebooks/"), the map
// document and style album ("style/") and one sheet folder holding the data set's "id.map", a
// ".mef" sheet file per category, the packed tables of streets, places and points of interest
// with their indexes, and the identifier tables that join map entities and table rows.

#include "common/data_meaning.h"
#include "common/tm_rect.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace atlasgen {

// One category of the map document as the builder writes it: its number, kind, zoom floors
// (thresholds in zoom units) and, per model, the floors in which some drawer of the model is
// active (bit k for floor k); and the table that describes its entities (empty: none).
struct MapCategory {
    int number = 0;
    std::string name;
    DataMeaning kind = dmNone;
    std::vector<long long> thresholds;
    std::vector<std::uint16_t> modelFloors;
    std::string table;
    std::wstring caption;
};

// The icon, line and area categories of a map document ("/map/grinder/ordered_categories").
// Throws velm::exception when the document cannot be read.
std::vector<MapCategory> mapCategories(const std::filesystem::path& mapDocument);

// The folder of the map document and style album that every atlas gets.
std::filesystem::path defaultStyleFolder();

struct TableReport {
    std::string name;
    int category = 0;
    std::size_t rows = 0;
};

struct AtlasReport {
    std::string sheetId;
    // The sheet id was derived from the extract's name (none given).
    bool sheetIdDerived = false;
    // The name names no country: the sheet holds the slot of a sheet of the atlas id table that
    // this atlas does not use, and its folder is named after the extract.
    bool slotBorrowed = false;
    std::wstring caption;
    std::uint16_t sheetIndex = 0xFFFF;
    std::filesystem::path description;
    std::filesystem::path sheetFolder;
    TmRect<int> boundary;
    std::size_t features = 0;
    // Of the features: areas made of multipolygon relations, and points of interest that the
    // extract maps as areas, placed inside them.
    std::size_t multipolygonAreas = 0;
    std::size_t areaPoints = 0;
    // Road entities that carry house numbers.
    std::size_t houseNumbers = 0;
    // Signposts of link roads, one per road that meets a link where it begins.
    std::size_t signposts = 0;
    // Per category written: number, name, entities.
    struct Category {
        int number = 0;
        std::string name;
        DataMeaning kind = dmNone;
        // Entities at the full detail, one per source object; copies of them in the wider floors.
        int entities = 0;
        int copies = 0;
    };
    std::vector<Category> categories;
    std::vector<TableReport> tables;
};

// The sheet id of an extract named after a country of the atlas id table ("monaco.osm.pbf"
// gives "monaco_vel"); empty when the name is not one.
std::string sheetIdFor(const std::filesystem::path& extract);

// The sheet of an extract of any name: the country its name names ("monaco.osm.pbf", and also
// "monaco-latest.osm.pbf" or "ile-de-france.osm.pbf" by one of its words), else a map sheet of
// the atlas id table chosen by the name, the same one for the same name. caption is the sheet's
// caption: the country's, or the extract's own name ("berlin.osm.pbf" gives "Berlin"); borrowed
// tells whether the sheet was chosen by the name.
std::string derivedSheetId(const std::filesystem::path& extract, std::wstring* caption = nullptr,
                           bool* borrowed = nullptr);

// Builds the atlas into the folder (made when missing; files of an earlier build are replaced).
// An empty sheet id takes derivedSheetId of the extract; the style folder holds "sample_map.xml",
// "sample_style.xml" and "icons/". Throws velm::exception or std::runtime_error with a message
// for the user when the extract, the style or the folder cannot be used.
AtlasReport buildAtlas(const std::filesystem::path& extract, const std::filesystem::path& folder,
                       const std::string& sheetId = {},
                       const std::filesystem::path& styleFolder = defaultStyleFolder());

} // namespace atlasgen
