#pragma once

// The driver "mem1": whole tables kept in memory, each a list of rows of typed values. It serves
// small tables that other parts of the system fill at run time and any relation that must be
// readable, changeable and deletable without a file. It has no indexes: every cursor walks the
// whole row list.

#include "common/rovenna_export.h"
#include "tie_base/driver.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class relationMem1;

class ROVENNA_EXPORT driverMem1 : public driver {
public:
    driverMem1();
    driverMem1(const driverMem1&) = delete;
    driverMem1& operator=(const driverMem1&) = delete;
    // Shuts down.
    ~driverMem1() override;

    // "mem1"
    std::string name() const override;
    void setup(tie::base* db) override;
    void freshAir() override;
    void shutdown() override;
    // Fails when a relation of exactly that name exists. The user name is not kept.
    relation* createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                             const wchar_t* userName) override;
    // Drops the relation that relationByName finds; other names change nothing.
    void dropRelation(const std::string& name) override;
    // Looks up the last '/'-separated piece of the name: "sheet/poi" finds "poi".
    relation* relationByName(const std::string& name) const override;

    bool isEmpty() const;

private:
    std::map<std::string, std::unique_ptr<relationMem1>> m_relations;
};

} // namespace tie_engine
