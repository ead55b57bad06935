#pragma once

// The frame of the report writer plug-ins: a plug-in object that offers one report, a modal
// parameters dialog that remembers its values for the rest of the run, a question before an
// existing file is overwritten, a progress dialog whose Cancel stops the writing, and the file
// removed when the writing was cancelled. Each writer says what it asks and what it writes.

#include "reporting/a_reporter.h"

#include <QObject>
#include <QString>

#include <memory>

class QProgressDialog;

#define RPT_WRITER_EXPORT __attribute__((visibility("default")))

namespace reporter_frame {

// The progress of one report: a step advances it and lets the dialog's Cancel be pressed.
class Progress {
public:
    explicit Progress(int maximum);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool cancelled() const;
    // Processes pending events and advances the value.
    void step(int by = 1);
    void setValue(int value);
    int value() const;

private:
    std::unique_ptr<QProgressDialog> m_pDialog;
};

class ReportWriter : public QObject, public reporter::AReporter {
    Q_OBJECT

public:
    ReportWriter(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                 reporter::VehicleDataCallback vehicleDataCallback, void* context);
    ~ReportWriter() override;

    void doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                  const vehicles::JourneySeparator& separator, const ReportSettings& settings) override;

    // The address of one position through the host's callback; empty without one.
    std::wstring positionAddress(const vhl::VhlData& position) const;

protected:
    // The title of the writer's message boxes.
    virtual QString messageTitle() const = 0;
    // Runs the parameters dialog; true when it was accepted.
    virtual bool askParameters() = 0;
    // The file the accepted dialog chose.
    virtual QString outputFile() const = 0;
    enum class Outcome { Written, Cancelled, Failed };
    // Writes the report. Cancelled: the frame removes the file, so a cancelled report leaves none.
    // Failed: the writer has said why, and left any earlier file as it was.
    virtual Outcome write(const std::vector<reporter::ReportedVehicle>& vehicles,
                          const vehicles::JourneySeparator& separator) = 0;

    void warning(const QString& text) const;

    // The tracker's settings of the running report.
    ReportSettings m_reportSettings;
};

} // namespace reporter_frame
