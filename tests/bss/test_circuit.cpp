/*
 * Builds circuits from small documents and watches how they load subsystems, connect signals to
 * slots and tear down again. The subsystems come from the test plug-in, whose objects are reached
 * only through their meta-object: a ping is sent with invokeMethod, and the received calls are
 * read from a property. The journal shows the order of frees and destructions across objects.
 * Circuits register themselves in a list shared by the whole process, so each test has to destroy
 * its own before it ends.
 */
#include "app/action_holder.h"
#include "bss/a_subsystem.h"
#include "bss/circuit.h"
#include "tests/bss/bss_test_support.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using app::Circuit;
using orbisk::test::FixtureDoc;
using orbisk::test::takeJournal;
using orbisk::test::TestApplication;

namespace {

// An object of the program's own, registered from outside.
class Recorder : public QObject {
    Q_OBJECT

public:
    // Filled in the order of arrival; the tests compare the whole list, so a call delivered twice
    // would show.
    QStringList received;

public slots:
    void record(const QString& text) { received << text; }
};

// One element may stand for several objects: a count of 3 creates three subsystems, all under the
// same id.
std::string subsystem(const std::string& id, int count = 1)
{
    return "<subsystem><id>" + id + "</id><lib>testProbe.so</lib><count>" + std::to_string(count) +
           "</count></subsystem>";
}

// Extra is placed between the signal and the receiver, which is where the test of allow_only puts
// its element.
std::string connection(const std::string& sender, const std::string& signal, const std::string& receiver,
                       const std::string& slot, const std::string& extra = "")
{
    return "<connection><sender>" + sender + "</sender><signal>" + signal + "</signal>" + extra + "<receiver>" +
           receiver + "</receiver><slot>" + slot + "</slot></connection>";
}

std::string feature(const std::string& id, const std::string& body)
{
    return "<feature><id>" + id + "</id>" + body + "</feature>";
}

const std::string kPingToProbe = connection("ECHO", "ping(QString)", "PROBE", "onPing(QString)");

// Gives one entry per instance, with that instance's calls joined by commas. The size is therefore
// the number of instances, and an instance that received nothing gives an empty entry.
QStringList callsOf(const QString& id)
{
    QStringList calls;
    for (bss::ASubsystem* subsystem : Circuit::getAllSubsystems()) {
        if (subsystem->objectName() == id)
            calls << subsystem->property("calls").toStringList().join(',');
    }
    return calls;
}

// With several instances of one id, the first in the shared list is taken. It is null when there
// is none, so tests call it only while the circuit is alive.
bss::ASubsystem* first(const QString& id)
{
    for (bss::ASubsystem* subsystem : Circuit::getAllSubsystems()) {
        if (subsystem->objectName() == id)
            return subsystem;
    }
    return nullptr;
}

class Circuits : public testing::Test {
protected:
    // The journal lives on the Qt application object and outlasts each test, so leftovers are
    // thrown away first.
    void SetUp() override { takeJournal(); }
    // Circuits are locals of the test bodies and already destroyed at this point; one still listed
    // here was leaked.
    void TearDown() override { EXPECT_TRUE(Circuit::circuits().isEmpty()); }

    TestApplication m_application;
};

} // namespace

