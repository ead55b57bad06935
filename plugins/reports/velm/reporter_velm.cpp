/*
 * Takes a report request from the wizard through generation to the preview window. doReport holds
 * the settings in m_pSettings for the length of one request; generateReport and showPreview read
 * them and work only within it. generateReport writes the files into a new temporary folder and
 * hands the report on, and showPreview enters it in m_previews under its window. When that window
 * is destroyed, previewDestroyed removes the files and frees the report.
 */
#include "velm/reporter_velm.h"

#include "bss/an_application.h"
#include "common/log_file.h"
#include "velm/preview/print_preview.h"
#include "velm/report_clock.h"
#include "velm/reports/a_report.h"
#include "velm/reports/detailed_report.h"
#include "velm/reports/fleet_report.h"
#include "velm/reports/graph_report.h"
#include "velm/reports/idling_report.h"
#include "velm/reports/inputs_report.h"
#include "velm/reports/last_position_report.h"
#include "velm/reports/nearest_report.h"
#include "velm/reports/simple_report.h"
#include "velm/reports/wtime_report.h"
#include "velm/settings.h"
#include "velm/wizard/wizard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>


namespace reporter_velm {

namespace {

bool runWizard(ReporterVelm& reporter)
{
    Wizard wizard(&reporter);
    return wizard.run();
}

QWidget* printPreview(ReporterVelm&, AReport* report, const QString& title)
{
    return new PrintPreview(QApplication::activeWindow(), report, title);
}

// Both hooks are process-wide, so replacing one affects every reporter.
ReporterVelm::WizardRunner g_wizardRunner = runWizard;
ReporterVelm::PreviewMaker g_previewMaker = printPreview;

} // namespace

ReporterVelm::ReporterVelm(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                           reporter::VehicleDataCallback vehicleDataCallback, void* context)
    : reporter::AReporter(units, addressCallback, vehicleDataCallback, context),
      m_nearestPoint(2147483647, 2147483647)
{
}

ReporterVelm::~ReporterVelm()
{
    // Previews still open keep pointers to their reports: close them first.
    const QList<QObject*> previews = m_previews.keys();
    for (QObject* preview : previews)
        delete preview;
}

// The nearest report is not listed, as it needs a point and is started through reportNearest.
std::vector<std::wstring> ReporterVelm::reports() const
{
    return {tr("Simple journey report").toStdWString(), tr("Detailed journey report").toStdWString(),
            tr("Group report").toStdWString(),          tr("Inputs report").toStdWString(),
            tr("Working time directive").toStdWString(), tr("Idling report").toStdWString(),
            tr("Graph report").toStdWString(),          tr("Last position report").toStdWString()};
}

const QString ReporterVelm::reportId() const
{
    return QStringLiteral("VELM");
}

void ReporterVelm::setWizardRunner(WizardRunner runner)
{
    g_wizardRunner = runner ? runner : runWizard;
}

void ReporterVelm::setPreviewMaker(PreviewMaker maker)
{
    // Unlike the wizard runner, null does not bring back the default: it means no preview, and
    // showPreview then discards the report with its files.
    g_previewMaker = maker;
}

QString ReporterVelm::reportsRoot()
{
    return QDir::tempPath();
}

// The caller owns the result. An unknown type gives null, which generateReport logs.
AReport* ReporterVelm::createReport(int reportType, const QString& fileName)
{
    switch (reportType) {
    case SimpleReportType:
        return new SimpleReport(this, fileName);
    case DetailedReportType:
        return new DetailedReport(this, fileName);
    case FleetReportType:
        return new FleetReport(this, fileName);
    case InputsReportType:
        return new InputsReport(this, fileName);
    case WTimeReportType:
        return new WTimeReport(this, fileName);
    case IdlingReportType:
        return new IdlingReport(this, fileName);
    case GraphReportType:
        return new GraphReport(this, fileName);
    case LastPositionReportType:
        return new LastPositionReport(this, fileName);
    case NearestReportType:
        return new NearestReport(this, fileName, m_nearestPoint.x, m_nearestPoint.y);
    default:
        return nullptr;
    }
}

void ReporterVelm::doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                            const vehicles::JourneySeparator& separator, const ReportSettings& settings)
{
    // The settings are given the address of this function's own vehicle list, so they must be gone
    // before it returns.
    m_pSettings = std::make_unique<Settings>(&vehicles, separator, settings, reportIndex);
    m_pSettings->m_singleVehicle = vehicles.size() == 1;
    if (g_wizardRunner(*this)) {
        // The list is passed as a copy, which leaves the one the settings point to intact.
        if (AReport* report = generateReport(vehicles))
            showPreview(report);
    }
    // The preview is shown without waiting for it to close, so the settings are already gone while
    // it is open; it gets its title beforehand.
    m_pSettings.reset();
}

