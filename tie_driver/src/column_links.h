#pragma once

// How a cursor binds the atoms an executor gives it: one pointer per reference of its description,
// in the description's order; the pointers of its own relation are paired with their columns, the
// others (columns of other relations in a join) are skipped.

#include "tie_base/atom.h"
#include "tie_base/reference.h"
#include "tie_base/tie_error.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tie_engine::detail {

// column gives the column number of a name (and fails for a name the relation lacks). operation
// names the binding call in the message ("cursorMem1::bindOutput"); unit is the raising unit.
template <class Atom, class ColumnOf>
std::vector<std::pair<Atom*, std::size_t>> linkColumns(const char* unit, const char* operation,
                                                       const std::vector<tie::reference>& names,
                                                       const std::vector<Atom*>& pointers,
                                                       const std::string& relName, ColumnOf column)
{
    if (pointers.size() != names.size()) {
        TIE_THROW(unit, tie::tieError("%s %u values given for %u columns", operation,
                                      static_cast<unsigned>(pointers.size()), static_cast<unsigned>(names.size())));
    }
    std::vector<std::pair<Atom*, std::size_t>> links;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].relation() == relName)
            links.emplace_back(pointers[i], column(names[i].attribute()));
    }
    return links;
}

} // namespace tie_engine::detail
