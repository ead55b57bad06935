#pragma once

// The rows of a route itinerary: one row per manoeuvre (the run of edges from one major
// manoeuvre to the next), with rows for the route start, each waypoint, each change of routing
// map (a country border) and the route end. A manoeuvre row is split into sub-rows where the
// road's name, number, type or settlement changes. The rows read their edges through a source,
// so the same building serves a computed route and a plain list of edges.

#include "rtg_qt/rtg_qt_export.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace rtg_qt {

// What the itinerary needs to know of the route's edges.
class RTG_QT_EXPORT ItinerarySource {
public:
    struct Edge {
        unsigned map = 0xFFFF;      // map index of the edge's first engine edge
        unsigned metres = 0;
        unsigned milliseconds = 0;
        std::uint32_t flags = 0;    // the joined flag word
        std::wstring settlement, number, name, type;
        bool manoeuvreDecided = false;
        int manoeuvreType = 0, manoeuvreParameter = 0, manoeuvreSignificance = 0;
    };

    virtual ~ItinerarySource() = default;
    virtual unsigned stageCount() = 0;
    virtual unsigned edgeCount(unsigned stage) = 0;
    virtual Edge edge(unsigned stage, unsigned index) = 0;
    // From the route start to the start of the edge.
    virtual unsigned distanceFromStart(unsigned stage, unsigned index) = 0;
    virtual unsigned timeFromStart(unsigned stage, unsigned index) = 0;
    virtual unsigned routeLength() = 0;
    virtual unsigned routeTime() = 0;
};

class RTG_QT_EXPORT ItineraryRows {
public:
    enum Column {
        ColTown,
        ColNumber,
        ColName,
        ColType,
        ColComment,
        ColLength,
        ColDistance,
        ColTime,
        ColTotalTime,
        ColInstruction,
        ColFromTo,
        ColumnCount
    };
    // The mark of a top-level row whose sub-rows were built (value 1 in column 0).
    static constexpr int kCompletedRole = 32;
    static constexpr int kMaxCellLength = 25;

    // distance: the display text of a distance in metres (empty below 1 m).
    ItineraryRows(QTreeWidget& tree, std::function<QString(double)> distance, double consumptionUrban,
                  double consumptionExtraUrban);

    // Builds every row from the source; goOn is asked before each stage and each edge (with the
    // stage's edge index, or -1 after a stage) and stops the build when it says no. False when
    // stopped. The rows are not completed.
    bool build(ItinerarySource& source, const std::function<bool(int edge)>& goOn);
    double litres() const { return m_litres; }

    // Builds the sub-rows of a top-level row once; rows without edges are only marked.
    void complete(QTreeWidgetItem* row, ItinerarySource* source);
    void completeAll(ItinerarySource* source);

    // The rows as text: a line per row in tree order, the eleven cells joined by commas as they
    // stand, a tab before a sub-row.
    static QString descriptionText(const QTreeWidget& tree);

    // The stage, first and last edge of a row's "From-To" cell; false for a row without edges.
    static bool edgeRange(const QTreeWidgetItem* row, unsigned& stage, unsigned& first, unsigned& last);

    static QString mergeCommaDelimitedStrings(const QString& first, const QString& second, int maxLength);
    static QString flagsString(std::uint32_t flags);
    static QString manoeuvreString(int type, int parameter);
    static QString translatedRoadType(const std::wstring& type);
    static bool restricted(std::uint32_t flags);

    static const QColor kStartColour, kPointColour, kEndColour, kRestrictedColour;

private:
    QTreeWidgetItem* newRow(QTreeWidgetItem* after, QTreeWidgetItem* parent);
    void startFromEdge(QTreeWidgetItem* row, ItinerarySource& source, unsigned stage, unsigned index,
                       const ItinerarySource::Edge& edge);
    void appendEdge(QTreeWidgetItem* row, unsigned stage, unsigned index, const ItinerarySource::Edge& edge);
    void finish(QTreeWidgetItem* row) const;
    QTreeWidgetItem* pointRow(const QString& label, const QColor& colour, double distance, double time);
    static void replaceEmptyNames(QTreeWidgetItem* row);

    QTreeWidget& m_tree;
    std::function<QString(double)> m_distance;
    double m_consumptionUrban, m_consumptionExtraUrban;
    double m_litres = 0;
};

} // namespace rtg_qt
