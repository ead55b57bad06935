/*
 * Answers version questions from fixed numbers and translates between identifiers and sheet
 * indexes by scanning one table from the top, so the first matching row wins.
 */
#include "common/data_version.h"

#include "common/atlas_id_table.h"

#include <cstring>

namespace velm {

unsigned getCurrentDataVersion() { return 28; }

unsigned getCurrentImportDataVersion() { return 1000; }

bool isDataVersionCompatible(unsigned version)
{
    // The range reaches one past the current data version, 28; 1000 is the import version.
    return (version >= 23 && version <= 29) || version == 1000;
}

unsigned short atlasID2Index(const char* identifier)
{
    if (!identifier)
        return 0xFFFF;
    for (const AtlasIdRow& row : kAtlasIdTable) {
        if (std::strcmp(row.identifier, identifier) == 0)
            return row.index;
    }
    return 0xFFFF;
}

const char* atlasIndex2ID(unsigned short index)
{
    for (const AtlasIdRow& row : kAtlasIdTable) {
        if (row.index == index)
            return row.identifier;
    }
    return nullptr;
}

// A fixed number, not computed from the table: a row with index 1120 or more needs it raised.
unsigned maxMapIndex() { return 1120; }

const AtlasIdRow* atlasIdTable(unsigned& rows)
{
    rows = kAtlasIdRows;
    return kAtlasIdTable;
}

} // namespace velm
