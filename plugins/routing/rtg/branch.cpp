/*
 * Gives each road leaving a junction its standard manoeuvre, working on a table with one row per
 * branch and a last row for the route's continuation. Angles are measured first and mapped to
 * sectors, then colliding roads are shifted to neighbouring sectors. A shift changes the sector
 * only; angle and deviation stay as they were and go on telling which road lies further right. No
 * manoeuvre is stored on an edge until the table is settled.
 */
#include "rtg/branch.h"

#include "routing/a_routing.h"

#include <algorithm>
#include <cstdlib>

namespace rtg {

namespace {

// One road's row in the table. Sectors count from right to left, 1 to 7, as angles grow, so a
// positive deviation (centre minus angle) means right of the centre and shift(-1) moves right.
struct Entry {
    unsigned roadClass = 0;
    bool allowed = true;
    std::uint16_t angle = 0;
    std::int16_t deviation = 0;
    StandardManoeuvreParameter parameter = ContinueStraightAhead;
    bool done = false;
    bool excluded = false;

    void classify() { parameter = Azimuthor::angle2manoeuvre(angle, deviation); }
    // The clamp keeps a road from being shifted into TurnBack: TurnSharpLeft (7) plus 1 stays 7.
    void shift(int by)
    {
        parameter = static_cast<StandardManoeuvreParameter>(std::clamp(parameter + by, int(TurnSharpRight),
                                                                       int(TurnSharpLeft)));
    }
};

// The side of `other` seen along `reference`, both leaving one junction: 1 left, 2 right, 0 none.
int vectorPosition(const geometry::VectorC& reference, const geometry::VectorC& other)
{
    for (unsigned k = 1; k < other.count(); ++k)
        if (other[k] != other[0])
            return Azimuthor::pointPosition(reference, other[k]);
    return 0;
}

} // namespace

void fillManoeuvres(routing::ARouting& engine, RouteEdgeInfo& from, RouteEdgeInfo& to, std::vector<Branch>& branches,
                    unsigned distance)
{
    from.fillCoordinates();
    to.fillCoordinates();
    for (Branch& branch : branches)
        branch.m_info.fillCoordinates();

    std::vector<Entry> entries(branches.size() + 1);
    // Same order as the entries. The pointers aim into the branches' own information, so the
    // branch list must not grow or shrink while they are in use.
    std::vector<const geometry::Vector*> lines;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        Branch& branch = branches[i];
        Entry& e = entries[i];
        e.angle = Azimuthor::angle(from.coordinates(), branch.m_info.coordinates(), distance, false);
        branch.m_angle = e.angle;
        // Empty chains are ruled out before back() and front() are taken; such a branch counts as
        // not allowed.
        e.allowed = !branch.empty() && !branch.m_info.empty() && engine.canTurn(branch.back(), branch.m_info.front());
        e.roadClass = branch.m_info.flags().lowestRoadClass(true);
        lines.push_back(&branch.m_info.coordinates());
    }
    Entry& continuation = entries.back();
    continuation.angle = Azimuthor::angle(from.coordinates(), to.coordinates(), distance, false);
    continuation.roadClass = from.flags().lowestRoadClass(true);
    lines.push_back(&to.coordinates());
    for (Entry& e : entries)
        e.classify();

