#pragma once

// The frame of the report graphs: a picture of a vehicle's period with a header (vehicle, driver,
// period), the journeys shaded over a time axis, a value axis, the timelines of one input and a
// footer, painted with antialiasing into an image of the size asked for (an image, not a pixmap, so
// that a graph can be drawn off the GUI thread).
//
// Layout of a W × H picture: margin m = int(0.02 W); the header spans columns m to W-1-m from row
// m, int(0.1 (H - 2m)) rows high; the plot runs from the header's last row to row H-2-m; the
// axes' origin lies a label margin right of the plot's left edge and two lines of the small font
// above its bottom. Axis labels are drawn only at levels whose steps leave room for the widest of
// their labels, so they never overlap.

#include "reporting/reported_vehicle.h"
#include "velm/graphs/graph_values.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVariant>

#include <vector>

class QPainter;

namespace velm {
class UnitConvertor;
}

namespace reporter_velm {

class AAxis;
class TimeAxis;

class AGraph {
public:
    AGraph(const std::vector<vehicles::VehicleJourney>* journeys, const reporter::ReportedVehicle* vehicle,
           const QDateTime& from, const QDateTime& to, const QString& vehicleName, const QString& driverName,
           const velm::UnitConvertor* units, const QVariant& speedAxisMaximum, std::vector<SpeedMark> speedMarks,
           std::vector<InputTimeline> inputTimelines);
    virtual ~AGraph();
    AGraph(const AGraph&) = delete;
    AGraph& operator=(const AGraph&) = delete;

    // A new picture of the size; a null image when one that large cannot be made.
    virtual QImage draw(int width, int height) = 0;

    QString title() const { return m_title; }

    // The positions of each journey (as the vehicle's journeyPositions gives them, private ones
    // hidden), read by the caller already; without them the graph reads them from the vehicle.
    void setJourneyPositions(const std::vector<std::vector<vhl::VhlData>>* positions) { m_pPositions = positions; }

    // The layout of a picture of that size (independent of the fonts).
    static int margin(int width) { return static_cast<int>(0.02 * width); }
    static QRect headerRect(int width, int height);
    static QRect plotRect(int width, int height);
    static QRect footerRect(int width, int height);

protected:
    static QFont smallFont();
    static QFont titleFont();
    static QFont footerFont();
    QRect headerRect() const;
    QRect plotRect() const;
    int axisMargin() const;
    int labelMargin() const;
    int timeAxisLength() const;
    int valueAxisLength() const;
    QPoint origin() const;

    // Starts a picture: white, with the painter set up; the painter is m_pPainter until finish.
    QImage begin(int width, int height);
    void finish();
    void drawHeader();
    void drawFooter();
    // Shades the journeys' bands, or writes that there are none.
    void drawJourneyBands(const TimeAxis& axis);
    void drawTimeAxis(AAxis& axis);
    void drawValueAxis(AAxis& axis);
    void drawInputTimelines(TimeAxis& axis, bool bars);
    // The positions of the journey at that index of the journeys; read holds them when they are read here.
    const std::vector<vhl::VhlData>& journeyPositions(std::size_t index, std::vector<vhl::VhlData>& read) const;

    QString m_title;
    QDateTime m_from;
    QDateTime m_to;
    std::vector<SpeedMark> m_speedMarks;
    std::vector<InputTimeline> m_inputTimelines;
    const std::vector<vehicles::VehicleJourney>* m_pJourneys;
    QPainter* m_pPainter = nullptr;
    const reporter::ReportedVehicle* m_pVehicle;
    const std::vector<std::vector<vhl::VhlData>>* m_pPositions = nullptr;
    const velm::UnitConvertor* m_pUnits;
    QVariant m_speedAxisMaximum;

private:
    enum class Direction { Horizontal, Vertical };
    // A tick of an axis at the highest level its position lies on.
    struct Tick {
        int position;
        int level;
        QString label;
    };
    static std::vector<Tick> ticks(AAxis& axis, int first);
    void walkAxis(AAxis& axis, Direction direction);
    int labelLevel(const AAxis& axis, int first, const std::vector<Tick>& walked);

    int m_axisMargin = 0;
    int m_labelMargin = 0;
};

} // namespace reporter_velm
