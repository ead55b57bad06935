/*
 * Builds the surroundings of one tracker subsystem and takes them down again. The constructor
 * writes the files, loads the atlas, settings and circuit documents from them or from text, hands
 * them to the application and makes the circuit. Plug-ins and outside objects are added next, then
 * create() makes the subsystem and joins it to the circuit, and start() initialises it as well;
 * stop() goes back the same way. The plug-in folder, the message answerer and the list of messages
 * belong to the whole process, so fixtures that live at the same time share them.
 */
#include "tests/plugins/tracker/tracker_fixture.h"

#include "bss/circuit.h"
#include "plugins/tracker/default_reporter_parameters_dlg.h"
#include "beacon/r_operator.h"
#include "bss/an_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace tracker_test {

namespace {

// Stands in for the user: the box is noted as, for example, "Tracking|Enter unique name." and
// answered at once without being run, so no test waits for a click. A test that depends on an
// answer gets whichever button the box lists first.
int answerFirstButton(QMessageBox& box)
{
    shownMessages().append(box.windowTitle() + QLatin1Char('|') + box.text());
    const QList<QAbstractButton*> buttons = box.buttons();
    // A box without buttons counts as answered with Ok, which also keeps first() from being called
    // on an empty list.
    return buttons.isEmpty() ? QMessageBox::Ok : box.standardButton(buttons.first());
}

// The wires of "TRACKER-CIR" between the tracker's own objects, as the program's circuit
// document has them.
const char* const kTrackerCircuit = R"(<tavila><feature><id>TRACKER-CIR</id>
<connection><sender>TRACKERSYS-COMMUNICATIONTHREAD</sender><signal>actionExecutionStarted(thd::VehicleAction*)</signal><receiver>TRACKERSYS</receiver><slot>actionExecutionStarted(thd::VehicleAction*)</slot></connection>
<connection><sender>TRACKERSYS-COMMUNICATIONTHREAD</sender><signal>actionExecutionFinished(thd::VehicleAction*)</signal><receiver>TRACKERSYS</receiver><slot>actionExecutionFinished(thd::VehicleAction*)</slot></connection>
<connection><sender>TRACKERSYS</sender><signal>newVhlDataReceived(vehicles::Vehicle*,vhl::VhlData,uint,bool)</signal><receiver>TRACKERSYS-VEHICLESDLG</receiver><slot>vehicleShowLastPosition(vehicles::Vehicle*,vhl::VhlData,uint,bool)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLEQT</sender><signal>vehicleStatus(const vehicles::Vehicle*,QString)</signal><receiver>TRACKERSYS-VEHICLESDLG</receiver><slot>showVehicleStatus(const vehicles::Vehicle*,QString)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>tourCreate(uint)</signal><receiver>MPVSYS</receiver><slot>tourCreate(uint)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>tourDelete(uint)</signal><receiver>MPVSYS</receiver><slot>tourDelete(uint)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>tourExists(uint,bool&amp;)</signal><receiver>MPVSYS</receiver><slot>tourExists(uint,bool&amp;)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>tourMovePosition(uint,ptolemaios::Position)</signal><receiver>MPVSYS</receiver><slot>tourMovePosition(uint,ptolemaios::Position)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>tourMovePosition(uint,std::vector&lt;ptolemaios::Position&gt;)</signal><receiver>MPVSYS</receiver><slot>tourMovePosition(uint,std::vector&lt;ptolemaios::Position&gt;)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>tourSetParam(uint,QString,QString)</signal><receiver>MPVSYS</receiver><slot>tourSetParam(uint,QString,QString)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>adaptView(Point32bit,int,bool,bool)</signal><receiver>MPVSYS</receiver><slot>adaptView(Point32bit,int,bool,bool)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>adaptView(Rect32bit,bool)</signal><receiver>MPVSYS</receiver><slot>adaptView(Rect32bit,bool)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>setBlockState(BlockState)</signal><receiver>MPVSYS</receiver><slot>setBlockState(BlockState)</slot></connection>
<connection><sender>MPVSYS</sender><signal>mouseTourSelection(ptolemaios::PositionInfo)</signal><receiver>TRACKERSYS-MAPTRACKS</receiver><slot>mouseTourSelection(ptolemaios::PositionInfo)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLESDLG</sender><signal>cbkViewTest(std::vector&lt;Point32bit&gt;,bool,int&amp;)</signal><receiver>MPVSYS</receiver><slot>cbkViewTest(std::vector&lt;Point32bit&gt;,bool,int&amp;)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLESDLG</sender><signal>adaptView(Rect32bit,bool)</signal><receiver>MPVSYS</receiver><slot>adaptView(Rect32bit,bool)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLESDLG</sender><signal>setBlockState(BlockState)</signal><receiver>MPVSYS</receiver><slot>setBlockState(BlockState)</slot></connection>
<connection><sender>MPVSYS</sender><signal>viewTouched(const int*)</signal><receiver>TRACKERSYS-VEHICLESDLG</receiver><slot>viewTouched(const int*)</slot></connection>
<connection><sender>TRACKERSYS</sender><signal>vhlDataChanged(vehicles::Vehicle&amp;)</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>vhlDataChanged(vehicles::Vehicle&amp;)</slot></connection>
<connection><sender>TRACKERSYS</sender><signal>newVhlDataReceived(vehicles::Vehicle*,vhl::VhlData,uint,bool)</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>newVhlDataReceived(vehicles::Vehicle*,vhl::VhlData,uint,bool)</slot></connection>
<connection><sender>TRACKERSYS-MAPTRACKS</sender><signal>trackPositionClicked(vehicles::Vehicle*,velm::DateTime)</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>trackPositionClicked(vehicles::Vehicle*,velm::DateTime)</slot></connection>
<connection><sender>TRACKERSYS-VHLDATAREPLAYTHREAD</sender><signal>replayPosition(vhl::VhlData,uint,QTreeWidgetItem*)</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>replayPosition(vhl::VhlData,uint,QTreeWidgetItem*)</slot></connection>
<connection><sender>TRACKERSYS-VHLDATAREPLAYTHREAD</sender><signal>replayFinished()</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>replayFinished()</slot></connection>
<connection><sender>MPVSYS</sender><signal>viewTouched(const int*)</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>viewTouched(const int*)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLEHISTORYDLG</sender><signal>cbkViewTest(Point32bit,int&amp;)</signal><receiver>MPVSYS</receiver><slot>cbkViewTest(Point32bit,int&amp;)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLEHISTORYDLG</sender><signal>setBlockState(BlockState)</signal><receiver>MPVSYS</receiver><slot>setBlockState(BlockState)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLEHISTORYDLG</sender><signal>showVehicleHistory()</signal><receiver>TRACKERSYS</receiver><slot>showVehicleHistory()</slot></connection>
<connection><sender>TRACKERSYS-VEHICLEHISTORYDLG</sender><signal>hideVehicleHistory()</signal><receiver>TRACKERSYS</receiver><slot>hideVehicleHistory()</slot></connection>
<connection><sender>TRACKERSYS-VEHICLESDLG</sender><signal>vehiclesSelectionChanged(std::vector&lt;vehicles::Vehicle*&gt;)</signal><receiver>TRACKERSYS-VEHICLEHISTORYDLG</receiver><slot>showVehicleHistory(std::vector&lt;vehicles::Vehicle*&gt;)</slot></connection>
<connection><sender>TRACKERSYS</sender><signal>showConnectionTerminalMessage(uint,uint,QString,QString,QString,QString,bool,bool,bool)</signal><receiver>TRACKERSYS-CONNECTIONTERMINAL</receiver><slot>newMessage(uint,uint,QString,QString,QString,QString,bool,bool,bool)</slot></connection>
<connection><sender>TRACKERSYS-COMMUNICATIONTHREADS</sender><signal>showConnectionTerminalMessage(uint,uint,QString,QString,QString,QString,bool,bool,bool)</signal><receiver>TRACKERSYS-CONNECTIONTERMINAL</receiver><slot>newMessage(uint,uint,QString,QString,QString,QString,bool,bool,bool)</slot></connection>
<connection><sender>TRACKERSYS-CONNECTIONTERMINAL</sender><signal>showConnectionTerminal()</signal><receiver>TRACKERSYS</receiver><slot>showConnectionTerminal()</slot></connection>
<connection><sender>TRACKERSYS-CONNECTIONTERMINAL</sender><signal>hideConnectionTerminal()</signal><receiver>TRACKERSYS</receiver><slot>hideConnectionTerminal()</slot></connection>
<connection><sender>TRACKERSYS-CONNECTIONTERMINAL</sender><signal>getSelectedVehicles(std::vector&lt;vehicles::Vehicle*&gt;&amp;)</signal><receiver>TRACKERSYS-VEHICLESDLG</receiver><slot>getSelectedVehicles(std::vector&lt;vehicles::Vehicle*&gt;&amp;)</slot></connection>
<connection><sender>TRACKERSYS-REMOTEDEVICECOMMUNICATIONTHREAD</sender><signal>newRemoteCommand(uint,QString,uint,QString,Ubig)</signal><receiver>TRACKERSYS-REMOTECOMMANDSHISTORY</receiver><slot>newRemoteCommand(uint,QString,uint,QString,Ubig)</slot></connection>
<connection><sender>TRACKERSYS-REMOTEDEVICECOMMUNICATIONTHREAD</sender><signal>remoteCommandResponse(uint,QString,Ubig,QString,bool)</signal><receiver>TRACKERSYS-REMOTECOMMANDSHISTORY</receiver><slot>remoteCommandResponse(uint,QString,Ubig,QString,bool)</slot></connection>
<connection><sender>TRACKERSYS-REMOTEDEVICECOMMUNICATIONTHREAD</sender><signal>remoteCommandStatus(uint,QString)</signal><receiver>TRACKERSYS-REMOTECOMMANDSHISTORY</receiver><slot>remoteCommandStatus(uint,QString)</slot></connection>
<connection><sender>TRACKERSYS</sender><signal>actionAdditionalStatusChanged(uint,QString)</signal><receiver>TRACKERSYS-REMOTECOMMANDSHISTORY</receiver><slot>remoteCommandStatus(uint,QString)</slot></connection>
<connection><sender>TRACKERSYS-REMOTECOMMANDSHISTORY</sender><signal>hideRemoteCommandsWindow()</signal><receiver>TRACKERSYS</receiver><slot>hideRemoteCommandsHistory()</slot></connection>
<connection><sender>TRACKERSYS-REMOTECOMMANDSHISTORY</sender><signal>getSelectedVehicles(std::vector&lt;vehicles::Vehicle*&gt;&amp;)</signal><receiver>TRACKERSYS-VEHICLESDLG</receiver><slot>getSelectedVehicles(std::vector&lt;vehicles::Vehicle*&gt;&amp;)</slot></connection>
<connection><sender>TRACKERSYS-VEHICLEGEOFENCES</sender><signal>getSelectedVehicles(std::vector&lt;vehicles::Vehicle*&gt;&amp;)</signal><receiver>TRACKERSYS-VEHICLESDLG</receiver><slot>getSelectedVehicles(std::vector&lt;vehicles::Vehicle*&gt;&amp;)</slot></connection>
</feature></tavila>
)";

} // namespace

