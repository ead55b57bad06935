#pragma once

// Small builders of query descriptions for the tests of the query object, the planner and the
// executors: comparisons of columns with parameters and constants, and schemes over one relation.

#include "tie_base/base.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_value.h"
#include "tie_base/query.h"
#include "tie_base/scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tie_test {

// Copies an executor made from args; every executor refuses it.
template <class Executor, class... Args> void copyExecutor(const Args&... args)
{
    Executor original(args...);
    Executor copy(original);
}

// Assigns one executor made from args to another; every executor refuses it.
template <class Executor, class... Args> void assignExecutor(const Args&... args)
{
    Executor target(args...);
    Executor source(args...);
    target = source;
}

using equalInt = tie::cmpNode<tie_engine::fncmpEqualInt, tie::_equalInt>;
using greaterInt = tie::cmpNode<tie_engine::fncmpGreatherInt, tie::_greatherInt>;
using lesserEqualInt = tie::cmpNode<tie_engine::fncmpLesserEqualInt, tie::_lesserEqualInt>;

// relation.column == parameter
inline equalInt columnIsParameter(const std::string& relation, const std::string& column, const std::string& param)
{
    return equalInt(tie::argNode(relation, column), tie::argNode(param));
}

// relation.column == value
inline equalInt columnIs(const std::string& relation, const std::string& column, int value)
{
    return equalInt(tie::argNode(relation, column), tie::constNode(value));
}

inline std::vector<tie::projItem> columns(const std::string& relation, const std::vector<std::string>& names)
{
    std::vector<tie::projItem> items;
    for (const std::string& name : names)
        items.emplace_back(tie::reference(relation, name));
    return items;
}

// A query of the given type over one relation item; the predicate's parameters are its references
// without relation.
inline tie::scheme oneRelation(tie::qryType type, const tie::relItem& relation, const std::vector<std::string>& outputs,
                               const std::vector<std::string>& inputs, const tie::predicate& pred)
{
    return tie::scheme(type, {relation}, columns(relation.name(), outputs), columns(relation.name(), inputs),
                       tie::predItem(pred), tie::_cross);
}

// Inserts the rows, one group of columns.size() values after another, through one insert query.
inline void insertRows(tie::base& db, const std::string& relation, const std::vector<std::string>& columns,
                       const std::vector<tie::atom>& values)
{
    tie::query q(&db, oneRelation(tie::_insert, tie::relItem(relation), {}, columns, tie::trueNode()));
    ASSERT_TRUE(q.exec());
    q.inputArray(values);
    q.free(true, true);
}

// The values of the columns of every row the predicate selects, row after row.
inline std::vector<tie::atom> selectAll(tie::base& db, const std::string& relation,
                                        const std::vector<std::string>& columns,
                                        const tie::predicate& pred = tie::trueNode())
{
    tie::query q(&db, oneRelation(tie::_select, tie::relItem(relation), columns, {}, pred));
    return q.exec() ? q.fetchArray() : std::vector<tie::atom>();
}

} // namespace tie_test
