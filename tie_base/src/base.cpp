#include "tie_base/base.h"

#include "common/exception.h"
#include "tie_base/driver.h"
#include "tie_base/predicate_rules.h"
#include "tie_base/relation.h"
#include "tie_base/rewrite.h"
#include "tie_base/tie_error.h"

#include <atomic>

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\base";

std::atomic<std::uint64_t> g_lastSerial{0};

} // namespace

base::base() : m_serial(++g_lastSerial) { initRules(); }

base::~base()
{
    for (const auto& [name, driver] : m_drivers) {
        try {
            driver->shutdown();
        } catch (const velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
    }
    freeRules();
}

void base::registerDriver(tie_engine::driver* driver)
{
    // A second driver under a taken name would take the first one's relations over unseen.
    const auto found = m_drivers.find(driver->name());
    if (found != m_drivers.end()) {
        if (found->second == driver)
            return;
        TIE_THROW(kUnit, tieError("base::registerDriver cannot register driver name='%s': a driver of that name is "
                                  "registered",
                                  driver->name().c_str()));
    }
    m_drivers[driver->name()] = driver;
    driver->setBase(this);
    driver->setup(this);
}

void base::unRegisterDriver(tie_engine::driver* driver)
{
    for (const auto& [relation, holders] : m_inUse) {
        if (relation->drv() == driver)
            TIE_THROW(kUnit, tieError("base::unRegisterDriver cannot unregister driver name='%s' while a query uses "
                                      "its relations (relation '%s')",
                                      driver->name().c_str(), relation->name().c_str()));
    }
    std::erase_if(m_indexes, [driver](const auto& entry) { return entry.second->drv() == driver; });
    const auto found = m_drivers.find(driver->name());
    if (found == m_drivers.end())
        return;
    driver->shutdown();
    m_drivers.erase(found);
}

tie_engine::driver* base::drv(const std::string& name) const
{
    const auto found = m_drivers.find(name);
    return found == m_drivers.end() ? nullptr : found->second;
}

tie_engine::relation* base::rel(const std::string& name) const
{
    for (const auto& [driverName, driver] : m_drivers) {
        if (tie_engine::relation* found = driver->relationByName(name))
            return found;
    }
    return nullptr;
}

tie_engine::relation* base::createRelation(const std::string& driverName, const std::string& relationName,
                                           const std::vector<attrInfo>& columns, const wchar_t* userName)
{
    tie_engine::driver* driver = drv(driverName);
    if (driver == nullptr)
        TIE_THROW(kUnit, tieError("base::createRelation cannot find driver name='%s'", driverName.c_str()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = i + 1; j < columns.size(); ++j) {
            if (columns[i].name() == columns[j].name()) {
                TIE_THROW(kUnit, tieError("base::createRelation attribute '%s' detected twice in relation '%s'",
                                          columns[i].name().c_str(), relationName.c_str()));
            }
        }
    }
    return driver->createRelation(relationName, columns, userName);
}

void base::dropRelation(const std::string& name)
{
    for (const auto& [driverName, driver] : m_drivers) {
        if (tie_engine::relation* dropped = driver->relationByName(name)) {
            if (m_inUse.contains(dropped))
                TIE_THROW(kUnit, tieError("base::dropRelation cannot drop relation name='%s' while a query uses it",
                                          name.c_str()));
            driver->dropRelation(name);
            // The relation's indexes went with it; their names would lead to a deleted relation.
            std::erase_if(m_indexes, [dropped](const auto& entry) { return entry.second == dropped; });
            return;
        }
    }
    TIE_THROW(kUnit, tieError("base::dropRelation cannot find relation name='%s'", name.c_str()));
}

void base::createIndex(const std::string& indexName, const std::string& relationName,
                       const std::vector<std::string>& columns, const std::string& options)
{
    if (indexExists(indexName))
        TIE_THROW(kUnit, tieError("base::createIndex index name='%s' already exists", indexName.c_str()));
    tie_engine::relation* holder = rel(relationName);
    if (holder == nullptr)
        TIE_THROW(kUnit, tieError("base::createIndex relation name='%s' does not exist", relationName.c_str()));
    holder->createIndex(indexName, columns, options);
    m_indexes[indexName] = holder;
}

void base::registerIndex(tie_engine::relation* holder, const std::string& indexName)
{
    if (indexExists(indexName))
        TIE_THROW(kUnit, tieError("base::createIndex index name='%s' already exists", indexName.c_str()));
    m_indexes[indexName] = holder;
}

void base::dropIndex(const std::string& indexName)
{
    const auto found = m_indexes.find(indexName);
    if (found == m_indexes.end())
        TIE_THROW(kUnit, tieError("base::createIndex index name='%s' does not exist", indexName.c_str()));
    found->second->dropIndex(indexName);
    m_indexes.erase(found);
}

bool base::indexExists(const std::string& indexName) const { return m_indexes.count(indexName) != 0; }

void base::freshAir()
{
    for (const auto& [name, driver] : m_drivers)
        driver->freshAir();
}

const Collate* base::collion() const { return &m_collation; }

const tie_engine::rewrite* base::cnfiser() const { return m_pRules.get(); }

std::uint64_t base::serial() const { return m_serial; }

void base::initRules()
{
    auto rules = std::make_unique<tie_engine::rewrite>();
    tie_engine::addPredicateRules(*rules);
    m_pRules = std::move(rules);
}

void base::freeRules() { m_pRules.reset(); }

void base::useRelation(const tie_engine::relation* relation)
{
    ++m_inUse[relation];
}

void base::releaseRelation(const tie_engine::relation* relation)
{
    const auto found = m_inUse.find(relation);
    if (found != m_inUse.end() && --found->second == 0)
        m_inUse.erase(found);
}

} // namespace tie
