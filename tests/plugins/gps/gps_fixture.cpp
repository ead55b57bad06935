/*
 * Runs the GPS subsystem inside a test process, wired by a small circuit document to a map view
 * that writes down what it is told. The constructor hands the settings and circuit documents to
 * the application, installs the answerers for boxes and dialogs, then creates the circuit, looks
 * up the subsystem, connects the map and calls init(). Answers and records of boxes and dialogs
 * live in two process-wide objects that the constructor resets, so a test sets its answers after
 * building the fixture.
 */
#include "tests/plugins/gps/gps_fixture.h"

#include "bss/circuit.h"
#include "common/unit_convertor.h"
#include "protocol/nmea_encoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>

namespace gps_test {

namespace {

// The arguments go into the XML unescaped, so a signature with a reserved character must arrive
// already escaped.
std::string wire(const std::string& sender, const std::string& signal, const std::string& receiver,
                 const std::string& slot)
{
    return "<connection><sender>" + sender + "</sender><signal>" + signal + "</signal><receiver>" + receiver +
           "</receiver><slot>" + slot + "</slot></connection>\n";
}

std::string gpsCircuit()
{
    std::string wires = wire("GPSSYS-DEVICETHREAD", "newGpsData(gps::GpsData)", "GPSSYS", "newGpsData(gps::GpsData)") +
                        wire("GPSSYS-DEVICETHREAD", "allGpsDataReplayed()", "GPSSYS", "allGpsDataReplayed()") +
                        wire("MPVSYS", "viewTouched(const int*)", "GPSSYS", "viewTouched(const int*)");
    // These signals keep the same signature on both ends. The "&amp;" in cbkViewTest is XML
    // escaping and reads back as "int&".
    for (const char* signature :
         {"tourCreate(uint)", "tourDelete(uint)", "tourMovePosition(uint,ptolemaios::Position)",
          "tourSetParam(uint,QString,QString)", "adaptView(Point32bit,int,bool,bool)", "adaptView(Point32bit,int,int)",
          "cbkViewTest(Point32bit,int&amp;)", "cbkViewParam(Point32bit*,int*,int*)", "setBlockState(BlockState)"})
        wires += wire("GPSSYS", signature, "MPVSYS", signature);
    // GPSSYS alone is declared as a subsystem with a library; MPVSYS appears just in the wires and
    // is supplied later as an external object.
    return "<tavila><feature><id>GPS-CIR</id><subsystem><id>GPSSYS</id><lib>dllGpsLink</lib></subsystem>\n" + wires +
           "</feature></tavila>\n";
}

int answerBox(QMessageBox& box)
{
    messages().shown.append(box.text());
    // A nonzero answer is returned even if the box has no such button; 0 picks the first button,
    // or returns 0 for a box without buttons.
    if (messages().answer != 0)
        return messages().answer;
    const QList<QAbstractButton*> buttons = box.buttons();
    return buttons.isEmpty() ? 0 : box.standardButton(buttons.first());
}

QString answerFileName(bool save, const QString& caption, const QString&, const QString&)
{
    fileDialogs().captions.append(caption);
    return save ? fileDialogs().save : fileDialogs().open;
}

} // namespace

Messages& messages()
{
    static Messages instance;
    return instance;
}

FileDialogs& fileDialogs()
{
    static FileDialogs instance;
    return instance;
}

QStringList FakeMapView::callsStarting(const QString& prefix) const
{
    QStringList found;
    for (const QString& call : calls)
        if (call.startsWith(prefix))
            found.append(call);
    return found;
}

void FakeMapView::tourCreate(uint tourCode)
{
    calls.append(QStringLiteral("tourCreate %1").arg(tourCode));
}

void FakeMapView::tourDelete(uint tourCode)
{
    calls.append(QStringLiteral("tourDelete %1").arg(tourCode));
}

void FakeMapView::tourMovePosition(uint tourCode, ptolemaios::Position position)
{
    calls.append(QStringLiteral("tourMovePosition %1 %2,%3 %4 %5 %6")
                     .arg(tourCode)
                     .arg(position.point.x)
                     .arg(position.point.y)
                     .arg(position.value)
                     .arg(position.tag)
                     .arg(position.type));
}

void FakeMapView::tourSetParam(uint tourCode, QString parName, QString parValue)
{
    // Both texts are filled in by one arg() call, so a "%" marker inside the name is not replaced
    // by the value.
    calls.append(QStringLiteral("tourSetParam %1 %2=%3").arg(tourCode).arg(parName, parValue));
}

void FakeMapView::adaptView(Point32bit position, int percent, bool bCentered, bool bFixed)
{
    calls.append(QStringLiteral("adaptView %1,%2 %3 %4 %5")
                     .arg(position.x)
                     .arg(position.y)
                     .arg(percent)
                     .arg(bCentered)
                     .arg(bFixed));
}

void FakeMapView::adaptView(Point32bit center, int zoom, int rotation)
{
    // The words "zoom" and "rotation" tell this overload's records from those of the four-argument
    // one, which begin with the same name.
    calls.append(QStringLiteral("adaptView %1,%2 zoom %3 rotation %4").arg(center.x).arg(center.y).arg(zoom).arg(rotation));
}

void FakeMapView::cbkViewTest(Point32bit, int& result)
{
    // The two cbk slots answer through their arguments and leave no entry in calls.
    result = pointVisible ? 1 : 0;
}

void FakeMapView::cbkViewParam(Point32bit*, int*, int* pRotation)
{
    // Centre and zoom stay as the caller set them.
    if (pRotation)
        *pRotation = rotation;
}

void FakeMapView::setBlockState(BlockState state)
{
    calls.append(QStringLiteral("setBlockState %1").arg(state));
}

GpsFixture::GpsFixture(const std::string& gpsSettings, const std::string& otherSettings)
{
    m_settings = std::make_unique<orbisk::test::FixtureDoc>("<settings><GPS>" + gpsSettings + "</GPS>" +
                                                            otherSettings + "</settings>\n");
    m_circuits = std::make_unique<orbisk::test::FixtureDoc>(gpsCircuit());
    // The application gets plain pointers, while the fixture keeps owning both documents.
    m_application.setDocuments(m_settings->get(), m_circuits->get());
    m_application.initUnitsConvertor(velm::UnitConvertor::Metric);
    bss::AnApplication::setMessageAnswerer(&answerBox);
    bss::AnApplication::setFileNameAnswerer(&answerFileName);
    // Clears what an earlier test left behind, before the circuit can raise a box or dialog of its
    // own.
    messages() = Messages();
    fileDialogs() = FileDialogs();

    auto* circuit = new app::Circuit(m_application, m_circuits->get(), QStringLiteral("GPS-CIR"), nullptr, QString());
    m_application.wires().insert(QStringLiteral("GPS-CIR"), circuit);
    for (bss::ASubsystem* subsystem : app::Circuit::getAllSubsystems())
        if (subsystem->objectName() == QStringLiteral("GPSSYS"))
            m_gps = dynamic_cast<gps_qt::GpsSubsystem*>(subsystem);
    // The map is connected before init(), so that signals sent during init() can already reach it.
    circuit->connectExternalObject(QStringLiteral("MPVSYS"), &m_map);
    if (m_gps)
        m_gps->init();
}

GpsFixture::~GpsFixture()
{
    // The circuit frees the subsystem (ending any run) while the map and the documents live.
    delete m_application.wires().take(QStringLiteral("GPS-CIR"));
    // Withdrawn after the circuit is gone, so a box raised during its shutdown still gets an
    // answer.
    bss::AnApplication::setMessageAnswerer(nullptr);
    bss::AnApplication::setFileNameAnswerer(nullptr);
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero.
    while (!condition()) {
        if (clock.elapsed() >= limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::string sentence(const std::string& body)
{
    std::string text = "$" + body + "*";
    // The encoder completes the text in place and is given it with "$" and "*" already set.
    protocol::NmeaEncoder::finishCommand(text);
    return text;
}

} // namespace gps_test
