/*
 * Builds an XML document in memory from the journeys of the given vehicles and saves it in a
 * single call at the end, so a cancelled run writes nothing. One static set of values links the
 * steps: askParameters hands it to the dialog, and write then takes the period and the file name
 * from it. writeVehicleJourneys adds the nodes of one vehicle through a cursor that has to stand
 * at the root again after each journey. Cancelling is checked between vehicles and between
 * journeys, and once more before saving.
 */
#include "logbook_xml/reporter_spz2005.h"

#include "beacon/doc.h"
#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "ui_reporter_spz2005_parameters.h"
#include "widgets/qt_date_time.h"

#include <algorithm>
#include <memory>

namespace reporter_spz2005 {

namespace {

// Day and month carry no leading zero: 5 March 2024 becomes "5.3.2024".
std::wstring dateText(const velm::Date& date)
{
    return velm::dateVelm2Qt(date).toString(QStringLiteral("d.M.yyyy")).toStdWString();
}

// A 24-hour clock whose hour alone is unpadded: five past seven in the morning becomes "7:05:00".
std::wstring timeText(const velm::Time& time)
{
    return velm::timeVelm2Qt(time).toString(QStringLiteral("H:mm:ss")).toStdWString();
}

// The values pass through C variadic arguments, so each must have exactly the type its conversion
// names: unsigned for %u, double for %lf. asprintf writes a decimal point whatever the locale.
std::wstring printed(const char* format, auto... values)
{
    return QString::asprintf(format, values...).toStdWString();
}

} // namespace

ReporterSpz2005ParametersDlg::ReporterSpz2005ParametersDlg(reporter_frame::RememberedValues& remembered,
                                                           QWidget* parent)
    : ParametersDialog(remembered, tr("Report"),
                       {QStringLiteral("report.xml"), tr("XML files") + QStringLiteral("(*.xml)"), QStringLiteral(".xml")},
                       parent),
      m_pUi(std::make_unique<Ui::ReporterSpz2005ParametersUI>())
{
    // setupUi creates the widgets, so it must run before their pointers are handed to setUpShared.
    m_pUi->setupUi(this);
    setUpShared(m_pUi->m_pReportFromDateEdit, m_pUi->m_pReportToDateEdit, m_pUi->m_pReportFileNameLineEdit,
                m_pUi->m_pBrowseReportFileNameToolButton, m_pUi->m_pButtonOk, m_pUi->m_pButtonCancel);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
ReporterSpz2005ParametersDlg::~ReporterSpz2005ParametersDlg() = default;

reporter_frame::RememberedValues& ReporterSpz2005::remembered()
{
    // Built on the first call and kept until the program ends, so all reporter objects share the
    // same values.
    static reporter_frame::RememberedValues values;
    return values;
}

std::vector<std::wstring> ReporterSpz2005::reports() const
{
    return {tr("SPZ 2005").toStdWString()};
}

const QString ReporterSpz2005::reportId() const
{
    return QStringLiteral("Spz2005");
}

QString ReporterSpz2005::messageTitle() const
{
    return tr("Report");
}

bool ReporterSpz2005::askParameters()
{
    ReporterSpz2005ParametersDlg dialog(remembered());
    return dialog.exec() == QDialog::Accepted;
}

QString ReporterSpz2005::outputFile() const
{
    return remembered().fileName;
}

ReporterSpz2005::Outcome ReporterSpz2005::write(const std::vector<reporter::ReportedVehicle>& vehicles,
                                                const vehicles::JourneySeparator& separator)
{
    const reporter_frame::RememberedValues& r = remembered();
    const std::unique_ptr<beacon::Doc> document(beacon::Doc::createDoc(beacon::XmlDocument));
    try {
        document->create(L"spzgpsdata");
        beacon::RWBOperator cursor(document.get(), L"/");
        // Each vehicle has 100 units of the bar, however many journeys it has: three vehicles make
        // 300.
        reporter_frame::Progress progress(static_cast<int>(vehicles.size()) * 100);
        for (const reporter::ReportedVehicle& vehicle : vehicles) {
            if (progress.cancelled())
                break;
            writeVehicleJourneys(cursor, vehicle,
                                 vehicle.journeys(velm::dateQt2Velm(r.fromDate), velm::dateQt2Velm(r.toDate), separator),
                                 progress);
        }
        // A cancelled report writes nothing; the frame removes any earlier file.
        if (progress.cancelled())
            return Outcome::Cancelled;
        // Failures that arrive as velm::exception, from building or from saving, end in the
        // handler below, which logs the cause, warns the user and returns Failed.
        document->save(r.fileName.toStdWString().c_str());
    } catch (const velm::exception& error) {
        g_log.error(false, L"Logbook: the report was not saved as '%ls': %hs", r.fileName.toStdWString().c_str(),
                    error.what());
        warning(QObject::tr("The report could not be saved as %1.").arg(r.fileName));
        return Outcome::Failed;
    }
    return Outcome::Written;
}

void ReporterSpz2005::writeVehicleJourneys(beacon::RWBOperator& cursor, const reporter::ReportedVehicle& vehicle,
                                           const std::vector<vehicles::VehicleJourney>& journeys,
                                           reporter_frame::Progress& progress)
{
    std::wstring driver;
    vehicle.vehicleProperty(L"__DRIVER", nullptr, &driver);
    const int startValue = progress.value();
    // The fraction is summed in done and cut only when shown, so rounding does not pile up: 8
    // journeys give steps of 12.5, and the bar stands at 12, 25, 37 and so on up to 100 above
    // startValue.
    const double step = journeys.empty() ? 0.0 : 100.0 / static_cast<double>(journeys.size());
    double done = 0;
    for (const vehicles::VehicleJourney& journey : journeys) {
        if (progress.cancelled())
            break;
        const vhl::VhlData start = journey.start();
        const vhl::VhlData end = journey.end();
        const unsigned duration = journey.time();
        cursor.createNode(L".", L"jizda");
        cursor.write(L"IdAuto", vehicle.vehicleName());
        cursor.write(L"IdRidic", driver);
        cursor.write(L"Datum1", dateText(start.date()));
        cursor.write(L"Datum2", dateText(end.date()));
        cursor.write(L"Cas1", timeText(start.time()));
        cursor.write(L"Cas2", timeText(end.time()));
        // Hours are neither padded nor wrapped into days: 3725 seconds give "1:02:05", 90000 give
        // "25:00:00".
        cursor.write(L"DobaJizdy", printed("%u:%02u:%02u", duration / 3600, duration / 60 % 60, duration % 60));
        // A journey gets just one of the two elements; 12345 metres are written as "12.345".
        cursor.write(journey.isPrivate() ? L"KmSoukrome" : L"KmSluzebne", printed("%.3lf", journey.length() / 1000.0));
        cursor.write(L"Pocatek", positionAddress(start));
        cursor.write(L"Konec", positionAddress(end));
        cursor.write(L"RychlostMax", journey.speedMaximal());
        cursor.write(L"RychlostPrumer", journey.speedAverage());
        // Back up to the parent; otherwise the next journey would be created inside this one.
        cursor.setPath(L"..");
        done += step;
        progress.step(0);
        progress.setValue(startValue + static_cast<int>(done));
    }
}

} // namespace reporter_spz2005
