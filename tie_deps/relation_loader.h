#pragma once

// The code tables of the database configuration loaded as memory relations of the open
// database ("UNID" the row's id in 8 bits, "NAME" its name), so that queries join them like
// stored tables. A child table's rows go into its parent's relation.

#include "common/rovenna_export.h"

#include <memory>

namespace tie {
class base;
} // namespace tie

namespace tie_engine {
class driverMem1;
} // namespace tie_engine

namespace tie_deps {

class DbsConfig;

class ROVENNA_EXPORT RelationLoader {
public:
    // Loads every code table at once; errors of the engines pass to the caller, and the memory
    // driver then leaves the database again.
    RelationLoader(const DbsConfig& config, tie::base& db);
    ~RelationLoader();
    RelationLoader(const RelationLoader&) = delete;
    RelationLoader& operator=(const RelationLoader&) = delete;

    // Unregisters and deletes the memory driver with its relations; harmless twice.
    void free();

private:
    void load(const DbsConfig& config);

    tie::base& m_db;
    std::unique_ptr<tie_engine::driverMem1> m_driver;
};

} // namespace tie_deps
