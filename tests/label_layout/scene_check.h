#pragma once

// An independent check of a placed scene: every piece as the rectangle a reader sees (its centre
// line widened by the half thickness along the true normal), tested pairwise by separating axes.

#include "label_layout/paver.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace label_test {

struct placedPiece {
    std::array<std::array<double, 2>, 4> corners;
    std::size_t label;
    std::wstring text;
};

inline std::vector<placedPiece> placedPieces(const laytext::paver& p)
{
    std::vector<placedPiece> out;
    std::size_t index = 0;
    for (const auto& [style, labels] : p.placed())
        for (const auto& label : labels) {
            for (const auto& f : label.best().frags()) {
                const double bx = f.begin().x, by = f.begin().y, ex = f.end().x, ey = f.end().y;
                const double len = std::hypot(ex - bx, ey - by);
                const double half = std::hypot(f.dx(), f.dy());
                const double nx = len > 0 ? -(ey - by) / len * half : 0, ny = len > 0 ? (ex - bx) / len * half : 0;
                out.push_back({{{{bx + nx, by + ny}, {ex + nx, ey + ny}, {ex - nx, ey - ny}, {bx - nx, by - ny}}},
                               index,
                               f.text(label.text())});
            }
            ++index;
        }
    return out;
}

// How far two convex quadrilaterals reach into each other along the axis that separates them
// best; negative when apart.
inline double penetration(const placedPiece& a, const placedPiece& b)
{
    double least = 1e300;
    for (const placedPiece* q : {&a, &b})
        for (int i = 0; i < 4; ++i) {
            const auto& p0 = q->corners[i];
            const auto& p1 = q->corners[(i + 1) % 4];
            double ax = -(p1[1] - p0[1]), ay = p1[0] - p0[0];
            const double len = std::hypot(ax, ay);
            if (len == 0)
                continue;
            ax /= len;
            ay /= len;
            double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
            for (const auto& c : a.corners) {
                a0 = std::min(a0, c[0] * ax + c[1] * ay);
                a1 = std::max(a1, c[0] * ax + c[1] * ay);
            }
            for (const auto& c : b.corners) {
                b0 = std::min(b0, c[0] * ax + c[1] * ay);
                b1 = std::max(b1, c[0] * ax + c[1] * ay);
            }
            least = std::min(least, std::min(a1, b1) - std::max(a0, b0));
        }
    return least;
}

} // namespace label_test
