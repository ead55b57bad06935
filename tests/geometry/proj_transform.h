#pragma once

// PROJ, the reference implementation of map projections and datum shifts, as the oracle of the
// conversion tests.

#include <proj.h>

namespace orbisk::test {

// One PROJ transformation from WGS84 longitude and latitude in degrees.
class ProjTransform {
public:
    // A pipeline text, or (crs true) a coordinate reference system such as "EPSG:27700".
    ProjTransform(const char* definition, bool crs) : m_context(proj_context_create())
    {
        proj_log_level(m_context, PJ_LOG_NONE);
        if (crs) {
            PJ* raw = proj_create_crs_to_crs(m_context, "EPSG:4326", definition, nullptr);
            if (raw) {
                m_pj = proj_normalize_for_visualization(m_context, raw);
                proj_destroy(raw);
            }
        } else {
            m_pj = proj_create(m_context, definition);
        }
    }
    ~ProjTransform()
    {
        proj_destroy(m_pj);
        proj_context_destroy(m_context);
    }
    ProjTransform(const ProjTransform&) = delete;
    ProjTransform& operator=(const ProjTransform&) = delete;

    bool valid() const { return m_pj != nullptr; }
    PJ_COORD forward(double lon, double lat) const { return proj_trans(m_pj, PJ_FWD, proj_coord(lon, lat, 0, 0)); }
    PJ_COORD backward(double x, double y) const { return proj_trans(m_pj, PJ_INV, proj_coord(x, y, 0, 0)); }

private:
    PJ_CONTEXT* m_context;
    PJ* m_pj = nullptr;
};

} // namespace orbisk::test
