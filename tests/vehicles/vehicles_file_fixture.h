/*
 * Constructing a Files object writes the default document and its type definition to disk, and
 * open then builds and initialises a manager over those paths. A test can call writeUser before
 * open to supply a user document, and user to read back what is stored there. The Files object has
 * to outlive the managers it opens, because their paths lie in its temporary folder.
 */
#pragma once

// A vehicles manager over files in a temporary folder: the default vehicles file (with its
// document type definition) and the user's file beside it.

#include "tests/support/test_support.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicles_manager.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vehicles_file_fixture {

inline std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE vehicles SYSTEM \"veh.dtd\">\n<vehicles>\n" + body +
           "</vehicles>\n";
}

class Files {
public:
    explicit Files(const std::string& defaultBody = "<max_vehicle_id>0</max_vehicle_id>\n")
    {
        std::filesystem::create_directories(m_dir / "atlas");
        orbisk::test::writeFile(defaultFile(), document(defaultBody));
        // The document type line names veh.dtd without a folder, so the definition has to lie
        // beside the default document.
        orbisk::test::writeFile(m_dir / "atlas" / "veh.dtd", "<!ELEMENT vehicles ANY>\n");
    }
    std::filesystem::path defaultFile() const { return m_dir / "atlas" / "default_settings.veh"; }
    std::filesystem::path userFile() const { return m_dir / "user" / "settings.veh"; }
    std::wstring root() const { return (m_dir.path() / "user" / "vhl" / "").wstring(); }
    void writeUser(const std::string& body) const
    {
        std::filesystem::create_directories(userFile().parent_path());
        orbisk::test::writeFile(userFile(), document(body));
    }
    std::string user() const { return orbisk::test::readFile(userFile()); }

    struct Deleter {
        void operator()(vehicles::VehiclesManager* manager) const { delete manager; }
    };
    using Manager = std::unique_ptr<vehicles::VehiclesManager, Deleter>;
    Manager open(const std::vector<thd::ATrackingHardware*>& hardware = {}) const
    {
        // The counter is static and would carry ids over from a manager opened earlier in the same
        // process.
        vehicles::VehiclesManager::m_maxVehicleID = 0;
        Manager manager(new vehicles::VehiclesManager(defaultFile().wstring(), userFile().wstring(), root()));
        manager->init(hardware);
        return manager;
    }

private:
    orbisk::test::TempDir m_dir;
};

} // namespace vehicles_file_fixture
