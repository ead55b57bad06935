#pragma once

// Sizes of styles at the current zoom: a size given at zoom 1000 shrinks by the shrink
// percentage for every doubling of the zoom and grows by it for every halving.

#include "common/rovenna_export.h"
#include "ptolemaios/lru_cache.h"

namespace ptolemaios {

class ROVENNA_EXPORT ZoomCache {
public:
    ZoomCache() : m_cache(16) {}

    // The value unchanged for a zoom of 0 or below or a shrink outside 0 to 99, which have no
    // meaningful power; results are clamped to int.
    int zoomise(int value, int shrink, int zoom);

private:
    LruCache<long long, int> m_cache;
    int m_zoom = -1;
    double m_exponent = 0.0;
};

} // namespace ptolemaios
