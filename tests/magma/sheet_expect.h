#pragma once

// What a shape written into a sheet reads back as, given its plot's origin and shift: every
// point rounded to the shift, repeated points once, areas closed.

#include "magma/mef_block.h"
#include "magma/mef_writer.h"

#include <vector>

namespace magma_test {

inline std::vector<TmPoint<int>> expectedPoints(DataMeaning kind, const std::vector<TmPoint<int>>& points,
                                                const magma::PlotInfoEx& info)
{
    const TmPoint<int> origin(info.m_header.m_originX, info.m_header.m_originY);
    std::vector<TmPoint<int>> out;
    for (const TmPoint<int>& p : points) {
        const TmPoint<int> q = magma::MefWriter::quantise(p, origin, info.m_header.m_shift);
        if (out.empty() || out.back() != q)
            out.push_back(q);
    }
    if (kind == dmArea && out.back() != out.front())
        out.push_back(out.front());
    if (kind == dmLine && out.size() == 1)
        out.push_back(out.front());
    return out;
}

} // namespace magma_test
