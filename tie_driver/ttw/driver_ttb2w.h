#pragma once

// The driver "ttb2w": small tables that can be read, changed, appended to and deleted from, one
// ".ttw" file of fixed-size records per table, all in one folder. There are no indexes; every
// cursor tests every record.
//
// With discovery, setup opens every table file of the folder, each under its file name without
// extension in lower case; a file that is not a table is skipped with a warning in the log.

#include "common/rovenna_export.h"
#include "tie_base/driver.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class relationTtb2W;

class ROVENNA_EXPORT driverTtb2W : public driver {
public:
    explicit driverTtb2W(const std::wstring& folder = L".", bool discover = false);
    driverTtb2W(const driverTtb2W&) = delete;
    driverTtb2W& operator=(const driverTtb2W&) = delete;
    // Shuts down.
    ~driverTtb2W() override;

    // "ttb2w"
    std::string name() const override;
    void setup(tie::base* db) override;
    // Nothing to do.
    void freshAir() override;
    void shutdown() override;
    // A new table in the folder, known under the name as given; an existing file of that name is
    // replaced once the new table is complete. The user name is not kept.
    relation* createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                             const wchar_t* userName) override;
    // Opens an existing table file.
    relation* createRelation(const std::wstring& path);
    // Forgets the relation; its file stays. Unknown names change nothing.
    void dropRelation(const std::string& name) override;
    relation* relationByName(const std::string& name) const override;

    const std::wstring& folder() const;

private:
    std::wstring m_folder;
    std::map<std::string, std::unique_ptr<relationTtb2W>> m_relations;
    bool m_discover;
};

} // namespace tie_engine
