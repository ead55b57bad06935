// The engine's value types, name tables and the operations that the interface itself implements
// over the pure ones, driven through a small engine of scripted answers.

#include "routing/a_routing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using routing::ARouting;
using routing::JoinedEdge;
using routing::RoutingFlags;

// Map and parcel are fixed at 0, so two test edges differ in number and direction alone.
RtgIdsEx edge(std::uint16_t number, bool direction = false)
{
    return RtgIdsEx(0, 0, number, direction);
}

JoinedEdge joined(std::initializer_list<RtgIdsExInfo> parts)
{
    JoinedEdge result;
    result.assign(parts);
    return result;
}

// Answers from tables: the branches of each directed edge, a route, and flag words.
class ScriptedEngine : public ARouting {
public:
    // An edge without an entry has no branches, which ends a chain of joined parts there.
    std::map<RtgIdsEx, std::vector<RtgIdsEx>> branches;
    std::vector<RtgIdsExInfo> route;
    // Keyed by edge number alone, so both directions of an edge share one flag word.
    std::map<std::uint16_t, std::uint32_t> flags;

    bool updateRoutingData(const AtlasComposer&) override { return false; }
    void readSettings(beacon::Doc*) override {}
    void setVehicleProfile(const routing::VehiclesProfile&) override {}
    void setProhibitedFlags(const RoutingFlags&) override {}
    void setProhibitedFrc(std::vector<RoutingFlags::FunctionalRoadClass>) override {}
    std::vector<RtgIdsExInfo>* findRoute(const RtgIdsEx&, double, bool, const RtgIds&, double) override
    {
        // The caller owns the new vector. An empty script gives an empty vector, not null.
        return new std::vector<RtgIdsExInfo>(route);
    }
    void setBreakCallback(BreakCallback, void*) override {}
    void closeEdge(const RtgIds&) override {}
    void openEdge(const RtgIds&) override {}
    // Lengths and times follow from the edge number (edge 3 is 30 m and 3000 ms), so a sum shows
    // which parts were counted.
    unsigned edgeMeters(const RtgIdsEx& e) override { return 10u * e.m_entity; }
    unsigned edgeMiliseconds(const RtgIdsEx& e) override { return 1000u * e.m_entity; }
    std::vector<RtgIdsEx> queryBranches(const RtgIdsEx& e) override
    {
        // Looked up with find, so asking about an unknown edge doesn't add an entry to the script.
        const auto found = branches.find(e);
        return found == branches.end() ? std::vector<RtgIdsEx>{} : found->second;
    }
    // A turn is allowed just to the next higher number: 1 to 2, but not 1 to 3 or 2 to 1.
    bool canTurn(const RtgIdsEx& from, const RtgIdsEx& to) override { return from.m_entity + 1 == to.m_entity; }
    RoutingFlags edgeFlags(const RtgIdsEx& e) override { return RoutingFlags(flags[e.m_entity]); }
    bool edgePassableForVehicle(const RtgIdsEx&) override { return true; }
    unsigned memSize() override { return 0; }
    void releaseMemory() override {}

    // Reduces a joined route to the number of parts in each joined edge. A null route becomes an
    // empty list.
    std::vector<std::size_t> joinedSizes()
    {
        std::unique_ptr<std::vector<JoinedEdge>> result(findJoinedRoute(edge(0), 0, false, edge(0), 1));
        std::vector<std::size_t> sizes;
        if (result) {
            for (const JoinedEdge& je : *result)
                sizes.push_back(je.size());
        }
        return sizes;
    }
};

TEST(RtgIds, OrderIsParcelEdgeDirectionThenMap)
{
    // Map 1, parcel 0 sorts before map 0, parcel 1: the parcel outweighs the map, which breaks
    // ties last.
    EXPECT_TRUE(RtgIdsEx(1, 0, 0, false) < RtgIdsEx(0, 1, 0, false));
    EXPECT_TRUE(RtgIdsEx(0, 0, 5, false) < RtgIdsEx(0, 0, 5, true));
    EXPECT_TRUE(RtgIdsEx(0, 0, 5, true) < RtgIdsEx(0, 0, 6, false));
    EXPECT_TRUE(RtgIdsEx(0, 2, 5, true) < RtgIdsEx(1, 2, 5, true));
    EXPECT_FALSE(RtgIdsEx(1, 2, 5, true) < RtgIdsEx(1, 2, 5, true));
    EXPECT_NE(RtgIdsEx(0, 0, 5, false), RtgIdsEx(0, 0, 5, true));
    EXPECT_EQ(RtgIdsEx().m_sheet, 0xFFFF);
    const RtgIdsExInfo info(RtgIdsEx(3, 4, 5, true));
    // Ids alone bring no measures; both then hold the largest 32-bit value, which can't be
    // confused with a real 0.
    EXPECT_EQ(info.m_meters, 0xFFFFFFFFu);
    EXPECT_EQ(info.m_miliseconds, 0xFFFFFFFFu);
}

