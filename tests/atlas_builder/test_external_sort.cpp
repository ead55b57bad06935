// Records sorted in blocks kept in a file and merged come out as one sort would give them, however
// the blocks fall; the junctions of roads found from such a sort; the points of roads kept in a
// file read back as they were given.

#include "tools/external_sort.h"
#include "tools/road_network.h"
#include "tools/sheet_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

TEST(ExternalSort, GivesTheRecordsInOrderHoweverTheBlocksFall)
{
    std::mt19937_64 random(7);
    std::vector<std::int64_t> records;
    for (int i = 0; i < 10000; ++i)
        records.push_back(static_cast<std::int64_t>(random() % 3000) - 1500); // many equal ones
    std::vector<std::int64_t> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    // One block in memory; blocks of two records; blocks that leave a short last one.
    for (const std::size_t blockBytes : {std::size_t(1) << 20, 2 * sizeof(std::int64_t), 777 * sizeof(std::int64_t)}) {
        SCOPED_TRACE(blockBytes);
        sheetgen::ExternalSort<std::int64_t> sort("test records", blockBytes);
        for (int round = 0; round < 2; ++round) { // empty again after a pass, and ready for more
            for (const std::int64_t record : records)
                sort.add(record);
            EXPECT_EQ(sort.size(), records.size());
            std::vector<std::int64_t> out;
            sort.forEach([&out](std::int64_t record) { out.push_back(record); });
            EXPECT_EQ(out, sorted);
            EXPECT_EQ(sort.size(), 0u);
        }
    }
}

// The block grows with the records up to one block and never past it, however the block's size
// falls against the steps it grows by; a small sort takes little.
TEST(ExternalSort, HoldsOneBlockAtMost)
{
    for (const std::size_t blockRecords : {std::size_t(3), std::size_t(4097), std::size_t(5000), std::size_t(12345)}) {
        SCOPED_TRACE(blockRecords);
        const std::size_t blockBytes = blockRecords * sizeof(std::int64_t);
        sheetgen::ExternalSort<std::int64_t> sort("test records", blockBytes);
        std::size_t most = 0;
        for (std::int64_t i = 0; i < 30000; ++i) {
            sort.add(30000 - i);
            most = std::max(most, sort.blockBytes());
            if (i == 9)
                EXPECT_LE(sort.blockBytes(), 4096 * sizeof(std::int64_t));
        }
        EXPECT_LE(most, blockBytes);
        std::size_t seen = 0;
        sort.forEach([&seen](std::int64_t) { ++seen; });
        EXPECT_EQ(seen, 30000u);
        EXPECT_EQ(sort.blockBytes(), 0u);
    }
}

TEST(ExternalSort, KeepsTheOrderOfItsComparison)
{
    struct Use {
        std::uint64_t key;
        std::uint64_t order;
    };
    const auto less = [](const Use& a, const Use& b) { return std::pair(a.key, a.order) < std::pair(b.key, b.order); };
    sheetgen::ExternalSort<Use, decltype(less)> sort("test uses", 3 * sizeof(Use), less);
    for (std::uint64_t i = 0; i < 100; ++i)
        sort.add({(100 - i) % 7, i});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    sort.forEach([&out](const Use& use) { out.emplace_back(use.key, use.order); });
    ASSERT_EQ(out.size(), 100u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

TEST(Junctions, AreSharedNodesEndsAndCutsThatRoadsRunThrough)
{
    roadnet::Junctions junctions;
    const std::vector<std::int64_t> a{1, 2, 3, 4, 5}, b{6, 3, 7}, loop{8, 9, 10, 9, 11};
    for (const auto* run : {&a, &b, &loop})
        junctions.addRun(*run);
    junctions.addCut(4);   // a barrier on road a
    junctions.addCut(100); // a barrier no road runs through
    junctions.seal();
    for (const std::int64_t node : {1, 3, 4, 5, 6, 7, 8, 9, 11})
        EXPECT_TRUE(junctions.isJunction(node)) << node;
    for (const std::int64_t node : {2, 10, 100, 0})
        EXPECT_FALSE(junctions.isJunction(node)) << node;
    using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(junctions.cut(a), (Pieces{{0, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(junctions.cut(loop), (Pieces{{0, 1}, {1, 3}, {3, 4}}));
    EXPECT_THROW(junctions.addRun(a), std::logic_error);
}

TEST(GeometryStore, RoadsReadBackTheirPointsAndNodesAfterThePagesGoBack)
{
    sheetgen::CategoryRule roads{"roads", dmLine, 0, {"highway"}, {}, true};
    roads.network = true;
    sheetgen::SheetBuilder builder({roads});
    // Over a megabyte of points and nodes, so that the store writes several blocks; every third
    // road without node ids.
    const auto pointOf = [](int road, int k) { return TmPoint<int>(road * 1000 + k, -road - 7 * k); };
    const auto nodeOf = [](int road, int k) { return std::int64_t(road) * 100000 + k; };
    const int count = 3000;
    for (int road = 0; road < count; ++road) {
        sheetgen::Feature feature;
        std::vector<std::int64_t> nodes;
        for (int k = 0; k < 2 + road % 40; ++k) {
            feature.points.push_back(pointOf(road, k));
            if (road % 3)
                nodes.push_back(nodeOf(road, k));
        }
        builder.add(0, std::move(feature), std::move(nodes));
    }
    const std::vector<sheetgen::Feature>& features = builder.features(0);
    ASSERT_EQ(features.size(), static_cast<std::size_t>(count));
    for (int pass = 0; pass < 2; ++pass) {
        for (int road = 0; road < count; ++road) {
            const sheetgen::Feature& feature = features[static_cast<std::size_t>(road)];
            EXPECT_TRUE(feature.points.empty());
            const auto points = feature.shape();
            const auto nodes = feature.nodeIds();
            ASSERT_EQ(points.size(), static_cast<std::size_t>(2 + road % 40)) << road;
            ASSERT_EQ(feature.pointCount(), points.size());
            ASSERT_EQ(nodes.size(), road % 3 ? points.size() : 0u) << road;
            for (std::size_t k = 0; k < points.size(); ++k) {
                ASSERT_EQ(points[k], pointOf(road, static_cast<int>(k))) << road;
                if (!nodes.empty())
                    ASSERT_EQ(nodes[k], nodeOf(road, static_cast<int>(k))) << road;
            }
        }
        builder.store(0).release();
    }
    // A list that does not match its points is refused, not kept.
    sheetgen::Feature odd;
    const std::vector<TmPoint<int>> points{{0, 0}, {1, 1}};
    const std::vector<std::int64_t> nodes{5};
    EXPECT_THROW(builder.store(0).keep(odd, points, nodes), std::runtime_error);
}

} // namespace