// The wire may sit in the circuit of the sender, of the receivers, or in both; each wire connects
// a pair once however construction reaches it.
TEST_F(Circuits, AWireBetweenTwoCircuitsDeliversOneCallPerPair)
{
    // One ping from ECHO reaches three PROBE objects. With a single wire each of them notes "ping
    // x" once, whichever circuit holds it. With a wire in both circuits each pair is connected
    // twice, hence "ping x,ping x".
    const struct {
        const char* where;
        std::string first;
        std::string second;
        const char* calls;
    } cases[] = {
        {"wire beside the sender", subsystem("ECHO") + kPingToProbe, subsystem("PROBE", 3), "ping x"},
        {"wire beside the receivers", subsystem("ECHO"), subsystem("PROBE", 3) + kPingToProbe, "ping x"},
        {"a wire in each", subsystem("ECHO") + kPingToProbe, subsystem("PROBE", 3) + kPingToProbe, "ping x,ping x"},
    };
    for (const auto& c : cases) {
        FixtureDoc doc("<cir>" + feature("FIRST", c.first) + feature("SECOND", c.second) + "</cir>");
        {
            // The senders come first, so a wire beside them has no receiver yet and can be
            // completed only when the second circuit is built.
            Circuit senders(m_application, doc.get(), "FIRST", nullptr, QString());
            Circuit receivers(m_application, doc.get(), "SECOND", nullptr, QString());
            EXPECT_EQ(receivers.objectName(), "SECOND");
            ASSERT_EQ(callsOf("PROBE").size(), 3) << c.where;
            QMetaObject::invokeMethod(first("ECHO"), "emitPing", Q_ARG(QString, "x"));
            EXPECT_EQ(callsOf("PROBE"), QStringList({c.calls, c.calls, c.calls})) << c.where;
            // Asked of the first circuit after the second exists: its wires count as connected
            // although the receivers belong to another circuit.
            EXPECT_TRUE(senders.checkAllWiresConnected());
        }
    }
}

TEST_F(Circuits, InstancesOfOneElementAreWiredToEachOther)
{
    // Three instances on both ends give nine pairs. A ping from one instance uses three of them,
    // including the one back to itself, so each instance notes one call.
    FixtureDoc doc("<cir><wires>" + subsystem("PROBE", 3) +
                   connection("PROBE", "ping(QString)", "PROBE", "onPing(QString)") + "</wires></cir>");
    // With no feature name given, the circuit is read from the wires element instead.
    Circuit circuit(m_application, doc.get(), QString(), nullptr, QString());
    QMetaObject::invokeMethod(first("PROBE"), "emitPing", Q_ARG(QString, "x"));
    EXPECT_EQ(callsOf("PROBE"), QStringList({"ping x", "ping x", "ping x"}));
}

// An action sends its own name; a receiving subsystem acts only on names its wire allows.
TEST_F(Circuits, AllowOnlyLetsANameThroughToItsSlot)
{
    // The slot of the GO wire is spelled with a reference and a space, that of STAY as plain
    // QString. Both reach the same slot, so the spelling has no influence on the connection or on
    // the allowed names.
    FixtureDoc doc("<cir><user_interface><action_group>"
                   "<action_define><id>GO</id><name>Go</name><enabled>TRUE</enabled></action_define>"
                   "<action_define><id>STAY</id><name>Stay</name><enabled>TRUE</enabled></action_define>"
                   "</action_group></user_interface>" +
                   feature("MAIN", subsystem("PROBE") +
                                       connection("GO", "triggeredNamed(QString)", "PROBE",
                                                  "onNamed(const QString &amp;)", "<allow_only>GO</allow_only>") +
                                       connection("STAY", "triggeredNamed(QString)", "PROBE", "onNamed(QString)")) +
                   "</cir>");
    QWidget parent;
    app::ActionHolder holder;
    // The actions must exist before the circuit is built, because GO and STAY are looked up in the
    // holder as senders.
    holder.readActions(doc.get(), &parent, QString());
    Circuit circuit(m_application, doc.get(), "MAIN", &holder, QString());
    holder.action("GO")->trigger();
    holder.action("STAY")->trigger();
    // Both triggers arrive at the slot, but the STAY wire has no allow_only element, so the probe
    // ignores that name.
    EXPECT_EQ(callsOf("PROBE"), QStringList{"named GO"});
    // The STAY wire does deliver: the name alone held it back.
    first("PROBE")->setAllowedName(true, "STAY", "onNamed(const QString&)");
    holder.action("STAY")->trigger();
    EXPECT_EQ(callsOf("PROBE"), QStringList{"named GO,named STAY"});

    EXPECT_TRUE(circuit.checkAllWiresConnected());
    delete holder.action("STAY"); // its pair goes with it
    // A wire counts as connected only while it has a living pair, so the wire of the deleted
    // action turns the whole answer to false.
    EXPECT_FALSE(circuit.checkAllWiresConnected());
}

