#pragma once

// How the standard effectors read their inputs: by position, a null attribute giving the
// default of its kind (0, false, the empty text, the point (0, 0), the empty list). An attribute
// of another tag throws the attribute's wrong-type error.

#include "kanagom/attribute.h"

#include <string>
#include <vector>

namespace kanagom::inputs {

inline const attribute* at(const std::vector<const attribute*>& in, std::size_t i)
{
    return i < in.size() ? in[i] : nullptr;
}

template <typename T> T scalar(const std::vector<const attribute*>& in, std::size_t i, T def)
{
    const attribute* value = at(in, i);
    return value ? value->value(def) : def;
}

inline unsigned uintIn(const std::vector<const attribute*>& in, std::size_t i)
{
    return scalar(in, i, 0u);
}

inline bool boolIn(const std::vector<const attribute*>& in, std::size_t i, bool def)
{
    return scalar(in, i, def);
}

inline TmPoint<int> coordIn(const std::vector<const attribute*>& in, std::size_t i)
{
    return scalar(in, i, TmPoint<int>(0, 0));
}

inline std::string stringIn(const std::vector<const attribute*>& in, std::size_t i)
{
    const attribute* value = at(in, i);
    return value ? value->value("") : std::string();
}

inline std::wstring wstringIn(const std::vector<const attribute*>& in, std::size_t i)
{
    const attribute* value = at(in, i);
    return value ? value->value(L"") : std::wstring();
}

// A value of a kind that has no read-with-default (identifiers, lists): the reader for a
// present attribute, else the empty value.
template <typename T, typename Reader> T otherIn(const std::vector<const attribute*>& in, std::size_t i, Reader read)
{
    const attribute* value = at(in, i);
    return value && !value->isNull() ? read(*value) : T();
}

inline MpvIds mpvIn(const std::vector<const attribute*>& in, std::size_t i)
{
    return otherIn<MpvIds>(in, i, [](const attribute& a) { return a.mpvConstValue(); });
}

#define KANAGOM_ARRAY_INPUT(function, Type, accessor)                                                                  \
    inline std::vector<Type> function(const std::vector<const attribute*>& in, std::size_t i)                          \
    {                                                                                                                  \
        return otherIn<std::vector<Type>>(in, i, [](const attribute& a) { return a.accessor(); });                     \
    }
KANAGOM_ARRAY_INPUT(uintsIn, unsigned, uintArray)
KANAGOM_ARRAY_INPUT(coordsIn, TmPoint<int>, coordArray)
KANAGOM_ARRAY_INPUT(wstringsIn, std::wstring, wstringArray)
KANAGOM_ARRAY_INPUT(mpvsIn, MpvIds, mpvArray)
KANAGOM_ARRAY_INPUT(mpvexsIn, MpvIdsEx, mpvexArray)
KANAGOM_ARRAY_INPUT(dbssIn, DbsIds, dbsArray)
#undef KANAGOM_ARRAY_INPUT

} // namespace kanagom::inputs