TEST(JoinedEdge, EqualityComparesLeadingPartsAndOptionallyLengths)
{
    const RtgIdsExInfo a(0, 0, 1, false, 5, 50);
    const RtgIdsExInfo b(0, 0, 2, true, 7, 70);
    const RtgIdsExInfo aBack(0, 0, 1, true, 5, 50);
    // Two parts equal one here because the comparison stops at the end of the shorter list.
    EXPECT_TRUE(joined({a, b}) == joined({a}));
    // With these flags the number of parts counts as well, so the same pair differs.
    EXPECT_FALSE(joined({a, b}).equals(joined({a}), true, false));
    EXPECT_TRUE(joined({a}) != joined({aBack}));
    // With these flags the direction is left out, so both directions of edge 1 are equal.
    EXPECT_TRUE(joined({a}).equals(joined({aBack}), false, false));
    EXPECT_FALSE(joined({a}) == joined({b}));

    // Reversing swaps the order of the parts and flips each direction: 1 forward, 2 backward
    // becomes 2 forward, 1 backward. Metres and times travel with their part.
    const JoinedEdge reversed = joined({a, b}).reversed();
    ASSERT_EQ(reversed.size(), 2u);
    // The cast to the base type compares ids and direction without the measures.
    EXPECT_EQ(static_cast<const RtgIdsEx&>(reversed[0]), RtgIdsEx(0, 0, 2, false));
    EXPECT_EQ(static_cast<const RtgIdsEx&>(reversed[1]), RtgIdsEx(0, 0, 1, true));
    EXPECT_EQ(reversed[0].m_meters, 7u);
    EXPECT_EQ(reversed[1].m_miliseconds, 50u);
    EXPECT_EQ(joined({a, b}).meters(), 12u);
    EXPECT_EQ(joined({a, b}).miliseconds(), 120u);
}

TEST(NameTables, TextsAndValues)
{
    using velm::Tuple;
    EXPECT_EQ(Tuple::parseValue(ARouting::VehicleTypeConverisonTable, L"pedestrian"), 2u);
    EXPECT_EQ(Tuple::parseValue(ARouting::VehicleTypeConverisonTable, L"bicycle"), 0u);
    EXPECT_EQ(Tuple::printValue(ARouting::OptimizationModeConverisonTable, 7), L"transit-only");
    EXPECT_EQ(Tuple::parseValue(ARouting::OptimizationModeConverisonTable, L"cheapest-transit"), 6u);
    EXPECT_EQ(Tuple::printValue(ARouting::RoadClassConverisonTable, 10), L"other_road");
    EXPECT_EQ(Tuple::printValue(ARouting::RoadClassConverisonTable, 0), L"motorway");
    // Class values 1 to 3 have no text; printing them gives an empty string.
    for (unsigned missing : {1u, 2u, 3u})
        EXPECT_EQ(Tuple::printValue(ARouting::RoadClassConverisonTable, missing), L"") << missing;
}

