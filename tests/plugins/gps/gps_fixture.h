#pragma once

// The GPS plug-in as the program meets it: the subsystem made from its library by a circuit
// "GPS-CIR" that wires the device thread to it and it to a recording map view, over a settings
// document of the test's own. Message boxes and file dialogs are answered by the fixture.

#include "plugins/gps/gps_subsystem.h"

#include "bss/block_state.h"
#include "bss/map_signal_types.h"
#include "ptolemaios/tour.h"
#include "tests/bss/bss_test_support.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace gps_test {

// The map view's slots as the GPS subsystem reaches them, recorded line by line.
class FakeMapView : public QObject {
    Q_OBJECT

public:
    QStringList calls;
    bool pointVisible = true;
    // What cbkViewParam answers as the rotation.
    int rotation = 0;

    // The calls whose text begins so.
    QStringList callsStarting(const QString& prefix) const;

public slots:
    void tourCreate(uint tourCode);
    void tourDelete(uint tourCode);
    void tourMovePosition(uint tourCode, ptolemaios::Position position);
    void tourSetParam(uint tourCode, QString parName, QString parValue);
    void adaptView(Point32bit position, int percent, bool bCentered, bool bFixed);
    void adaptView(Point32bit center, int zoom, int rotation);
    void cbkViewTest(Point32bit position, int& result);
    void cbkViewParam(Point32bit* pCenter, int* pZoom, int* pRotation);
    void setBlockState(BlockState state);

signals:
    void viewTouched(const int* params);
};

// Texts of the message boxes shown, and the button each one is answered with.
struct Messages {
    QStringList shown;
    int answer = 0; // 0: the box's first button
};
Messages& messages();
// The names the file dialogs answer (empty: cancelled), and the captions asked.
struct FileDialogs {
    QString open;
    QString save;
    QStringList captions;
};
FileDialogs& fileDialogs();

class GpsFixture {
public:
    // gpsSettings: the children of "/GPS"; otherSettings: more elements of the settings document.
    explicit GpsFixture(const std::string& gpsSettings = std::string(), const std::string& otherSettings = std::string());
    ~GpsFixture();

    gps_qt::GpsSubsystem& gps() const { return *m_gps; }
    FakeMapView& map() { return m_map; }
    orbisk::test::TestApplication& application() { return m_application; }
    beacon::Doc* settings() { return m_settings->get(); }
    const std::filesystem::path& dir() const { return m_dir.path(); }

private:
    orbisk::test::TempDir m_dir;
    orbisk::test::TestApplication m_application;
    std::unique_ptr<orbisk::test::FixtureDoc> m_settings;
    std::unique_ptr<orbisk::test::FixtureDoc> m_circuits;
    FakeMapView m_map;
    gps_qt::GpsSubsystem* m_gps = nullptr;
};

// Turns the Qt event loop until the condition holds or the time is up; whether it held.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// An NMEA sentence with its checksum and line end, from the text between "$" and "*".
std::string sentence(const std::string& body);

} // namespace gps_test
