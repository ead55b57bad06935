#include "tie_base/src/exec_values.h"

#include "tie_base/tie_error.h"

namespace tie_engine::detail {

std::vector<tie::atom*> pointersTo(std::vector<tie::atom>& atoms)
{
    std::vector<tie::atom*> pointers;
    pointers.reserve(atoms.size());
    for (tie::atom& value : atoms)
        pointers.push_back(&value);
    return pointers;
}

std::vector<const tie::atom*> constPointersTo(const std::vector<tie::atom>& atoms)
{
    std::vector<const tie::atom*> pointers;
    pointers.reserve(atoms.size());
    for (const tie::atom& value : atoms)
        pointers.push_back(&value);
    return pointers;
}

void copyRow(const char* unit, const char* operation, const std::vector<tie::atom>& row,
             std::vector<tie::atom>& target)
{
    if (row.size() != target.size()) {
        TIE_THROW(unit, tie::tieError("%s the row holds %u values for %u input columns", operation,
                                      static_cast<unsigned>(row.size()), static_cast<unsigned>(target.size())));
    }
    for (std::size_t i = 0; i < row.size(); ++i)
        target[i] = row[i];
}

std::size_t groupCount(const char* unit, const char* operation, const std::vector<tie::atom>& values,
                       const std::vector<tie::atom>& target)
{
    if (target.empty() || values.size() % target.size() != 0) {
        TIE_THROW(unit, tie::tieError("%s %u values are no whole rows of %u input columns", operation,
                                      static_cast<unsigned>(values.size()), static_cast<unsigned>(target.size())));
    }
    return values.size() / target.size();
}

void copyGroup(const std::vector<tie::atom>& values, std::size_t group, std::vector<tie::atom>& target)
{
    const std::size_t first = group * target.size();
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = values[first + i];
}

} // namespace tie_engine::detail