    // Equal angles: the road on the left of another reads one degree further left.
    for (std::size_t i = 0; i < branches.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[i].angle != entries[j].angle)
                continue;
            const int side = vectorPosition(*lines[i], *lines[j]);
            if (side == 0)
                continue;
            // Only the later row moves, and the angle wraps: 359 plus 1 becomes 0. One degree can
            // cross a sector border, hence the new classification.
            entries[j].angle = Azimuthor::normalizeAngle(entries[j].angle + (side == 1 ? 1 : -1));
            entries[j].classify();
        }
    for (std::size_t i = 0; i < branches.size(); ++i)
        entries[i].excluded = !entries[i].allowed;

    auto open = [&](std::size_t k) { return !entries[k].done && !entries[k].excluded; };
    // Three roads in one sector: the outer two move to the neighbouring sectors.
    if (entries.size() >= 3) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (!open(k))
                continue;
            std::vector<std::size_t> same{k};
            for (std::size_t m = 0; m < entries.size(); ++m)
                if (m != k && open(m) && entries[m].parameter == entries[k].parameter)
                    same.push_back(m);
            if (same.size() != 3)
                continue;
            // Ascending angles put the rightmost road first: three TurnRight roads become
            // TurnSharpRight, TurnRight and BearRight.
            std::stable_sort(same.begin(), same.end(),
                             [&](std::size_t a, std::size_t b) { return entries[a].angle < entries[b].angle; });
            if (entries[same.front()].parameter != TurnSharpRight)
                entries[same.front()].shift(-1);
            if (entries[same.back()].parameter != TurnSharpLeft)
                entries[same.back()].shift(1);
            for (const std::size_t m : same)
                entries[m].done = true;
        }
    }

    // The rest settle one per pass, the nearest to its sector's centre first.
    for (std::size_t pass = 0; pass < entries.size(); ++pass) {
        std::size_t candidate = entries.size();
        // With <= a tie goes to the later row, so the continuation, being last, settles before a
        // branch equally far from its centre.
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (open(k) && (candidate == entries.size() ||
                            std::abs(entries[k].deviation) <= std::abs(entries[candidate].deviation)))
                candidate = k;
        if (candidate == entries.size())
            break;
        Entry& c = entries[candidate];
        std::size_t partner = entries.size();
        bool rightTaken = false, leftTaken = false;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (!entries[k].done || entries[k].excluded)
                continue;
            if (entries[k].parameter == c.parameter)
                partner = k;
            rightTaken = rightTaken || (c.parameter > TurnSharpRight && entries[k].parameter == c.parameter - 1);
            leftTaken = leftTaken || (c.parameter < TurnSharpLeft && entries[k].parameter == c.parameter + 1);
        }
        if (partner == entries.size()) {
            c.done = true;
            continue;
        }
        Entry& p = entries[partner];
        const bool opposite = (c.deviation < 0 && p.deviation > 0) || (c.deviation > 0 && p.deviation < 0);
        bool partnerGaveWay = false;
        if (!rightTaken && !leftTaken && opposite && std::abs(c.deviation) <= 20 && std::abs(p.deviation) <= 20) {
            if (std::abs(int(c.roadClass) - int(p.roadClass)) > 1) {
                // The lesser road (the larger class number) gives way.
                const bool candidateLesser = c.roadClass > p.roadClass;
                Entry& lesser = candidateLesser ? c : p;
                const Entry& other = candidateLesser ? p : c;
                // The smaller deviation is the road further left: a lesser road at -10 against 5
                // moves left, one at 10 against -5 moves right.
                lesser.shift(lesser.deviation < other.deviation ? 1 : -1);
                partnerGaveWay = !candidateLesser;
            } else if (c.deviation <= 0) {
                // Roads of similar class both leave the shared sector: in BearRight, c at -10 goes
                // to ContinueStraightAhead and p at 8 to TurnRight.
                c.shift(1);
                p.shift(-1);
            } else {
                c.shift(-1);
                p.shift(1);
            }
        } else if (c.deviation > 0 && !rightTaken) {
            // Here p keeps the sector and c moves to the side it already leans to, provided no
            // settled road holds that neighbour.
            c.shift(-1);
        } else if (c.deviation < 0 && !leftTaken) {
            c.shift(1);
        }
        // When p gave way, c stays open, and a later pass checks its sector again with p gone.
        if (partnerGaveWay)
            p.done = true;
        else
            c.done = true;
    }

    // One object serves all roads, with only the parameter changing; the continuation's manoeuvre
    // goes on the incoming edge, at whose end it happens.
    Manoeuvre manoeuvre;
    manoeuvre.m_type = Standard;
    manoeuvre.m_parameter = continuation.parameter;
    from.fillManoeuvre(manoeuvre);
    for (std::size_t i = 0; i < branches.size(); ++i) {
        manoeuvre.m_parameter = entries[i].parameter;
        branches[i].m_info.fillManoeuvre(manoeuvre);
    }
}

} // namespace rtg
