#include "ptolemaios/zoom_cache.h"

#include <climits>
#include <cmath>

namespace ptolemaios {

int ZoomCache::zoomise(int value, int shrink, int zoom)
{
    if (zoom <= 0 || shrink < 0 || shrink >= 100)
        return value;
    if (zoom != m_zoom) {
        m_zoom = zoom;
        m_exponent = (std::log(static_cast<double>(zoom)) - 6.907755278982137) / 0.6931471805599453;
        m_cache.clear(true);
    }
    // A wide key: values of any size never collide.
    const long long key = static_cast<long long>(value) * 65536 + shrink;
    if (const int* cached = m_cache(key))
        return *cached;
    const double exact = std::floor(std::pow((100 - shrink) * 0.01, m_exponent) * value + 0.5);
    const int result = exact >= INT_MAX ? INT_MAX : exact <= INT_MIN ? INT_MIN : static_cast<int>(exact);
    m_cache.add(key, result, true);
    return result;
}

} // namespace ptolemaios
