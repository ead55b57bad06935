#pragma once

// One relation taking part in a query, under its registered name and an optional alias.

#include "common/rovenna_export.h"

#include <string>

namespace tie {

class ROVENNA_EXPORT relItem {
public:
    relItem();
    explicit relItem(const std::string& relation);
    relItem(const std::string& relation, const std::string& alias);
    relItem(const relItem& other);
    relItem& operator=(const relItem& other);
    virtual ~relItem();

    // Compares name() only.
    bool operator==(const relItem& other) const;

    // The alias when there is one, else the relation's name: how references name this relation.
    const std::string& name() const;
    const std::string& relation() const;
    const std::string& alias() const;

    // "alias(relation)"
    std::string toText() const;

private:
    std::string m_relation;
    std::string m_alias;
};

} // namespace tie
