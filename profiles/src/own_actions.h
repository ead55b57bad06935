#pragma once

// The action dispatch that the derived user-entity profiles share: each keeps its own tables of
// member functions beside the core's. Indexes below the count the core answered when the class
// added its rows, without an own entry, go to the core; an own entry runs; anything else
// succeeds without effect, and nothing to run is nothing to enable.

#include "kanagom/attr_set.h"
#include "kanagom/usr_object.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace user_entity {

template <typename Table> bool hasEntry(const Table& table, int action)
{
    return action >= 0 && static_cast<std::size_t>(action) < table.size() && table[action] != nullptr;
}

template <typename Self, typename Do, typename Core>
bool ownActionDo(Self& self, const std::vector<Do>& table, int baseCount, kanagom::usrObject& object, int action,
                 const kanagom::attrSet* params, Core core)
{
    if (action < 0)
        return false;
    const bool own = hasEntry(table, action);
    if (action < baseCount && !own)
        return core();
    return own ? (self.*table[action])(object, params) : true;
}

template <typename Self, typename Enabled, typename Core>
bool ownActIsEnabled(const Self& self, const std::vector<Enabled>& table, int baseCount, kanagom::usrObject& object,
                     int action, Core core)
{
    if (action < 0)
        return false;
    const bool own = hasEntry(table, action);
    if (action < baseCount && !own)
        return core();
    return own && (self.*table[action])(object);
}

// Gives the tables room for every action the profile has now, keeping their entries.
template <typename Do, typename Enabled>
void growTables(std::vector<Do>& actions, std::vector<Enabled>& enabled, int count)
{
    const auto size = static_cast<std::size_t>(count);
    if (actions.size() < size)
        actions.resize(size, nullptr);
    if (enabled.size() < size)
        enabled.resize(size, nullptr);
}

// Grows the tables and sets the entries of the named actions, all enabled by one test.
template <typename Profile, typename Do, typename Enabled, std::size_t N>
void setOwnEntries(const Profile& prof, std::vector<Do>& actions, std::vector<Enabled>& enabled,
                   const std::pair<const char*, Do> (&rows)[N], Enabled test)
{
    growTables(actions, enabled, prof.numOfActions());
    for (const auto& row : rows) {
        const auto index = static_cast<std::size_t>(prof.actIdx(row.first));
        actions[index] = row.second;
        enabled[index] = test;
    }
}

} // namespace user_entity

namespace user_entity {

// Removes the first entry, in key order, of a style table that names the category.
template <typename Models> void forgetCategory(Models& models, unsigned category)
{
    for (auto entry = models.begin(); entry != models.end(); ++entry) {
        if (entry->second == category) {
            models.erase(entry);
            return;
        }
    }
}

} // namespace user_entity
