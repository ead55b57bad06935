// The node positions the builder keeps in a file for the ways: each node found by its id, however
// the nodes came and over many pages, also after the store has given its pages back; ids it never
// got locate nothing.

#include "tools/node_locations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

osmium::Location positionOf(std::int64_t id)
{
    return osmium::Location(static_cast<std::int32_t>(id * 7919 % 1800000000), static_cast<std::int32_t>(-id));
}

TEST(NodeLocations, NodesAreFoundByIdInAnyOrderAndOthersAreNot)
{
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "in order" : "reversed");
        // Ids with gaps over about twenty pages of the file.
        std::vector<std::int64_t> ids;
        for (std::int64_t i = 0; i < 5000; ++i)
            ids.push_back(3 * i + 10);
        if (!sorted)
            std::reverse(ids.begin(), ids.end());
        sheetgen::NodeLocations store;
        for (const std::int64_t id : ids)
            store.set(id, positionOf(id));
        // More questions than the store answers between two givings back of its pages.
        for (int round = 0; round < (sorted ? 55 : 1); ++round)
            for (const std::int64_t id : ids)
                ASSERT_EQ(store.get(id), positionOf(id)) << id;
        for (const std::int64_t absent : {-10LL, 0LL, 9LL, 11LL, 12LL, 3 * 2500 + 11LL, 3 * 5000 + 10LL})
            EXPECT_FALSE(store.get(absent).is_defined()) << absent;
    }
}

TEST(NodeLocations, NodesAfterTheWaysBeganAreKeptAndUndefinedOnesLocateNothing)
{
    sheetgen::NodeLocations store;
    EXPECT_FALSE(store.get(1).is_defined());
    store.set(5, positionOf(5));
    store.set(7, osmium::Location());
    EXPECT_EQ(store.get(5), positionOf(5));
    EXPECT_FALSE(store.get(7).is_defined());
    store.set(6, positionOf(6));
    store.set(-3, positionOf(-3));
    for (const std::int64_t id : {5, 6, -3})
        EXPECT_EQ(store.get(id), positionOf(id)) << id;
}

TEST(NodeLocations, AFolderThatCannotHoldTheFileIsSaid)
{
    try {
        sheetgen::NodeLocations store("/nonexistent/folder");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/folder"), std::string::npos) << error.what();
    }
}

} // namespace