void ReporterVelm::reportNearest(std::vector<reporter::ReportedVehicle> vehicles,
                                 const vehicles::JourneySeparator& separator, const ReportSettings& settings,
                                 const TmPoint<int>& point)
{
    // createReport reads the point from the member, so it has to be stored before the request
    // starts.
    m_nearestPoint = point;
    doReport(NearestReportType, std::move(vehicles), separator, settings);
}

AReport* ReporterVelm::generateReport(std::vector<reporter::ReportedVehicle> vehicles)
{
    // A folder of its own for every request: requests within one minute keep their own files, and
    // nobody else can plant a file under the report's predictable name.
    QTemporaryDir folder(reportsRoot() + QStringLiteral("/orbisk-report-XXXXXX"));
    if (!folder.isValid()) {
        g_log.error(false, L"Reports: no folder for the report files under '%ls'.",
                    reportsRoot().toStdWString().c_str());
        return nullptr;
    }
    // The files must outlive this function, so from here on each failing exit cleans up by itself.
    folder.setAutoRemove(false);
    m_fileName = folder.path() + QLatin1Char('/') + reportNow().toString(QStringLiteral("ddMMyy_hhmm")) +
                 QStringLiteral(".html");
    std::unique_ptr<AReport> report(createReport(m_pSettings->m_reportType, m_fileName));
    if (!report) {
        g_log.error(false, L"Reports: no report of type %d.", m_pSettings->m_reportType);
        // Nothing has been written yet, and rmdir removes only an empty folder.
        QDir().rmdir(folder.path());
        return nullptr;
    }
    report->setOwnFolder(folder.path());
    // The size question comes only after successful generation. A false answer from it covers Save
    // as too: the report has then been dealt with, and no preview opens.
    if (!report->generate(std::move(vehicles)) || !confirmLargeReport(*report)) {
        report->removeFiles();
        return nullptr;
    }
    emit reportGenerated(m_fileName);
    // Ownership passes to the caller; on the earlier exits the unique_ptr frees the report.
    return report.release();
}

bool ReporterVelm::confirmLargeReport(AReport& report)
{
    // Only the main HTML file counts, without the pictures. A file of exactly the limit passes
    // without a question.
    const qint64 size = QFileInfo(m_fileName).size();
    if (size <= kPreviewSizeLimit)
        return true;
    QMessageBox box(QMessageBox::Information, tr("Report preview"),
                    tr("The generated report is larger then 10MB, preview could be very slow. What do you want to do?"),
                    QMessageBox::NoButton, bss::AnApplication::mainWindow());
    QPushButton* saveAs = box.addButton(tr("&Save as"), QMessageBox::AcceptRole);
    QPushButton* preview = box.addButton(tr("&Preview anyway"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveAs);
    // Closing the box with Escape counts as Cancel, so the report is dropped.
    box.setEscapeButton(cancel);
    bss::AnApplication::execMessageBox(box);
    if (box.clickedButton() == preview)
        return true;
    if (box.clickedButton() == saveAs)
        report.saveAs();
    return false;
}

void ReporterVelm::showPreview(AReport* report)
{
    // A missing maker and a maker that returns null end alike: with no window to own the report,
    // it is removed at once.
    QWidget* preview = g_previewMaker ? g_previewMaker(*this, report, m_pSettings->reportName()) : nullptr;
    if (!preview) {
        report->removeFiles();
        delete report;
        return;
    }
    m_previews.insert(preview, report);
    preview->setWindowModality(Qt::WindowModal);
    // Closing must destroy the window, not just hide it, because the destroyed signal is what
    // triggers the clean-up.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    connect(preview, &QObject::destroyed, this, &ReporterVelm::previewDestroyed);
    preview->show();
}

void ReporterVelm::previewDestroyed(QObject* preview)
{
    // The window's derived parts are already gone at this point, so the pointer serves only as a
    // key. An unknown key yields null.
    AReport* report = m_previews.take(preview);
    if (!report)
        return;
    // The report knows its files, so they are removed before it is deleted.
    report->removeFiles();
    delete report;
}

} // namespace reporter_velm
