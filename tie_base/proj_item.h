#pragma once

// One output or input column of a query: the column, an optional alias (an alternative relation
// name in its relation part, an alternative column name in its attribute part) and the value
// type the caller expects (_notype when not given).

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/info_attribute.h"
#include "tie_base/reference.h"

#include <string>
#include <vector>

namespace tie {

class ROVENNA_EXPORT projItem {
public:
    projItem();
    explicit projItem(const reference& ref);
    projItem(const reference& ref, aType type);
    projItem(const reference& ref, const reference& alias);
    projItem(const reference& ref, const reference& alias, aType type);
    // An alias text is an alternative relation name; the alternative column name stays empty.
    projItem(const reference& ref, const std::string& alias);
    projItem(const reference& ref, const std::string& alias, aType type);
    projItem(const projItem& other);
    projItem& operator=(const projItem& other);
    virtual ~projItem();

    // Equal name(), column and type.
    bool operator==(const projItem& other) const;
    bool operator!=(const projItem& other) const;

    const reference& ref() const;
    // The alias text: the alias's relation part.
    const std::string& alias() const;
    // The relation as the query names it: the alias text, else the column's relation.
    const std::string& name() const;
    // The column as the query names it: the alias's column, else the column's own.
    const std::string& atname() const;
    aType type() const;

    // "ref=relation.attribute (alias=relation.attribute)"
    std::string toText() const;

    // One item per column of the relation, in column order, each under the alias text.
    static std::vector<projItem> fromAttrInfo(const std::string& relation, const std::vector<attrInfo>& columns,
                                              const std::string& alias);

private:
    reference m_ref;
    reference m_alias;
    aType m_type;
};

} // namespace tie
