#pragma once

// rptLogbookXml: the journeys of the chosen vehicles over a range of days as an XML logbook for an
// outside logbook program: root "spzgpsdata", one "jizda" per journey with the vehicle, driver,
// start and end date and time, duration, kilometres booked private ("KmSoukrome") or business
// ("KmSluzebne"), start and end addresses and the maximal and average speed. Dates and times are
// written as that program reads them ("d.M.yyyy", "H:mm:ss"), whatever the machine's locale. The
// file is replaced only by a whole document; a failed save says so and leaves the old file.

#include "writer_frame/parameters_dialog.h"
#include "writer_frame/report_writer.h"

namespace beacon {
class RWBOperator;
}
namespace Ui {
class ReporterSpz2005ParametersUI;
}

namespace reporter_spz2005 {

class ReporterSpz2005ParametersDlg : public reporter_frame::ParametersDialog {
    Q_OBJECT

public:
    ReporterSpz2005ParametersDlg(reporter_frame::RememberedValues& remembered, QWidget* parent = nullptr);
    ~ReporterSpz2005ParametersDlg() override;

private:
    std::unique_ptr<Ui::ReporterSpz2005ParametersUI> m_pUi;
};

class RPT_WRITER_EXPORT ReporterSpz2005 : public reporter_frame::ReportWriter {
    Q_OBJECT

public:
    using ReportWriter::ReportWriter;

    std::vector<std::wstring> reports() const override;
    const QString reportId() const override;

    static reporter_frame::RememberedValues& remembered();

protected:
    QString messageTitle() const override;
    bool askParameters() override;
    QString outputFile() const override;
    Outcome write(const std::vector<reporter::ReportedVehicle>& vehicles,
                  const vehicles::JourneySeparator& separator) override;

private:
    void writeVehicleJourneys(beacon::RWBOperator& cursor, const reporter::ReportedVehicle& vehicle,
                              const std::vector<vehicles::VehicleJourney>& journeys, reporter_frame::Progress& progress);
};

} // namespace reporter_spz2005
