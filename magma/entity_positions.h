#pragma once

// Where map objects lie, read from the atlas's sheets by identifier, also for categories that the
// map document does not draw (the points of postcode areas): a reader of its own over the atlas,
// made on the first question.

#include "common/data_meaning.h"
#include "common/rovenna_export.h"
#include "common/tm_point.h"
#include "kanagom/map_values.h"

#include <memory>
#include <vector>

class AtlasComposer;

namespace magma {

class CategorySet;
class DataProvider;
class FindProcessor;

class ROVENNA_EXPORT Mpv2LatLon {
public:
    Mpv2LatLon(const AtlasComposer& atlas, DataMeaning meaning);
    virtual ~Mpv2LatLon();
    Mpv2LatLon(const Mpv2LatLon&) = delete;
    Mpv2LatLon& operator=(const Mpv2LatLon&) = delete;

    // One point of each object found (of an area its centre of mass, of a line its middle point),
    // in no particular order; objects without points give none.
    std::vector<TmPoint<int>> objectsPoints(const std::vector<MpvIds>& ids);
    // The centre of the objects' points; the invalid point when none is found.
    TmPoint<int> objectsCentre(const std::vector<MpvIds>& ids);

private:
    const AtlasComposer& m_atlas;
    DataMeaning m_meaning;
    std::uint16_t m_current = 0;
    std::unique_ptr<CategorySet> m_categories;
    std::unique_ptr<DataProvider> m_provider;
    std::unique_ptr<FindProcessor> m_find;
};

} // namespace magma
