/*
 * Opens the atlas of an import, puts a table database over it and passes each request for a
 * connection to the registered driver that serves the name. Construction goes atlas, table driver,
 * database, and the destructor goes back the same way. Registered drivers are plain pointers that
 * the core does not own, so DiggerCore adds its own after making them and takes them out before
 * they go.
 */
#include "import/import_core.h"

#include "atlas/atlas_tree.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "import/gis_connection.h"
#include "import/raw_connection.h"
#include "import/sql_connection.h"
#include "tie_base/base.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <algorithm>

namespace import {

ImportCore::ImportCore(const filedriver::FilePath& atlasFile)
{
    // A path that is empty or not accessible leaves all three members null, and atlas() and
    // tieBase() pass that on as null.
    if (atlasFile.empty() || !filedriver::FileOp::isAccessAllowed(atlasFile, false))
        return;
    try {
        auto tree = std::make_unique<AtlasTree>(atlasFile);
        // Every sheet is available to the import.
        tree->setSheetState(static_cast<AtlasComposer::SheetState>(0));
        m_atlas = std::move(tree);
    } catch (velm::exception& ex) {
        // An atlas that cannot be read leaves the import without postcode lookups, not without
        // an import.
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return;
    }
    m_driver = std::make_unique<tie_engine::driverTtr>(AtlasCategoriser::cat(*m_atlas), true, true);
    m_driver->setCommonCodeBookPath(m_atlas->item(L"dbs_codebooks"));
    m_base = std::make_unique<tie::base>();
    m_base->registerDriver(m_driver.get());
}

ImportCore::~ImportCore()
{
    // Both are null when the atlas was not read. The driver is unregistered while both objects
    // still live; the atlas goes last because the driver was built from it.
    if (m_base && m_driver)
        m_base->unRegisterDriver(m_driver.get());
    m_base.reset();
    m_driver.reset();
    m_atlas.reset();
}

void ImportCore::addDriver(ImportDataDriver* driver)
{
    if (driver && std::find(m_drivers.begin(), m_drivers.end(), driver) == m_drivers.end())
        m_drivers.push_back(driver);
}

void ImportCore::removeDriver(ImportDataDriver* driver)
{
    m_drivers.erase(std::remove(m_drivers.begin(), m_drivers.end(), driver), m_drivers.end());
}

std::vector<std::string> ImportCore::driverNames() const
{
    std::vector<std::string> names;
    for (ImportDataDriver* driver : m_drivers)
        for (const std::string& name : driver->driverNames())
            names.push_back(name);
    return names;
}

ImportDataDriver* ImportCore::driverOf(const std::string& name) const
{
    for (ImportDataDriver* driver : m_drivers) {
        // The names come back by value, so one copy must be kept for both ends of the search.
        const std::vector<std::string> names = driver->driverNames();
        if (std::find(names.begin(), names.end(), name) != names.end())
            return driver;
    }
    return nullptr;
}

std::wstring ImportCore::driverCaption(const std::string& name) const
{
    ImportDataDriver* driver = driverOf(name);
    return driver ? driver->driverCaption(name) : std::wstring();
}

ImportDataConnection* ImportCore::createConnection(const std::string& name) const
{
    ImportDataDriver* driver = driverOf(name);
    return driver ? driver->createConnection(name) : nullptr;
}

void ImportCore::releaseConnection(ImportDataConnection* connection) const
{
    if (!connection)
        return;
    // The driver is found again by name, so a connection has to be released while its driver is
    // still registered.
    if (ImportDataDriver* driver = driverOf(connection->driverName()))
        driver->releaseConnection(connection);
}

} // namespace import

namespace digger {

DiggerCore::DiggerCore(const filedriver::FilePath& atlasFile) : ImportCore(atlasFile)
{
    // Two of the drivers take the convertor's pointer, so it is made first and destroyed last.
    m_convertor = std::make_unique<DiggerConvertor>(this);
    m_sqlDriver = std::make_unique<SqlDriver>(m_convertor.get());
    m_rawDriver = std::make_unique<RawDriver>(m_convertor.get());
    m_gisDriver = std::make_unique<GisDriver>();
    addDriver(m_sqlDriver.get());
    addDriver(m_rawDriver.get());
    addDriver(m_gisDriver.get());
}

DiggerCore::~DiggerCore()
{
    removeDriver(m_sqlDriver.get());
    removeDriver(m_rawDriver.get());
    removeDriver(m_gisDriver.get());
    m_sqlDriver.reset();
    m_rawDriver.reset();
    m_gisDriver.reset();
    m_convertor.reset();
}

} // namespace digger
