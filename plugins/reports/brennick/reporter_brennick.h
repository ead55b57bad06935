#pragma once

// rptBrennick: the comma-separated journey report. Day by day, the journeys of the chosen vehicles
// within a period and a daily time window during which digital input 2 was active, one line each
// (day, date, registration, driver, manager, start and stop time; the long version adds the stop
// location and running totals of travel time, stop time and stops). Fields are separated by
// commas and quoted when they hold a comma, a quotation mark or a line break; lines end with
// CR LF; the text is in the locale's encoding. Private journeys are left out when the tracker
// hides them.

#include "writer_frame/parameters_dialog.h"
#include "writer_frame/report_writer.h"

#include <QDateTime>
#include <QStringEncoder>

class QIODevice;

namespace Ui {
class ReporterBrennickParametersUI;
}

namespace reporter_brennick {

struct Remembered : reporter_frame::RememberedValues {
    // The whole day: a window from now to now is one the dialog refuses.
    QTime fromTime = QTime(0, 0);
    QTime toTime = QTime(23, 59, 59);
    QString heading;
    bool shortVersion = false;
};

class ReporterBrennickParametersDlg : public reporter_frame::ParametersDialog {
    Q_OBJECT

public:
    ReporterBrennickParametersDlg(Remembered& remembered, QWidget* parent = nullptr);
    ~ReporterBrennickParametersDlg() override;

protected:
    QString checkOwn() const override;
    void storeOwn() override;

private:
    Remembered& m_remembered;
    std::unique_ptr<Ui::ReporterBrennickParametersUI> m_pUi;
};

class RPT_WRITER_EXPORT ReporterBrennick : public reporter_frame::ReportWriter {
    Q_OBJECT

public:
    using ReportWriter::ReportWriter;

    std::vector<std::wstring> reports() const override;
    const QString reportId() const override;

    // The manager of a vehicle's group "A/B/C": the level above the vehicle's own group (B).
    static QString managerText(const QString& group);
    // A field as a spreadsheet reads it back: quoted when it holds a comma, a quotation mark or a
    // line break, quotation marks doubled.
    static QString csvField(const QString& text);
    // The values the dialog keeps for the rest of the run.
    static Remembered& remembered();

protected:
    QString messageTitle() const override;
    bool askParameters() override;
    QString outputFile() const override;
    Outcome write(const std::vector<reporter::ReportedVehicle>& vehicles,
                  const vehicles::JourneySeparator& separator) override;

private:
    struct Collected {
        reporter::ReportedVehicle vehicle;
        std::vector<vehicles::VehicleJourney> journeys;
    };

    std::vector<Collected> collectJourneys(const std::vector<reporter::ReportedVehicle>& vehicles,
                                           const vehicles::JourneySeparator& separator) const;
    void writeDay(QIODevice& file, QStringEncoder& encoder, const QDate& day, const std::vector<Collected>& collected,
                  bool shortVersion, reporter_frame::Progress& progress);
};

} // namespace reporter_brennick
