#pragma once

// The categories a map knows, keyed by a 16-bit id: what kind of entity each holds, where it
// comes from (the map description and imported data sets, or a user layer made at run time),
// how many models it declares, its zoom thresholds (which pick the plots' floor) and the plot
// cache of its sheet files. User categories take ids from 4096 to 63999.

#include "atlas/atlas_composer.h"
#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/tuple.h"
#include "common/xpath_node.h"

#include <cstdint>
#include <map>

namespace magma {

enum DataOrigin : std::int32_t { doNone = 0, doMap = 1, doUser = 2 };

enum CategoryState : std::int32_t { csRefused = 0, csDone = 1, csExists = 2 };

// The texts of DataMeaning; its first row names the table and gives the default 0.
ROVENNA_EXPORT extern const velm::StrParseTuple DataMning[];

class ROVENNA_EXPORT CategorySet {
public:
    struct OneCategory {
        DataOrigin origin = doNone;
        DataMeaning meaning = dmNone;
        int models = 0;
        std::int32_t zooms[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        std::int16_t cacheCount = 0;
        std::int16_t cacheSize = 0;
        // A data set the user imported: the user's own, like a user category.
        bool imported = false;

        // The number of leading thresholds below the zoom, compared unsigned (-1 ends the count).
        int band(int zoom) const;
    };
    using Map = std::map<std::uint16_t, OneCategory>;

    CategorySet() = default;
    CategorySet(const CategorySet&) = default;
    CategorySet& operator=(const CategorySet&) = default;
    virtual ~CategorySet();

    // Reads the categories of the map description and of the atlas's imported data sets. Without
    // reset (and with a table that is not empty) the user categories stay.
    void configure(const AtlasComposer& atlas, const beacon::XPathNode& mapDescription, bool reset);

    CategoryState createCategory(std::uint16_t id, DataMeaning meaning, int models);
    CategoryState destroyCategory(std::uint16_t id);

    const OneCategory* category(std::uint16_t id) const;
    DataMeaning meaning(std::uint16_t id) const;
    DataOrigin origin(std::uint16_t id) const;
    // Whether the category holds the user's own objects: a user category or an imported data set.
    bool isUsers(std::uint16_t id) const;
    const Map& categories() const { return m_categories; }
    // The first free id from 4096 below 64000; 0 when all are taken.
    std::uint16_t unusedId() const;
    static std::uint16_t firstUser() { return 4096; }
    std::size_t weight() const;

private:
    Map m_categories;
};

} // namespace magma
