/*
 * Checks how a subsystem is made from a shared library and given back, which names its allow list
 * lets through, and what it reports on init. Subsystems come either from createSysFromLib, mostly
 * held by a pointer whose deleter goes through destroySysFromLib, or as a local object with no
 * library behind it. The loader reports failure by throwing, so those tests compare exception
 * texts. The probe libraries have to lie in the folder of the test program.
 */
#include "bss/a_map.h"
#include "bss/a_subsystem.h"
#include "tests/bss/bss_test_support.h"
#include "tests/common/log_capture.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QVariant>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using bss::ASubsystem;
using orbisk::test::TestApplication;

namespace {

// A subsystem made in place, without a library, that opens up what the tests look at.
class Local : public ASubsystem {
public:
    using ASubsystem::ASubsystem;
    using ASubsystem::isNameAllowed;

    void xmlDocumentsChanged(bool pdc, bool sfs, bool map) override { flags = {pdc, sfs, map}; }
    std::array<bool, 3> flags{};
};

class NoMap : public bss::AMap {
public:
    using AMap::AMap;
    void cbkGetMapViewParent(QMdiArea*&) override {}
};

// destroySysFromLib throws when the library or its destroyer is missing, and an exception leaving
// a unique_ptr's destructor ends the program. Made therefore fits only subsystems whose library
// has a destroySys; the orphan further down is held by a raw pointer instead.
struct Destroy {
    void operator()(ASubsystem* subsystem) const { ASubsystem::destroySysFromLib(subsystem); }
};
using Made = std::unique_ptr<ASubsystem, Destroy>;

Made make(TestApplication& application, const QString& id, const QString& library)
{
    return Made(ASubsystem::createSysFromLib(application, id, QString(), library));
}

} // namespace

TEST(SubsystemLoader, CreatesByIdentifierWithALibraryObjectOfItsOwn)
{
    TestApplication application;
    Made first = make(application, "PROBE", "testProbe.so");
    Made second = make(application, "PROBE", "testProbe"); // the file ending may be left out
    EXPECT_EQ(first->objectName(), "PROBE");
    EXPECT_EQ(&first->app(), &application);
    ASSERT_NE(first->library(), nullptr);
    EXPECT_NE(first->library(), second->library());

    first.reset();
    // The other instance, and the code of the library, still work.
    QMetaObject::invokeMethod(second.get(), "onPing", Q_ARG(QString, "after"));
    EXPECT_EQ(second->property("calls").toStringList(), QStringList{"ping after"});
}

