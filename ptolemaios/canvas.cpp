#include "ptolemaios/canvas.h"

#include <algorithm>

namespace ptolemaios {

Canvas::~Canvas() = default;

void Canvas::erase()
{
    if (isNull())
        return;
    // One row by pixels, the others copied from it in blocks.
    std::fill_n(&pixel(0, 0), m_width, m_background);
    for (int y = m_height - 1; y > 0; --y)
        std::copy_n(&pixel(0, 0), m_width, &pixel(0, y));
}

} // namespace ptolemaios
