#pragma once

// The condition of a query: an owned predicate tree (never absent; a true node by default) and
// the names of the query's parameters, in the order in which a query assigns parameter values.
// A parameter is a reference without relation inside the tree.

#include "common/rovenna_export.h"
#include "tie_base/node_predicate.h"

#include <memory>
#include <string>
#include <vector>

namespace tie {

class base;

class ROVENNA_EXPORT predItem {
public:
    // A true predicate without parameters.
    predItem();
    predItem(const predicate& pred, const std::vector<std::string>& params);
    // The parameters are the tree's references without relation, in alphabetical order.
    explicit predItem(const predicate& pred);
    predItem(const predItem& other);
    predItem& operator=(const predItem& other);
    virtual ~predItem();

    const predicate& pred() const;
    const std::vector<std::string>& params() const;

    // The type of the column the parameter is compared with, when db knows that column's relation
    // and the relation the column; else _notype.
    aType paramType(const std::string& name, const base& db) const;
    // True when the tree's parameters and the declared names are the same set.
    bool validate() const;
    // "pred='<tree>' params=a,b,"
    std::wstring toText() const;

private:
    std::unique_ptr<predicate> m_pPred;
    std::vector<std::string> m_params;
};

} // namespace tie
