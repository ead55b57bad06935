#pragma once

// The hub the wizard and the data sources work through: the registered data drivers, the atlas an
// import is made for and a table database over it (for postcode lookups). The derived core
// supplies the drivers and the record convertor. Without a readable atlas description there is
// no atlas and no database: coordinates still convert, postcodes find nothing.

#include "common/filedriver/file_path.h"
#include "import/digger_convertor.h"
#include "import/import_data_driver.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class AtlasComposer;
namespace tie {
class base;
}
namespace tie_engine {
class driverTtr;
}

namespace import {

class ImportCore : public ConvertorContext {
public:
    explicit ImportCore(const filedriver::FilePath& atlasFile);
    ~ImportCore() override;
    ImportCore(const ImportCore&) = delete;
    ImportCore& operator=(const ImportCore&) = delete;

    void addDriver(ImportDataDriver* driver);
    void removeDriver(ImportDataDriver* driver);
    // Every driver's own names, one driver after the other in the order they were added.
    std::vector<std::string> driverNames() const;
    std::wstring driverCaption(const std::string& name) const;
    // Null when no driver serves the name; the caller gives it back through releaseConnection.
    ImportDataConnection* createConnection(const std::string& name) const;
    void releaseConnection(ImportDataConnection* connection) const;

    const AtlasComposer* atlas() override { return m_atlas.get(); }
    tie::base* tieBase() override { return m_base.get(); }
    virtual ImportConvertor* convertor() = 0;

private:
    ImportDataDriver* driverOf(const std::string& name) const;

    std::vector<ImportDataDriver*> m_drivers;
    std::unique_ptr<AtlasComposer> m_atlas;
    std::unique_ptr<tie_engine::driverTtr> m_driver;
    std::unique_ptr<tie::base> m_base;
};

} // namespace import

namespace digger {

class GisDriver;
class RawDriver;
class SqlDriver;

// The import core of this library: its convertor and its drivers, registered SQL first, then
// the file tables, then the GIS layers.
class DiggerCore : public import::ImportCore {
public:
    explicit DiggerCore(const filedriver::FilePath& atlasFile);
    ~DiggerCore() override;

    import::ImportConvertor* convertor() override { return m_convertor.get(); }

private:
    std::unique_ptr<DiggerConvertor> m_convertor;
    std::unique_ptr<SqlDriver> m_sqlDriver;
    std::unique_ptr<RawDriver> m_rawDriver;
    std::unique_ptr<GisDriver> m_gisDriver;
};

} // namespace digger
