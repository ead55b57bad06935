#pragma once

// Report 6, "Graph report": for each vehicle the period cut into pieces (the whole period, each
// day, each day within a daily window, or each week from Monday to Sunday), one speed or idling
// graph per piece saved as a PNG picture in the report's picture folder and shown 640 pixels wide,
// linked to the full-size picture.

#include "velm/graphs/graph_values.h"
#include "velm/reports/a_report.h"

#include <QVariant>

#include <deque>
#include <future>
#include <utility>

namespace reporter_velm {

class GraphReport : public AReport {
public:
    GraphReport(ReporterVelm* reporter, const QString& fileName);
    ~GraphReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

    // The pieces of the settings' period by the graph resolution, in order.
    std::vector<std::pair<QDateTime, QDateTime>> pieces() const;
    // The end of the speed axis for the largest maximal speed: whole steps of 10.1 km/h.
    static unsigned speedAxisMaximum(unsigned maximalSpeed);
    // The timelines of the graph input over the journeys, for the positions within the period.
    std::vector<InputTimeline> inputChanges(const reporter::ReportedVehicle& vehicle,
                                            const std::vector<vehicles::VehicleJourney>& journeys) const;
    // The same from the positions of each journey.
    std::vector<InputTimeline> inputChanges(const std::vector<std::vector<vhl::VhlData>>& positions) const;

private:
    // A drawn piece whose picture is being saved. Encoding a PNG costs more than drawing it, so
    // pictures are saved on worker threads while the next pieces are drawn; the page text of each
    // piece is written once its picture is saved, in the pieces' order.
    struct PendingPiece {
        std::future<bool> saved;
        bool drawn = false;
        // The page text for a saved picture.
        QString shown;
    };

    // The vehicle's pieces; period holds its journeys of the whole period, for the speed axis.
    void writeGraphs(const reporter::ReportedVehicle& vehicle, const std::vector<vehicles::VehicleJourney>& period);
    void writePiece(const reporter::ReportedVehicle& vehicle, const QDateTime& start, const QDateTime& end,
                    const QString& driver, const QVariant& speedMaximum);
    // Writes the page text of the pieces whose pictures are saved, up to the first still being
    // saved; with wait, of them all.
    void writeSavedPieces(bool wait);

    std::deque<PendingPiece> m_pending;
};

} // namespace reporter_velm
