#pragma once

// The journey reports plug-in's reporter: the eight HTML journey reports it offers the tracker
// (and the location report, which the tracker's vehicles dock asks for directly), and the course
// of one report request: the request's settings, the wizard, a private folder for the report's
// files, the report object of the report type, the size check, and the preview, which owns its
// report until it is closed.

#include "common/tm_point.h"
#include "reporting/a_reporter.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

#define RPT_VELM_EXPORT __attribute__((visibility("default")))

class QWidget;

namespace reporter_velm {

class AReport;
class Settings;

class RPT_VELM_EXPORT ReporterVelm : public QObject, public reporter::AReporter {
    Q_OBJECT

public:
    // Reports larger than this ask before they are previewed.
    static constexpr qint64 kPreviewSizeLimit = 10485760;

    ReporterVelm(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                 reporter::VehicleDataCallback vehicleDataCallback, void* context);
    ~ReporterVelm() override;

    std::vector<std::wstring> reports() const override;
    const QString reportId() const override;
    void doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                  const vehicles::JourneySeparator& separator, const ReportSettings& settings) override;
    // The location report of the vehicles that were near the point.
    void reportNearest(std::vector<reporter::ReportedVehicle> vehicles, const vehicles::JourneySeparator& separator,
                       const ReportSettings& settings, const TmPoint<int>& point);

    // The settings of the request being made; null outside doReport.
    Settings* reportSettings() const { return m_pSettings.get(); }
    TmPoint<int> nearestPoint() const { return m_nearestPoint; }

    // The report object of a report number, writing to the file; null for a number without one.
    AReport* createReport(int reportType, const QString& fileName);

    // What a request shows the user, replaceable for tests and unattended runs: the wizard
    // (true when it ended with Finish) and the preview of a finished report (a top-level window
    // that owns the report and deletes it when it is destroyed; null shows nothing).
    using WizardRunner = bool (*)(ReporterVelm& reporter);
    using PreviewMaker = QWidget* (*)(ReporterVelm& reporter, AReport* report, const QString& title);
    static void setWizardRunner(WizardRunner runner);
    static void setPreviewMaker(PreviewMaker maker);

    // The folder under which each request makes a folder of its own (the temporary folder).
    static QString reportsRoot();

signals:
    // A request wrote its report, with the report's HTML file; before the preview opens.
    void reportGenerated(const QString& fileName);

private slots:
    void previewDestroyed(QObject* preview);

private:
    // The report written, or null when there is none to show (cancelled, unwritable, too large).
    AReport* generateReport(std::vector<reporter::ReportedVehicle> vehicles);
    bool confirmLargeReport(AReport& report);
    void showPreview(AReport* report);

    QString m_fileName;
    std::unique_ptr<Settings> m_pSettings;
    TmPoint<int> m_nearestPoint;
    // Each open preview with the report it shows.
    QHash<QObject*, AReport*> m_previews;
};

} // namespace reporter_velm