TEST_F(Circuits, DocumentFaultsFailBeforeAnythingIsCreated)
{
    // ECHO has its slot, but ZULU follows as a second receiver without one. The subsystem in front
    // of the connection is valid, so only the early check of the wires keeps it from being
    // created.
    FixtureDoc doc("<cir>" +
                   feature("BROKEN", subsystem("PROBE") +
                                         "<connection><sender>PROBE</sender><signal>ping(QString)</signal>"
                                         "<receiver>ECHO</receiver><slot>onPing(QString)</slot>"
                                         "<receiver>ZULU</receiver></connection>") +
                   feature("EMPTY", "") + "</cir>");
    EXPECT_EQ(thrown([&] { Circuit(m_application, doc.get(), "BROKEN", nullptr, QString()); }),
              "Velmora exception: Circuit::readWires - receiver without slot in circuit \"BROKEN\"");
    // Feature names are compared with regard to case: "broken" doesn't find BROKEN.
    EXPECT_EQ(thrown([&] { Circuit(m_application, doc.get(), "broken", nullptr, QString()); }),
              "Velmora exception: Circuit::readWires - cannot find feature \"broken\"");
    // A PROBE created and given up again would have left its destruction in the journal.
    EXPECT_TRUE(takeJournal().isEmpty());

    // A feature without wires or subsystems is a circuit all the same.
    Circuit empty(m_application, doc.get(), "EMPTY", nullptr, QString());
    EXPECT_TRUE(empty.checkAllWiresConnected());
}

TEST_F(Circuits, AFailedSubsystemTakesTheOnesMadeBeforeItAlong)
{
    // The plug-in doesn't offer NONE and returns null for it. By then one PROBE and two ECHO
    // objects exist and have to be taken down.
    FixtureDoc doc("<cir>" + feature("MAIN", subsystem("PROBE") + subsystem("ECHO", 2) + subsystem("NONE")) + "</cir>");
    EXPECT_EQ(thrown([&] { Circuit(m_application, doc.get(), "MAIN", nullptr, QString()); }),
              "Velmora exception: ASubsystem::createSysFromLib system NONE cannot be created");
    // All three are freed before the first is destroyed, the same two passes as in an ordinary
    // teardown.
    EXPECT_EQ(takeJournal(), QStringList({"free ECHO", "free ECHO", "free PROBE", "destroyed ECHO", "destroyed ECHO",
                                          "destroyed PROBE"}));
    EXPECT_TRUE(Circuit::getAllSubsystems().isEmpty());
}

TEST_F(Circuits, SubsystemsAreListedByNameWhateverTheDocumentOrder)
{
    FixtureDoc doc("<cir>" + feature("A", subsystem("ZULU") + subsystem("ALPHA")) + feature("B", subsystem("ECHO")) +
                   "</cir>");
    Circuit a(m_application, doc.get(), "A", nullptr, QString());
    Circuit b(m_application, doc.get(), "B", nullptr, QString());
    QStringList names;
    for (const bss::ASubsystem* subsystem : Circuit::getAllSubsystems())
        names << subsystem->objectName();
    // The sorting is within a circuit: ZULU and ALPHA of A change places, but ECHO of B still
    // comes after both.
    EXPECT_EQ(names, QStringList({"ALPHA", "ZULU", "ECHO"}));
}

