#pragma once

// Versions that tie map data to the program, and the fixed table of map data set identifiers
// with their 16-bit sheet indexes.

#include "common/basis_export.h"

namespace velm {

BASIS_EXPORT unsigned getCurrentDataVersion();
BASIS_EXPORT unsigned getCurrentImportDataVersion();
BASIS_EXPORT bool isDataVersionCompatible(unsigned version);

// The index of an identifier (exact, case-sensitive match), or 0xFFFF when the table has none.
BASIS_EXPORT unsigned short atlasID2Index(const char* identifier);
// The identifier of the first row with that index, or null.
BASIS_EXPORT const char* atlasIndex2ID(unsigned short index);
// Tables indexed by sheet index need this many entries.
BASIS_EXPORT unsigned maxMapIndex();

struct AtlasIdRow {
    char identifier[64];
    unsigned short index;
};
// The whole table, in order; for tests and tools.
BASIS_EXPORT const AtlasIdRow* atlasIdTable(unsigned& rows);

} // namespace velm
