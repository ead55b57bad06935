#pragma once

#include "crust/view_core.h"
#include "ptolemaios/canvas.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace crust {

// The canvas of a strip drawn alone: a buffer of its own, kept between pans.
class ViewCore::StripCanvas : public ptolemaios::Canvas {
public:
    void startDraw(const TmSize<int>& size) override
    {
        m_buffer.resize(static_cast<std::size_t>(std::max(size.cx, 0)) *
                        static_cast<std::size_t>(std::max(size.cy, 0)));
        setView(size.cx, size.cy, m_buffer.empty() ? nullptr : m_buffer.data());
    }
    void finishDraw() override {}

private:
    std::vector<velm::Colour> m_buffer;
};

} // namespace crust
