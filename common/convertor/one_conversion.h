#pragma once

// One named coordinate system: its recipe, its caption, the layout of the two coordinate fields
// that the go-to dialog offers for it, the area (thousandths of a second of arc) within which it
// is used, and whether its recipe is a projection that maps can be shown in.

#include "common/basis_export.h"
#include "common/tm_rect.h"

#include <string>

namespace convertor {

class BASIS_EXPORT OneConversion {
public:
    OneConversion() = default;
    OneConversion(std::string recipe, std::wstring caption, std::wstring format, const TmRect<int>& boundary,
                  bool valid)
        : m_recipe(std::move(recipe)), m_caption(std::move(caption)), m_format(std::move(format)),
          m_boundary(boundary), m_valid(valid)
    {
    }

    const std::string& recipe() const { return m_recipe; }
    const std::wstring& caption() const { return m_caption; }
    const std::wstring& format() const { return m_format; }
    const TmRect<int>& boundary() const { return m_boundary; }
    bool valid() const { return m_valid; }

private:
    std::string m_recipe;
    std::wstring m_caption;
    std::wstring m_format;
    TmRect<int> m_boundary;
    bool m_valid = false;
};

} // namespace convertor
