#pragma once

// The texts of map entities for their labels: a road's name, road number and house numbers, and
// the name of a point object. Map ids become database rows through the identifier conversion and
// texts come from the map database; every text read is kept, so that the many pieces of one
// street share one text and a redraw reads nothing twice. Texts are handed out as 16-bit indexes
// into the caches, valid until the caches are next emptied (init past the weight threshold,
// suspend, configure).

#include "common/rovenna_export.h"
#include "kanagom/map_values.h"
#include "tie_deps/convert.h"
#include "tie_deps/lookup.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AtlasComposer;

namespace tie {
class base;
}

namespace tie_deps {
class DbsConfig;
}

namespace crust {

class ROVENNA_EXPORT FullRetriever {
public:
    // No text.
    static constexpr std::uint16_t _undef = 65535;
    // The cache weight from which init empties the caches.
    static constexpr int _mpv2dbs_size_threshold = 100000;
    // Label purposes as the drawers number them.
    static constexpr int kStreetName = 2;
    static constexpr int kHouseNumber = 3;
    static constexpr int kRoadNumber = 4;
    static constexpr int kPointName = 5;
    // An entity's house numbers always take this many places.
    static constexpr int kHouseNumberPlaces = 4;

    struct _idTriplet {
        std::uint16_t m_name = _undef;
        std::uint16_t m_roadNumber = _undef;
        std::uint16_t m_houseNumbers = _undef;
    };

    FullRetriever();
    virtual ~FullRetriever();
    FullRetriever(const FullRetriever&) = delete;
    FullRetriever& operator=(const FullRetriever&) = delete;

    // A null base or configuration keeps the stored one.
    void configure(const AtlasComposer& atlas, tie::base* base, tie_deps::DbsConfig* config);
    void suspend();
    // Empties the caches once they weigh _mpv2dbs_size_threshold or more.
    void init();
    int weight() const;

    // The text index of the entity for a label purpose; 0 for a purpose without texts.
    virtual std::uint16_t retrieve(int purpose, const MpvIdsEx& ids);
    // The text of an index; empty for a purpose without its own list.
    const std::wstring& label(std::uint16_t index, int purpose) const;
    // Puts the four house numbers that start at index in front of out.
    void labelHouseNumbers(std::uint16_t index, std::vector<std::wstring>& out) const;

protected:
    _idTriplet idRoutableCore(const MpvIdsEx& ids);
    std::uint16_t idNonRoutableCore(const MpvIdsEx& ids);

    struct IdsLess {
        bool operator()(const MpvIds& a, const MpvIds& b) const;
        bool operator()(const DbsIds& a, const DbsIds& b) const;
    };
    struct NameRecord {
        std::uint16_t m_roadNumber = _undef;
        std::wstring m_name;
    };

    tie_deps::Lookup m_lookup;
    tie_deps::Convert m_convert;
    std::map<DbsIds, std::uint16_t, IdsLess> m_nameByRow;
    std::vector<NameRecord> m_names;
    std::vector<std::wstring> m_houseNumbers;
    std::map<MpvIds, _idTriplet, IdsLess> m_routableById;
    std::vector<std::wstring> m_pointNames;
    std::map<DbsIds, std::uint16_t, IdsLess> m_pointNameByRow;
    std::vector<std::wstring> m_roadNumbers;
    std::map<std::wstring, std::uint16_t> m_roadNumberByText;
    tie_deps::DbsConfig* m_config = nullptr;
    tie::base* m_base = nullptr;

private:
    void emptyCaches();
    // The row's name and number texts through the lookup; false when it has none.
    bool rowTexts(const DbsIds& row, std::wstring& name, std::wstring& number);
    std::uint16_t roadNumberIndex(const std::wstring& text);
};

} // namespace crust
