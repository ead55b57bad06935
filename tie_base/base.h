#pragma once

// The database object: the one place where storage drivers are registered by name, where
// relations are found by name across all drivers and where index names are registered. It owns
// the two resources every query shares: the collation and the predicate rewrite rules.
//
// Drivers answer in ascending order of their names ("mem1" before "ttb2w" before "ttr"), so a
// relation known to two drivers is the first one's. The base never creates or deletes drivers and
// relations: whoever registers a driver deletes it, after unregistering it or after the base is
// gone; the base shuts every registered driver down when it dies.

#include "common/rovenna_export.h"
#include "tie_base/collate.h"
#include "tie_base/info_attribute.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {
class driver;
class relation;
class rewrite;
} // namespace tie_engine

namespace tie {

class ROVENNA_EXPORT base {
public:
    // No drivers or indexes; the collation and the rule set are built.
    base();
    base(const base&) = delete;
    base& operator=(const base&) = delete;
    virtual ~base();

    // Files the driver under its name, replacing silently a driver of that name; gives the driver
    // this base and then calls its setup.
    void registerDriver(tie_engine::driver* driver);
    // Forgets the index names of the driver's relations; then, when a driver is registered under
    // this driver's name, shuts the given driver down and removes the entry. Fails, changing
    // nothing, while a query uses one of the driver's relations.
    void unRegisterDriver(tie_engine::driver* driver);
    tie_engine::driver* drv(const std::string& name) const;
    // The first relation of that name that a driver knows, or null.
    tie_engine::relation* rel(const std::string& name) const;

    // Creates the relation through the named driver, after checking that the column names are
    // distinct; userName may be null.
    tie_engine::relation* createRelation(const std::string& driverName, const std::string& relationName,
                                         const std::vector<attrInfo>& columns, const wchar_t* userName);
    // Fails while a query uses the relation.
    void dropRelation(const std::string& name);

    // Index names are unique across the base.
    void createIndex(const std::string& indexName, const std::string& relationName,
                     const std::vector<std::string>& columns, const std::string& options);
    // Files an index that a driver opened by itself.
    void registerIndex(tie_engine::relation* holder, const std::string& indexName);
    void dropIndex(const std::string& indexName);
    bool indexExists(const std::string& indexName) const;

    // Passes the hint on to every driver, in name order.
    void freshAir();

    const Collate* collion() const;
    const tie_engine::rewrite* cnfiser() const;
    // A number no other database object of the process has had: what keeps a prepared query
    // tells by it a new database made at the address of a freed one.
    std::uint64_t serial() const;

    // A planner counts every cursor description it holds, from the relation's offer to its
    // release: queries then never outlive the relation or driver they were planned on.
    void useRelation(const tie_engine::relation* relation);
    void releaseRelation(const tie_engine::relation* relation);

protected:
    // Replaces the rule set by a new one holding the normalising rules.
    void initRules();
    void freeRules();

private:
    std::map<std::string, tie_engine::driver*> m_drivers;
    std::map<std::string, tie_engine::relation*> m_indexes;
    std::map<const tie_engine::relation*, unsigned> m_inUse;
    std::unique_ptr<tie_engine::rewrite> m_pRules;
    Collate m_collation;
    std::uint64_t m_serial;
};

} // namespace tie
