#pragma once

// The stages of the atlas builder, shared by its files: the tags of a source object to a category
// (categories.cpp), the map document's categories and the style album's files (styles.cpp), the
// sheet folder (sheet.cpp), the packed tables with their code book, identifier tables and
// database configuration (tables.cpp), and the assembly of the atlas (atlas_builder.cpp).

#include "common/xpath_node.h"
#include "tie_deps/convert.h"
#include "tools/atlas_builder/atlas_builder.h"
#include "tools/sheet_builder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tie {
class atom;
class attrInfo;
class base;
} // namespace tie

namespace atlasgen::build {

namespace fs = std::filesystem;

// Flag bit of lines and areas that have a table row (icons always have one).
constexpr std::uint8_t kHasRows = 0x08;
constexpr const char* kCodeBook = "names";
// The category and model of lakes and the sea.
constexpr int kWaterAreas = 12;
constexpr std::uint8_t kSeaModel = 0;

// Where an entity of a row lies: its plot and index, and whether the plot is a leaf.
struct Spot {
    std::uint16_t plot = 0;
    std::uint16_t index = 0;
    bool leaf = true;
};

// One row of a table: the entities that show it and the texts of the source object.
struct Row {
    std::vector<Spot> spots;
    sheetgen::Shared<std::wstring> name;
    sheetgen::Shared<std::wstring> ref;
    sheetgen::Shared<std::wstring> kind;
    std::int64_t id = 0;
    // Streets: the settlement they lie in.
    sheetgen::Shared<std::wstring> town;
};

struct Table {
    const MapCategory* category = nullptr;
    std::vector<Row> rows;
};

inline bool isStreets(const Table& table)
{
    return table.category->number == 1;
}

// Postcode areas: a category the map does not draw, one point per object that carries a postcode,
// and its table "pcd_area" of one row per postcode (NAME, and UNID, the row number) through which
// the postcode search and the import find the points of a postcode.
constexpr int kPostcodeAreas = 33;
MapCategory postcodeAreaCategory();

inline bool isPostcodes(const Table& table)
{
    return table.category->number == kPostcodeAreas;
}

// The category number and model of a source object by its tags, following the category table
// of the map document; -1 when the map shows no such object.
int classifyTags(DataMeaning kind, const sheetgen::Tags& tags, int& model, std::string& value);

// Reads the extract and writes the sheet folder: sheets, code book, tables, identifier tables
// and "id.map". The tables refer to the categories.
std::vector<Table> buildSheet(const fs::path& extract, const fs::path& work, const std::vector<MapCategory>& categories,
                              AtlasReport& report);

// Flag bit of road entities that carry house numbers.
constexpr std::uint8_t kHasHouseNumbers = 0x04;

// Where an address stands along its street: the nearest piece of the road its street names
// (within kAddressReach, or the reach given), the length along it to the address's foot, and its
// side (0 right, 1 left).
constexpr double kAddressReach = 150;
struct AddressSpot {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t piece = none;
    double along = 0;
    int side = 0;
};
// Per address its spot among the road pieces (piece none when no piece of its street is near).
std::vector<AddressSpot> addressesAlong(const std::vector<sheetgen::Feature>& roads,
                                        const std::vector<sheetgen::HouseNumber>& numbers,
                                        double reachMetres = kAddressReach);
// The house numbers of road pieces by their index among the roads: the texts at the start on the
// right, at the start on the left, at the end on the right and at the end on the left (empty
// where none); pieces without any are left out.
std::map<std::size_t, std::array<std::wstring, 4>> houseNumbersAlong(const std::vector<sheetgen::Feature>& roads,
                                                                     const std::vector<sheetgen::HouseNumber>& numbers,
                                                                     const std::vector<AddressSpot>& spots);
// The house-number code book "house_number.tcb" and table "tie_3_m2h.tth": per road entity
// (plot, index) its four texts, in that order.
void writeHouseNumbers(const fs::path& folder,
                       const std::vector<std::pair<std::pair<int, int>, std::array<std::wstring, 4>>>& entries);

// A signpost of a link road: the links of its path as keys plot × 65536 + index of road entities
// (the road it stands on, then the first piece of the link road), and its texts by kind.
constexpr std::uint32_t kSignRoadNumber = 1;
constexpr std::uint32_t kSignDestination = 2;
struct Signpost {
    std::vector<std::uint32_t> links;
    std::vector<std::pair<std::uint32_t, std::wstring>> texts;
};
// The signposts of the link roads among the road pieces, placed (plot, index; -1 when left out)
// as given.
std::vector<Signpost> signpostsOf(const std::vector<sheetgen::Feature>& roads,
                                  const std::vector<std::pair<int, int>>& placement);
// The signpost tables "signpost_p1", "signpost_i" and "signpost_p2.tth"; nothing without signs.
void writeSignposts(tie::base& db, const fs::path& folder, std::vector<Signpost> signs);

// The shared code book of the tables' texts and the further texts, "names.tcb".
void writeCodeBook(const fs::path& folder, const std::vector<Table>& tables,
                   const std::vector<std::wstring>& more = {});
// A packed table of the columns filled with the values, row after row; throws
// std::runtime_error when it cannot be filled.
void createRelation(tie::base& db, const std::string& name, const std::vector<tie::attrInfo>& columns,
                    const wchar_t* caption, const std::vector<tie::atom>& values);
// The packed table of one category.
void writeTable(tie::base& db, const Table& table);
// The identifier tables that join map entities and table rows.
void writeIdentifierTables(const fs::path& folder, const std::vector<Table>& tables);
// The database configuration that searches and looks up the tables.
void writeDbsConfig(const fs::path& file, const std::vector<Table>& tables);

// The icons of the album, packed into the picture archive "poi.mca"; the signs that user objects
// name by bare file name (routing points, postcodes) go into "sign.mca".
void packIcons(const fs::path& icons, const fs::path& images, const char* archive = "poi.mca");
// The pictures the import wizard proposes for imported points, copied as files into the folder
// "import" of the picture folder, where the wizard lists them.
void copyImportIcons(const fs::path& icons, const fs::path& images);
void copyFile(const fs::path& from, const fs::path& to);

// The caption of a sheet id: "san_marino_vel" gives "San marino".
std::wstring captionOf(const std::string& sheetId);

// Files and XML documents; each throws std::runtime_error when the file cannot be written.
void writeFile(const fs::path& file, const std::string& text);
beacon::XPathNode add(beacon::XPathNode& parent, const wchar_t* name, const std::wstring& text = {});
void save(const beacon::XPathNode& document, const fs::path& file);

} // namespace atlasgen::build