TEST(JoinedRoute, PartsGroupedByTheirSingleContinuations)
{
    ScriptedEngine engine;
    // No route at all, and an empty one, give null.
    EXPECT_TRUE(engine.joinedSizes().empty());

    for (std::uint16_t i = 0; i < 6; ++i)
        engine.route.push_back(RtgIdsExInfo(edge(i)));
    // 1 has a single joined branch of two parts (2, 3); 4 is at a junction.
    engine.branches[edge(1)] = {edge(2)};
    engine.branches[edge(2)] = {edge(3)};
    engine.branches[edge(3)] = {edge(4), edge(9)};
    engine.branches[edge(4)] = {edge(5), edge(8)};
    // 0 has no scripted branches and stands alone. 1 runs on through 2 to 3, where two branches
    // end the chain, so 1, 2, 3 form one joined edge; 4 and 5 follow singly.
    EXPECT_EQ(engine.joinedSizes(), (std::vector<std::size_t>{1, 3, 1, 1}));

    // The last joined edge always stands alone: a grown tail of three splits into two and one.
    engine.route.resize(4);
    // The route is now 0, 1, 2, 3: the group 1, 2, 3 gives up its last part and becomes 1, 2 and
    // 3.
    EXPECT_EQ(engine.joinedSizes(), (std::vector<std::size_t>{1, 2, 1}));
    engine.route.resize(1);
    EXPECT_EQ(engine.joinedSizes(), (std::vector<std::size_t>{1}));
    engine.route.resize(2);
    EXPECT_EQ(engine.joinedSizes(), (std::vector<std::size_t>{1, 1}));
}

TEST(JoinedBranches, ChainsEndAtJunctionsAndAtRingsWithoutOne)
{
    ScriptedEngine engine;
    engine.branches[edge(1)] = {edge(2), edge(5)};
    engine.branches[edge(2)] = {edge(3)};
    engine.branches[edge(3)] = {edge(4)};
    // 5 -> 6 -> 7 -> 5 ... is a ring without a junction.
    engine.branches[edge(5)] = {edge(6)};
    engine.branches[edge(6)] = {edge(7)};
    engine.branches[edge(7)] = {edge(5)};

    const std::vector<JoinedEdge> result = engine.queryJoinedBranches(edge(1));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].size(), 3u);
    // Parts 2, 3 and 4 add up to 20 + 30 + 40 m; edge 4 has no branches and ends the chain.
    EXPECT_EQ(result[0].meters(), 90u);
    EXPECT_EQ(result[0].miliseconds(), 9000u);
    ASSERT_EQ(result[1].size(), 3u);
    // 7 leads back to 5, where this chain began. Following it further would never end, so the
    // chain closes with each ring edge taken once.
    EXPECT_EQ(result[1].back().m_entity, 7);

    // A joined edge branches from its last part: edge 0 has no branches, so both results come from
    // edge 1.
    EXPECT_EQ(engine.queryJoinedBranches(joined({RtgIdsExInfo(edge(0)), RtgIdsExInfo(edge(1))})).size(), 2u);
    EXPECT_TRUE(engine.queryJoinedBranches(JoinedEdge()).empty());
}

TEST(EdgePassable, DirectionCodeDecidesForEveryPart)
{
    ScriptedEngine engine;
    // Moves a direction code to its place in the flag word, with the other bits at zero.
    const auto code = [](unsigned c) { return c << RoutingFlags::kDirectionShift; };
    // Edge n carries code n - 1: code 0 is open forward, 1 backward, 2 both ways and 3 neither
    // way.
    engine.flags = {{1, code(0)}, {2, code(1)}, {3, code(2)}, {4, code(3)}};
    struct Case {
        std::uint16_t number;
        bool forward;
        bool backward;
    };
    for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{4, false, false}}) {
        EXPECT_EQ(engine.edgePassable(edge(c.number, false)), c.forward) << c.number;
        EXPECT_EQ(engine.edgePassable(edge(c.number, true)), c.backward) << c.number;
    }
    // With no parts there is none to refuse, so an empty joined edge is passable.
    EXPECT_TRUE(engine.edgePassable(JoinedEdge()));
    EXPECT_TRUE(engine.edgePassable(joined({RtgIdsExInfo(edge(1)), RtgIdsExInfo(edge(3, true))})));
    // Edge 2 is open backward only, and a single refused part blocks the whole joined edge.
    EXPECT_FALSE(engine.edgePassable(joined({RtgIdsExInfo(edge(1)), RtgIdsExInfo(edge(2))})));

    EXPECT_TRUE(
        engine.queryCanTurn(joined({RtgIdsExInfo(edge(0)), RtgIdsExInfo(edge(1))}), joined({RtgIdsExInfo(edge(2))})));
    // The turn is judged from the last part of the first edge to the first part of the second; 1
    // to 3 skips a number and is refused.
    EXPECT_FALSE(engine.queryCanTurn(joined({RtgIdsExInfo(edge(1))}), joined({RtgIdsExInfo(edge(3))})));
}

} // namespace
