#pragma once

// Views of a routing graph as a search step needs them: the edges that may follow an edge
// (forward) or precede it (backward) for a vehicle, after one-way rules, closures, turn tables,
// prohibited flags and road classes, and the cost of one step. Pedestrian views walk every edge
// both ways except motorways and the roads the user closed.

#include "routing/graph_data.h"

#include <cstdint>
#include <initializer_list>

namespace routing {

class AbstractGraph {
public:
    virtual void neighbours(std::uint32_t edge, std::uint32_t* list) = 0;
    virtual int stepCost(std::uint32_t from, std::uint32_t to) = 0;
    // Whether a search standing on the edge may leave it over edges it could not enter (the edge
    // is of a prohibited class, carries prohibited flags, or is closed to the vehicle): a route
    // may then run on such edges from a point there, which the other direction cannot follow.
    virtual bool looseEnd(std::uint32_t edge)
    {
        (void)edge;
        return false;
    }
    virtual ~AbstractGraph();
};

// The state both vehicle views share; the forward view is BinGraph2.
class BinGraph2 : public AbstractGraph {
public:
    static constexpr int kRoadClasses = 11;

    BinGraph2(AbstractGraphQuery* graph, int costType, int vehicleType, bool transit);

    void neighbours(std::uint32_t edge, std::uint32_t* list) override;
    int stepCost(std::uint32_t from, std::uint32_t to) override;
    bool looseEnd(std::uint32_t edge) override;

    void setProhibitedFlags(std::uint32_t mask) { m_prohibitedFlags = mask; }
    std::uint32_t prohibitedFlags() const { return m_prohibitedFlags; }
    // Clears every class, then sets the listed ones (ids outside 0-10 are ignored).
    void setProhibitedClasses(std::initializer_list<int> classes);
    template <class Range> void setProhibitedClassRange(const Range& classes)
    {
        std::fill(std::begin(m_prohibitedClasses), std::end(m_prohibitedClasses), false);
        for (const int roadClass : classes)
            prohibitClass(roadClass);
    }
    bool classProhibited(int roadClass) const
    {
        return roadClass >= 0 && roadClass < kRoadClasses && m_prohibitedClasses[roadClass];
    }

protected:
    void prohibitClass(int roadClass)
    {
        if (roadClass >= 0 && roadClass < kRoadClasses)
            m_prohibitedClasses[roadClass] = true;
    }
    // Steps 5 to 8 over the working list: `backward` tests each entry's reverse (the predecessor
    // an entry of the successor ring stands for) and appends that.
    void filter(std::uint32_t edge, std::uint32_t* list, bool backward);
    bool onSameLevel(std::uint32_t edge, std::uint32_t other);

    AbstractGraphQuery* m_graph;
    int m_costType;
    int m_vehicleType;
    bool m_transit;
    std::uint32_t m_prohibitedFlags = 0;
    bool m_prohibitedClasses[kRoadClasses] = {};
    std::uint32_t m_work[AbstractGraphQuery::kListSize];
    std::uint32_t m_turns[AbstractGraphQuery::kListSize];
};

// The backward view: the edges that may precede an edge, and the cost of the edge left.
class BinGraph2Inverse : public BinGraph2 {
public:
    using BinGraph2::BinGraph2;

    void neighbours(std::uint32_t edge, std::uint32_t* list) override;
    int stepCost(std::uint32_t from, std::uint32_t to) override;
};

namespace PedestrianMode {

class Forward : public AbstractGraph {
public:
    explicit Forward(AbstractGraphQuery* graph) : m_graph(graph) {}
    void neighbours(std::uint32_t edge, std::uint32_t* list) override;
    int stepCost(std::uint32_t from, std::uint32_t to) override;

protected:
    void dropUnwalkable(std::uint32_t edge, std::uint32_t* list);
    AbstractGraphQuery* m_graph;
};

class Backward : public Forward {
public:
    using Forward::Forward;
    void neighbours(std::uint32_t edge, std::uint32_t* list) override;
    int stepCost(std::uint32_t from, std::uint32_t to) override;
};

} // namespace PedestrianMode

} // namespace routing
