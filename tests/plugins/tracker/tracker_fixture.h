#pragma once

// The tracker as the program meets it, for the tracker's tests: the Qt application (offscreen),
// an application object with a settings document and an atlas whose vehicles file and history
// lie in a temporary folder, a plug-in folder of the test's own, the circuit "TRACKER-CIR" with
// the wires between the tracker's own objects, and the subsystem made through its library's
// export. Message boxes of the application's helpers are answered and recorded.

#include "atlas/atlas_tree.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "tests/bss/bss_test_support.h"
#include "tests/support/test_support.h"

#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

namespace tracker_test {

// The circuit document the fixture wires "TRACKER-CIR" from: the wires between the tracker's own
// objects and to the map view, as the program's circuit document has them.
const char* trackerCircuitDocument();

// The boxes the application's message helpers showed ("title|text"), answered with their first
// button.
QStringList& shownMessages();

// Accepts the built-in reports' parameters dialog as soon as it opens.
void acceptParametersSoon();

class TrackerFixture {
public:
    // trackerSettings: the inner XML of the settings document's "TRACKER" element; vehicles: the
    // body of the default vehicles file.
    explicit TrackerFixture(const std::string& trackerSettings = "",
                            const std::string& vehicles = "<max_vehicle_id>0</max_vehicle_id>\n");
    ~TrackerFixture();
    TrackerFixture(const TrackerFixture&) = delete;
    TrackerFixture& operator=(const TrackerFixture&) = delete;

    // Copies a test plug-in library of the program folder into the plug-in folder under a name.
    void installPlugin(const std::string& builtName, const std::string& installedName) const;
    // Links a plug-in of the program folder into the plug-in folder: the same library as the one
    // the tracker links, not a copy of it.
    void linkPlugin(const std::string& builtName, const std::string& installedName) const;
    void writePluginFolderFile(const std::string& name, const std::string& bytes) const;
    // Puts an object of the test into the circuit under a name (a fake map view as "MPVSYS").
    void registerObject(const QString& name, QObject* object);

    // Constructs the subsystem (the plug-ins are loaded then).
    tracker::TrackerSubsystem& create();
    // Constructs and initialises it, as the program's start does.
    tracker::TrackerSubsystem& start();
    // free, then destroySys, as the program's end does; nothing when there is none.
    void stop();

    tracker::TrackerSubsystem* subsystem() const { return m_subsystem; }
    orbisk::test::TestApplication& application() { return m_application; }
    beacon::Doc* settings() { return m_settings->get(); }
    // The value of a "/TRACKER" key of the settings document, "" when missing.
    std::wstring trackerValue(const wchar_t* key);
    const std::filesystem::path& folder() const { return m_dir.path(); }

private:
    void wireCircuit();

    orbisk::test::TempDir m_dir;
    orbisk::test::TestApplication m_application;
    std::unique_ptr<orbisk::test::FixtureDoc> m_settings;
    std::unique_ptr<orbisk::test::FixtureDoc> m_circuits;
    std::unique_ptr<AtlasTree> m_atlas;
    tracker::TrackerSubsystem* m_subsystem = nullptr;
    bool m_started = false;
};

} // namespace tracker_test