// The text is a constant of static storage, so the pointer stays valid for the whole run and must
// not be freed.
const char* trackerCircuitDocument()
{
    return kTrackerCircuit;
}

// Call it before the step that opens the dialog: a modal dialog blocks its caller, and only the
// timer set here can still act, from within the dialog's own event loop.
void acceptParametersSoon()
{
    // A zero timer fires once, when events are next handled. If the dialog is not visible by then,
    // nothing is accepted and no second try follows.
    QTimer::singleShot(0, [] {
        // The test has no pointer to the dialog, so it is searched for among the top-level widgets
        // by its type; hidden ones are passed over.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<tracker::DefaultReporterParametersDlg*>(widget); dialog && dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "accept");
    });
}

QStringList& shownMessages()
{
    // Made at the first call and kept until the program ends, so it outlives the fixtures. The
    // reference lets a test clear the list before the step it wants to watch.
    static QStringList messages;
    return messages;
}

// Leaves everything ready for create() but makes no subsystem yet, so that a test can still add
// plug-ins and objects. Both texts are pasted into XML as they are and must be well formed.
TrackerFixture::TrackerFixture(const std::string& trackerSettings, const std::string& vehicles)
{
    namespace fs = std::filesystem;
    // The folders come first: the files below are written into them, and installPlugin() copies
    // into "plugins" without creating it.
    fs::create_directories(m_dir / "plugins");
    fs::create_directories(m_dir / "atlas");
    fs::create_directories(m_dir / "user");
    // The vehicles go into the default file. The atlas below names settings.veh in the same
    // folder, which is not written here, and a test that saves finds its result as settings.veh in
    // the "user" folder.
    orbisk::test::writeFile(m_dir / "atlas" / "default_settings.veh",
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vehicles>\n" + vehicles + "</vehicles>\n");
    // The root, images and sounds paths end in a slash, the settings path names a file. Images
    // come from the source tree through a macro that must be a string literal, as it is joined to
    // its neighbours at compile time; the sounds folder is named but not created here.
    orbisk::test::writeFile(
        m_dir / "atlas" / "atlas.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas><sheet><id>earth</id></sheet></atlas>"
        "<app><vhl_root_path>" +
            (m_dir / "user").string() + "/</vhl_root_path><veh_settings>" +
            (m_dir / "atlas" / "settings.veh").string() + "</veh_settings><images>" ORBISK_SOURCE_DIR
            "/main/data/images/</images><sounds>" +
            (m_dir / "sounds").string() + "/</sounds></app></atlas_description>\n");
    // Reads the file just written, so it cannot move up.
    m_atlas = std::make_unique<AtlasTree>(filedriver::FilePath((m_dir / "atlas" / "atlas.xml").wstring()));
    // With the default argument the TRACKER element is present but empty; trackerValue() reads
    // below this same element.
    m_settings = std::make_unique<orbisk::test::FixtureDoc>("<sfs_settings><APP/><TRACKER>" + trackerSettings +
                                                            "</TRACKER></sfs_settings>\n");
    m_circuits = std::make_unique<orbisk::test::FixtureDoc>(kTrackerCircuit);
    // The application is only handed the documents; the fixture keeps them in its own members, as
    // trackerValue() reads the settings again later.
    m_application.setDocuments(m_settings->get(), m_circuits->get());
    m_application.setAtlas(m_atlas.get());
    // Needs the circuit document made above, and has to precede registerObject() and create(),
    // which both look the circuit up.
    wireCircuit();
    // Set before a subsystem can exist, since the plug-ins are loaded during its construction. The
    // folder is still empty at this point.
    tracker::TrackerSubsystem::setPluginFolder(QString::fromStdString((m_dir / "plugins").string()));
    bss::AnApplication::setMessageAnswerer(&answerFirstButton);
    // Drops what an earlier fixture in the same process left in the list, so a test sees only its
    // own boxes.
    shownMessages().clear();
}

// The subsystem is stopped first, while the answerer and the plug-in folder are still set, so a
// box shown during its shutdown is still answered. The two settings are then cleared for the whole
// process, also for another fixture that is still alive.
TrackerFixture::~TrackerFixture()
{
    stop();
    bss::AnApplication::setMessageAnswerer(nullptr);
    tracker::TrackerSubsystem::setPluginFolder(QString());
}

void TrackerFixture::wireCircuit()
{
    // The key has to equal the feature id in the circuit text and the name used in
    // registerObject() and create(), which use the entry they look up without testing it.
    m_application.wires().insert(QStringLiteral("TRACKER-CIR"),
                                 new app::Circuit(m_application, m_circuits->get(), QStringLiteral("TRACKER-CIR"),
                                                  nullptr, QString()));
}

// The name must be one that the circuit text gives as sender or receiver, such as MPVSYS, or no
// wire refers to the object. The object stays the caller's and should outlive the subsystem wired
// to it.
void TrackerFixture::registerObject(const QString& name, QObject* object)
{
    m_application.wires().value(QStringLiteral("TRACKER-CIR"))->connectExternalObject(name, object);
}

void TrackerFixture::installPlugin(const std::string& builtName, const std::string& installedName) const
{
    // The test libraries are expected beside the test program. ".so" is added to the built name
    // only: "fakeTrackingUnit" and "thdFake.so" copy fakeTrackingUnit.so to plugins/thdFake.so.
    const std::filesystem::path built =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / (builtName + ".so");
    // Throws when the source is missing or the target name is already taken, so one name can be
    // installed once per fixture. A copy made after create() comes too late to be loaded.
    std::filesystem::copy_file(built, m_dir / "plugins" / installedName);
}

void TrackerFixture::linkPlugin(const std::string& builtName, const std::string& installedName) const
{
    // The loader recognises the file behind the link, so a library already in the process is
    // shared, with its static data, where a copy would be loaded a second time. Making the link
    // does not check that its target exists.
    std::filesystem::create_symlink(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / (builtName + ".so"),
        m_dir / "plugins" / installedName);
}

void TrackerFixture::writePluginFolderFile(const std::string& name, const std::string& bytes) const
{
    // Name and bytes are used unchanged, with no suffix added, so a test can also place a file
    // there that is no library.
    orbisk::test::writeFile(m_dir / "plugins" / name, bytes);
}

// Makes the subsystem without initialising it, for tests that look at the state before init(). The
// fixture holds one subsystem at a time, so stop() belongs between two calls.
tracker::TrackerSubsystem& TrackerFixture::create()
{
    bss::ASubsystem* made = createSys("TRACKERSYS", &m_application);
    m_subsystem = dynamic_cast<tracker::TrackerSubsystem*>(made);
    EXPECT_NE(m_subsystem, nullptr);
    m_subsystem->setObjectName(QStringLiteral("TRACKERSYS"));
    // Joined here and not in start(), so the subsystem's wires are known before init() runs, and a
    // test that calls only create() has them too.
    m_application.wires().value(QStringLiteral("TRACKER-CIR"))->connectExternalObject(QStringLiteral("TRACKERSYS"),
                                                                                     m_subsystem);
    return *m_subsystem;
}

tracker::TrackerSubsystem& TrackerFixture::start()
{
    create();
    m_subsystem->init();
    // Set only after init() has returned: if that throws, stop() skips free() and just destroys
    // the subsystem.
    m_started = true;
    return *m_subsystem;
}

void TrackerFixture::stop()
{
    // Makes a second call harmless, so a test may stop early and the destructor can still call
    // this.
    if (!m_subsystem)
        return;
    // free() is the counterpart of init() and is left out after a bare create().
    if (m_started)
        m_subsystem->free();
    // Given back through the library's own function, the counterpart of createSys(), and not by
    // delete.
    destroySys(m_subsystem);
    // With the pointer null, start() can be called again on the same fixture. The folder and the
    // documents remain, so the new subsystem meets what the first one saved, as after a restart of
    // the program.
    m_subsystem = nullptr;
    m_started = false;
}

std::wstring TrackerFixture::trackerValue(const wchar_t* key)
{
    // Made anew at each call on the live document, so it gives what the tracker has written there
    // by now. With std::nothrow a missing key does not end the test with an exception.
    const beacon::ROperator settings(m_settings->get(), L"/TRACKER");
    return settings.read(key, std::nothrow);
}

} // namespace tracker_test
