#pragma once

// The interface of every collection of named attributes: user objects, search filters and
// action parameter lists. Attributes are reached by index (their place in the set) or by name.

#include "common/rovenna_export.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kanagom {

class attribute;
class profile;

// How string attributes of a filter match: whole value, beginning (any case) or part (any case).
enum SearchMode : std::uint32_t { smExact = 0, smPrefix = 1, smSubstring = 2 };

class ROVENNA_EXPORT attrSet {
public:
    attrSet() = default;
    attrSet(const attrSet&) = default;
    attrSet& operator=(const attrSet&) = default;
    virtual ~attrSet();

    // Whether this set passes the filter: every attribute the filter names is here and matches.
    virtual bool match(const attrSet& filter, SearchMode mode) const = 0;
    // Lays the attributes out as the profile describes; null leaves them as they are.
    virtual void setProf(profile* prof) = 0;
    virtual void clear() = 0;

    virtual attribute* attp(int index) = 0;
    // A missing name is added as a null attribute.
    virtual attribute* attp(const char* name) = 0;
    virtual const attribute* attpc(int index) const = 0;
    // A missing name throws.
    virtual const attribute* attpc(const char* name) const = 0;
    virtual attribute& attr(int index) = 0;
    virtual attribute& attr(const char* name) = 0;
    virtual const attribute& attrc(int index) const = 0;
    virtual const attribute& attrc(const char* name) const = 0;

    // In index order.
    virtual std::vector<const attribute*> attributes() const = 0;
    virtual unsigned numOfAttrs() const = 0;
    virtual std::string attrName(int index) const = 0;
    virtual const std::map<std::string, int>& getNames() const = 0;
    // In index order.
    virtual std::vector<attribute*> getAttrs() const = 0;
};

} // namespace kanagom