TEST_F(Circuits, OutsideObjectsComeAndGo)
{
    FixtureDoc doc(
        "<cir>" +
        feature("MAIN", subsystem("PROBE") + connection("PROBE", "ping(QString)", "RECORDER", "record(QString)")) +
        "</cir>");
    Circuit circuit(m_application, doc.get(), "MAIN", nullptr, QString());
    EXPECT_FALSE(circuit.checkAllWiresConnected()); // nobody named RECORDER yet

    auto recorder = std::make_unique<Recorder>();
    // Registering the object completes the wire that was waiting for its name; the circuit doesn't
    // have to be built again.
    circuit.connectExternalObject("RECORDER", recorder.get());
    EXPECT_TRUE(circuit.checkAllWiresConnected());
    QMetaObject::invokeMethod(first("PROBE"), "emitPing", Q_ARG(QString, "one"));
    EXPECT_EQ(recorder->received, QStringList{"one"});

    // Destroyed by its owner: no pair is left behind, and a newcomer under the name is wired afresh.
    recorder.reset();
    // The circuit learns of the destruction by itself, without a call to disconnectExternalObject.
    EXPECT_FALSE(circuit.checkAllWiresConnected());
    Recorder next;
    circuit.connectExternalObject("RECORDER", &next);
    QMetaObject::invokeMethod(first("PROBE"), "emitPing", Q_ARG(QString, "two"));
    // Only "two" is here: pings sent before the registration aren't delivered later.
    EXPECT_EQ(next.received, QStringList{"two"});

    // This time the object stays alive and only its pairs are removed, so the "three" sent below
    // must not reach it.
    circuit.disconnectExternalObject(&next);
    EXPECT_FALSE(circuit.checkAllWiresConnected());
    QMetaObject::invokeMethod(first("PROBE"), "emitPing", Q_ARG(QString, "three"));
    EXPECT_EQ(next.received, QStringList{"two"});

    // Only objects registered from outside can be disconnected this way; the circuit's own
    // subsystems are refused.
    EXPECT_EQ(thrown([&] { circuit.disconnectExternalObject(first("PROBE")); }),
              "Velmora exception: Circuit::disconnectExternalObject - trying to disconnect internal object \"PROBE\"");
    // A name used by a subsystem can't be taken by an outside object, since wires find their ends
    // by name.
    EXPECT_EQ(thrown([&] { circuit.connectExternalObject("PROBE", &next); }),
              "Velmora exception: Circuit::connectExternalObject - name \"PROBE\" belongs to an internal subsystem");
}

// Every subsystem is freed before any is destroyed, and signals queued for them arrive first.
TEST_F(Circuits, TeardownFreesDeliversThenDestroys)
{
    FixtureDoc doc("<cir>" + feature("MAIN", subsystem("PROBE", 2) + subsystem("ECHO")) + "</cir>");
    auto circuit = std::make_unique<Circuit>(m_application, doc.get(), "MAIN", nullptr, QString());
    // A queued call waits as an event for its receiver. The test runs no event loop, so only the
    // teardown can deliver it.
    QMetaObject::invokeMethod(first("ECHO"), "onPing", Qt::QueuedConnection, Q_ARG(QString, "late"));
    circuit.reset();
    // "ping ECHO late" stands between the last free and the first destruction. Qt discards the
    // waiting events of a destroyed object, so destroying ECHO before delivery would lose the
    // call.
    EXPECT_EQ(takeJournal(), QStringList({"free ECHO", "free PROBE", "free PROBE", "ping ECHO late", "destroyed ECHO",
                                          "destroyed PROBE", "destroyed PROBE"}));
}

TEST_F(Circuits, TheApplicationDeletesItsCircuitsLatestFirst)
{
    FixtureDoc doc("<cir>" + feature("A", subsystem("ALPHA")) + feature("B", subsystem("ZULU")) +
                   feature("C", subsystem("ECHO")) + "</cir>");
    {
        // The inner block ends the application before the journal is read; the journal itself
        // stays on the Qt application object.
        TestApplication application;
        // The circuits are handed over as bare pointers, and the application deletes those that
        // are left when it is destroyed.
        for (const char* name : {"A", "B", "C"})
            application.wires().insert(name, new Circuit(application, doc.get(), name, nullptr, QString()));
        // One its owner deleted already stays deleted once.
        delete application.wires().value("B");
    }
    // The lines about frees are filtered out, as only the order of destruction matters here.
    QStringList destroyed = takeJournal().filter("destroyed");
    // B is deleted by hand, which gives ZULU. The application then takes C and A, the later one
    // first, giving ECHO and ALPHA; ZULU doesn't appear a second time.
    EXPECT_EQ(destroyed, QStringList({"destroyed ZULU", "destroyed ECHO", "destroyed ALPHA"}));
}

#include "test_circuit.moc"