TEST(SubsystemLoader, FailuresThrowTheirMessages)
{
    TestApplication application;
    // The first row differs from a working call only in the case of the identifier: testProbe.so
    // knows PROBE but not probe.
    const struct {
        const char* id;
        const char* library;
        const char* message;
    } cases[] = {
        {"probe", "testProbe.so", "Velmora exception: ASubsystem::createSysFromLib system probe cannot be created"},
        {"NONE", "testProbe.so", "Velmora exception: ASubsystem::createSysFromLib system NONE cannot be created"},
        {"PROBE", "testProbeNoCreator.so",
         "Velmora exception: ASubsystem::createSysFromLibno creator function \"createSys\" not found in library "
         "testProbeNoCreator.so"},
        {"PROBE", "missing.so", "Velmora exception: ASubsystem::createSysFromLib library missing.so cannot be loaded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown([&] { make(application, c.id, c.library); }), c.message) << c.id << " " << c.library;
    }
}

TEST(SubsystemLoader, DestroyingNeedsTheLibraryAndItsDestroyer)
{
    TestApplication application;
    // This one lives on the stack without a library, so the call has to throw before it deletes
    // anything.
    Local local(application);
    EXPECT_EQ(thrown([&] { ASubsystem::destroySysFromLib(&local); }),
              "Velmora exception: ASubsystem::destroySysFromLib invalid library pointer");

    ASubsystem* orphan = ASubsystem::createSysFromLib(application, "PROBE", QString(), "testProbeNoDestroyer.so");
    const std::string message = thrown([&] { ASubsystem::destroySysFromLib(orphan); });
    // The message holds the full path, which depends on the build folder, so only its two ends are
    // compared.
    EXPECT_TRUE(message.starts_with("Velmora exception: ASubsystem::destroySysFromLib destroyer function "
                                    "'destroySys' not found in library /"));
    EXPECT_TRUE(message.ends_with("/testProbeNoDestroyer.so")) << message;
    // The failed call left both objects alive. The library object goes first because its pointer
    // is read from the subsystem; destroying a QLibrary object does not unload the code, so the
    // subsystem's destructor can still run.
    delete orphan->library();
    delete orphan;
}

// Names from documents are file names in the program's folder, never paths or search requests.
TEST(SubsystemLoader, RefusesLibraryNamesThatAreNotPlainFileNames)
{
    TestApplication application;
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();
    const std::string absolute = (folder / "testProbe.so").string();
    // For a program folder called bin this gives ../bin/testProbe.so, which leads back to the real
    // library. The form of the name is then the reason for the refusal, not a missing file.
    const std::string upAndBack = "../" + folder.filename().string() + "/testProbe.so";
    for (const std::string& name : {absolute, upAndBack, std::string("./testProbe.so"),
                                    std::string("bin\\testProbe.so"), std::string(".."), std::string()}) {
        LogCapture log;
        EXPECT_EQ(thrown([&] { make(application, "PROBE", QString::fromStdString(name)); }),
                  "Velmora exception: ASubsystem::createSysFromLib library " + name + " cannot be loaded");
        // The exception text is the same as for a file that is not there, so this log line is what
        // tells a refusal from a failed load.
        EXPECT_NE(log.text().find("library name '" + name + "' is not a plain file name, refused"), std::string::npos)
            << log.text();
    }
}

TEST(SubsystemLoader, NeverLooksInTheCurrentFolder)
{
    TestApplication application;
    orbisk::test::TempDir elsewhere;
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();
    // The copy is a working library under a plain name, so the folder it lies in is the only
    // reason left for the failure.
    std::filesystem::copy_file(folder / "testProbe.so", elsewhere / "decoyProbe.so");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    const std::string message = thrown([&] { make(application, "PROBE", "decoyProbe.so"); });
    // The working folder belongs to the whole process, so it is put back before the check and
    // before elsewhere goes out of scope.
    std::filesystem::current_path(before);
    EXPECT_EQ(message, "Velmora exception: ASubsystem::createSysFromLib library decoyProbe.so cannot be loaded");
}

TEST(SubsystemAllowList, KeysIgnoreBlanksOfTheSlotOnly)
{
    TestApplication application;
    Local subsystem(application);
    EXPECT_FALSE(subsystem.isNameAllowed("ACT", "go(const QString&)"));

    subsystem.setAllowedName(true, "ACT", "go( const QString & )");
    EXPECT_TRUE(subsystem.isNameAllowed("ACT", "go(const QString&)"));
    EXPECT_TRUE(subsystem.isNameAllowed("ACT", "go (const  QString &)"));
    EXPECT_FALSE(subsystem.isNameAllowed("ACT ", "go(const QString&)"));
    // Blanks are dropped, but types are not normalised as Qt would do it: const QString& and
    // QString stay two different keys.
    EXPECT_FALSE(subsystem.isNameAllowed("ACT", "go(QString)"));

    subsystem.setAllowedName(false, "OTHER", "go(const QString&)"); // not there: nothing changes
    EXPECT_TRUE(subsystem.isNameAllowed("ACT", "go(const QString&)"));
    // Removing uses the same key without blanks, so a spelling other than the one used for adding
    // still finds the entry.
    subsystem.setAllowedName(false, "ACT", "go(const QString &)");
    EXPECT_FALSE(subsystem.isNameAllowed("ACT", "go(const QString&)"));

    subsystem.setAllowedName(true, "ACT", "go(const QString&)");
    subsystem.free();
    EXPECT_FALSE(subsystem.isNameAllowed("ACT", "go(const QString&)"));
}

TEST(SubsystemBase, InitTellsWhichDocumentsThereAre)
{
    TestApplication application;
    Local subsystem(application);
    EXPECT_EQ(subsystem.mapDoc(), nullptr);
    subsystem.init();
    EXPECT_TRUE(subsystem.initialized());
    EXPECT_EQ(subsystem.flags, (std::array<bool, 3>{true, false, false}));

    orbisk::test::FixtureDoc settings("<sfs><APP/></sfs>");
    application.setDocuments(settings.get(), nullptr);
    NoMap map(application); // a map whose document is not open yet
    subsystem.setMap(&map);
    EXPECT_EQ(subsystem.map(), &map);
    subsystem.init();
    // The second flag follows the settings document. The third stays false because it depends on
    // an open map document, not on a map being set.
    EXPECT_EQ(subsystem.flags, (std::array<bool, 3>{true, true, false}));
}
