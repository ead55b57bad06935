#pragma once

// The object store's storage effector with saving: the objects of one profile are kept as one
// writable table ("<profile>.ttw", driver "ttb2w") in a folder of the user's data, one row per
// object and one column per saved attribute of the profile, from its third attribute on
// ("_profile" and "_id" are never saved). A coordinate takes two columns: its latitude under the
// attribute's name, its longitude under the name followed by "_2nd".
//
// A save writes the new table beside the old one and puts it in place only when it is complete,
// so a save that fails keeps the previous table. Attribute types that have no column type are not
// saved. Each save and load opens and closes its own database; nothing stays open between calls.

#include "common/rovenna_export.h"
#include "kanagom/whole_simple.h"
#include "tie_base/atom.h"

#include <string>
#include <vector>

namespace kanagom {

class profile;
class usrObjectLoose;

class ROVENNA_EXPORT wholeSerialise : public wholeSimple {
public:
    // Writes the table of the profile's objects in the store into the folder; failures of the
    // database engine and the driver leave by exception.
    void save(profile* prof, const std::wstring& folder);
    // Adds the objects of the profile's table in the folder to the store, each with a new "_id";
    // false, with the store unchanged, when the table is missing or cannot be read.
    bool load(profile* prof, const std::wstring& folder);

    // The column type of an attribute type; _notype for types that are not saved.
    static tie::aType k2tType(atTypeTag type);
    // The row values of an object of the profile, one per saved column.
    static std::vector<tie::atom> k2tValue(profile* prof, const usrObject& object);
    // Sets the attributes of a loose object from a row whose values belong to the saved attributes
    // that the relation has columns for (named in columns) and whose types agree.
    static void t2kValue(usrObjectLoose& loose, profile* prof, const std::vector<tie::atom>& row,
                         const std::vector<std::string>& columns);
};

} // namespace kanagom
