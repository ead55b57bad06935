#pragma once

// The value types that attributes carry besides numbers and texts: a point in map coordinates
// (the common library's TmPoint) and the identifiers of a map entity, a routing edge and a
// database row. The identifiers belong to the common library; until it provides them, the
// user-object model defines here exactly what it uses of them (construction, copying and
// equality) so that replacing this header with the common library's is a change of includes only.

#include "common/tm_point.h"

#include <cstdint>

// A map entity: category, sheet index, plot, entity number. The default is the empty
// identifier (sheet 65535).
struct MpvIds {
    MpvIds() = default;
    MpvIds(std::uint16_t category, std::uint16_t sheet, std::uint16_t plot, std::uint16_t entity)
        : m_category(category), m_sheet(sheet), m_plot(plot), m_entity(entity)
    {
    }

    bool operator==(const MpvIds& other) const
    {
        return m_category == other.m_category && m_sheet == other.m_sheet && m_plot == other.m_plot &&
               m_entity == other.m_entity;
    }
    bool operator!=(const MpvIds& other) const { return !(*this == other); }

    std::uint16_t m_category = 0;
    std::uint16_t m_sheet = 65535;
    std::uint16_t m_plot = 0;
    std::uint16_t m_entity = 0;
};

// A map entity with its model and flag bytes; two of them are equal when the entity is.
struct MpvIdsEx : MpvIds {
    MpvIdsEx() = default;
    MpvIdsEx(const MpvIds& ids, std::uint8_t model, std::uint8_t flags) : MpvIds(ids), m_model(model), m_flags(flags) {}

    bool operator==(const MpvIdsEx& other) const { return MpvIds::operator==(other); }
    bool operator!=(const MpvIdsEx& other) const { return !(*this == other); }

    std::uint8_t m_model = 0;
    std::uint8_t m_flags = 0;
};

// A routing edge: sheet index, plot, entity number. The default names no edge (sheet 65535).
struct RtgIds {
    RtgIds() = default;
    RtgIds(std::uint16_t sheet, std::uint16_t plot, std::uint16_t entity)
        : m_sheet(sheet), m_plot(plot), m_entity(entity)
    {
    }

    bool operator==(const RtgIds& other) const
    {
        return m_sheet == other.m_sheet && m_plot == other.m_plot && m_entity == other.m_entity;
    }
    bool operator!=(const RtgIds& other) const { return !(*this == other); }

    std::uint16_t m_sheet = 65535;
    std::uint16_t m_plot = 0;
    std::uint16_t m_entity = 0;
};

// A database row: category, sheet index, row number. The default names no row (sheet 65535).
struct DbsIds {
    DbsIds() = default;
    DbsIds(std::uint16_t category, std::uint16_t sheet, std::uint32_t row)
        : m_category(category), m_sheet(sheet), m_row(row)
    {
    }

    bool operator==(const DbsIds& other) const
    {
        return m_category == other.m_category && m_sheet == other.m_sheet && m_row == other.m_row;
    }
    bool operator!=(const DbsIds& other) const { return !(*this == other); }

    std::uint16_t m_category = 0;
    std::uint16_t m_sheet = 65535;
    std::uint32_t m_row = 0;
};
