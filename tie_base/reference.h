#pragma once

// Names one column: an attribute and the relation (or the relation's alias) that holds it. A
// reference without relation is how a predicate names a query parameter.

#include "common/rovenna_export.h"

#include <string>

namespace tie {

class ROVENNA_EXPORT reference {
public:
    reference();
    reference(const std::string& relation, const std::string& attribute);
    explicit reference(const std::string& attribute);

    // Relation first, then attribute: the order of the reference sets that predicates return.
    bool operator<(const reference& other) const;
    // Equal attributes, and equal relations or either relation empty: a reference without
    // relation equals the same column of any relation.
    bool operator==(const reference& other) const;
    bool operator!=(const reference& other) const;

    const std::string& attribute() const;
    const std::string& argument() const;
    const std::string& relation() const;
    bool isRelation() const;

    // "relation.attribute"
    std::string toText() const;

private:
    std::string m_attribute;
    std::string m_relation;
};

} // namespace tie
