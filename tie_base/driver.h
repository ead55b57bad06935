#pragma once

// A storage driver: owns the relations of one kind of table ("mem1" memory tables, "ttr" packed
// tables, "ttb2w" writable tables) and is registered by its name with a database object.
//
// Life: the database object's registerDriver calls setBase and then setup; it calls shutdown when
// the driver is unregistered and when the database object dies. Whoever registered a driver
// deletes it, after it is unregistered (or after the database object is gone); the database object
// never deletes a driver.

#include "common/rovenna_export.h"
#include "tie_base/info_attribute.h"

#include <string>
#include <vector>

namespace tie {
class base;
}

namespace tie_engine {

class relation;

class ROVENNA_EXPORT driver {
public:
    driver();
    virtual ~driver();

    // The registration name.
    virtual std::string name() const = 0;
    // Called once when the driver is registered with db.
    virtual void setup(tie::base* db) = 0;
    // A housekeeping hint from the database object.
    virtual void freshAir() = 0;
    // Drops every relation the driver holds.
    virtual void shutdown() = 0;
    // Makes and keeps a new relation; userName may be null.
    virtual relation* createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                                     const wchar_t* userName) = 0;
    // The database object only asks for relations that relationByName found.
    virtual void dropRelation(const std::string& name) = 0;
    // The relation or null.
    virtual relation* relationByName(const std::string& name) const = 0;

    // The database object the driver is registered with, or null.
    tie::base* getBase() const;
    void setBase(tie::base* db);

protected:
    driver(const driver& other);
    driver& operator=(const driver& other);

private:
    tie::base* m_pBase;
};

} // namespace tie_engine
