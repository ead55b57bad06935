// Truck side files: the three versions, the compact groups, the judgement of a truck, deferred
// loading, and files whose counts do not hold together.

#include "graph_writer.h"
#include "routing/truck_restrictions.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

using routing::TruckRestrictions;
using Entry = TruckRestrictions::Entry;

// GoogleTest builds a new fixture for every TEST_F, so m_dir and its files are not carried from
// one test to the next.
class TruckFile : public ::testing::Test {
protected:
    std::wstring write(const std::string& bytes, const std::string& name = "graph_truck.bin")
    {
        orbisk::test::writeFile(m_dir / name, bytes);
        return (m_dir / name).wstring();
    }
    // Uses the default file name, so a second call within a test overwrites the file of the first.
    std::wstring write(const std::vector<Entry>& entries, std::uint32_t version)
    {
        return write(graph_builder::encodeTruck(entries, version));
    }

    orbisk::test::TempDir m_dir;
};

// Writes each word low byte first and drops the bits above the width: with width 2, 5u << 12 | 35
// is 0x5023 and becomes the bytes 23 50.
std::string le(std::initializer_list<std::uint32_t> words, unsigned width = 4)
{
    std::string out;
    for (std::uint32_t w : words)
        for (unsigned b = 0; b < width; ++b)
            out.push_back(static_cast<char>((w >> (8 * b)) & 0xFF));
    return out;
}

TEST_F(TruckFile, CompactGroupsGiveTheHighHalfOfTheEdgeIndex)
{
    // Version 3, group sizes [2, 0, 1]: entries 0 and 1 lie in group 0, entry 2 in group 2.
    const std::string bytes = le({TruckRestrictions::kMagic, 3, 3}) + le({3, 2, 0, 1}, 2) +
                              le({7, 5u << 12 | 35, 9, 1u << 12 | 400, 4, 4u << 12 | 4095}, 2);
    TruckRestrictions truck;
    ASSERT_TRUE(truck.load(write(bytes), false));
    // Both directions of a road share an entry, so directed edge 14 asks for index 7 and 19 for
    // index 9. The entry word holds the type above bit 12 and the value below it.
    EXPECT_EQ(truck.limit(14, 5), 35);
    EXPECT_EQ(truck.limit(19, 1), 400);
    // The group number supplies the upper 16 bits: low half 4 in group 2 is index 131076. The same
    // low half in the empty group 1 must answer -1, and 4095 is the largest value 12 bits hold.
    EXPECT_EQ(truck.limit(2 * (2 * 65536 + 4), 4), 4095);
    EXPECT_EQ(truck.limit(2 * (65536 + 4), 4), -1);
    EXPECT_EQ(truck.limit(14, 1), -1);
}

TEST_F(TruckFile, TruckIsRefusedOnlyWhereAnEntryIsBelowItsValue)
{
    for (std::uint32_t version : {1u, 2u, 3u}) {
        TruckRestrictions truck;
        ASSERT_TRUE(truck.load(write({{10, routing::tlHeight, 35}}, version), false)) << version;
        // Without a truck's limits nothing is refused.
        EXPECT_TRUE(truck.passable(20));
        // Only the height can decide here, as the edge has no weight entry: 40 exceeds 35 and is
        // refused, while exactly 35 still passes.
        routing::TruckLimits high{{routing::tlGrossWeight, 400}, {routing::tlHeight, 40}};
        routing::TruckLimits fits{{routing::tlGrossWeight, 400}, {routing::tlHeight, 35}};
        routing::TruckLimits zeros{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
        truck.setTruckLimits(&high);
        EXPECT_FALSE(truck.passable(20)) << version;
        EXPECT_FALSE(truck.passable(21)) << version;
        EXPECT_TRUE(truck.passable(22)) << version;
        truck.setTruckLimits(&fits);
        EXPECT_TRUE(truck.passable(21)) << version;
        truck.setTruckLimits(&zeros);
        EXPECT_TRUE(truck.passable(20)) << version;
    }
}

TEST_F(TruckFile, UnsortedVersionTwoAnswersAsTheSortedFile)
{
    // Neither the indexes nor the types of index 9 are in order, and 70000 does not fit in 16
    // bits. Index 5, asked for below, has no entry, so the "not found" answers are compared too.
    const std::vector<Entry> entries = {{70000, 5, 30}, {9, 4, 25}, {3, 5, 41}, {9, 1, 75}, {70000, 1, 120}};
    TruckRestrictions unsorted, sorted;
    ASSERT_TRUE(unsorted.load(write(entries, 2), false));
    ASSERT_TRUE(sorted.load(write(graph_builder::encodeTruck(entries, 3), "sorted.bin"), false));
    for (std::uint32_t index : {3u, 9u, 70000u, 5u})
        for (int type = 1; type <= 5; ++type)
            EXPECT_EQ(unsorted.limit(2 * index, type), sorted.limit(2 * index, type)) << index << " " << type;
    // The loop would also pass if both files answered -1 throughout; this pins one real value,
    // asked for in the other direction.
    EXPECT_EQ(unsorted.limit(2 * 9 + 1, 1), 75);
}

TEST_F(TruckFile, DeferredLoadReadsAtTheFirstQuestion)
{
    const std::wstring path = write({{1, 5, 30}}, 1);
    TruckRestrictions truck;
    ASSERT_TRUE(truck.load(path, true));
    // The file is replaced between load and the first limit call, so an answer of 20 instead of 30
    // proves that load had not read the entries yet. A missing file is still reported by load
    // itself.
    orbisk::test::writeFile(m_dir / "graph_truck.bin", graph_builder::encodeTruck({{1, 5, 20}}, 1));
    EXPECT_EQ(truck.limit(2, 5), 20);
    EXPECT_FALSE(truck.load((m_dir / "missing.bin").wstring(), true));
}

TEST_F(TruckFile, DamagedFilesLeaveNoEntries)
{
    const std::string good = graph_builder::encodeTruck({{1, 5, 30}, {2, 5, 30}}, 3);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one rule. The huge count needs more than 32 bits for its byte size even at
    // two bytes per entry, so a size check must not wrap. The group cases announce one group of 2
    // against counts of 3 and 1, with entries present to match the larger figure. A cut at 10
    // bytes ends inside the third header word.
    const Case cases[] = {
        {"wrong magic", le({0xABCD1003, 1, 0})},
        {"wrong version", le({TruckRestrictions::kMagic, 4, 0})},
        {"count beyond the file", le({TruckRestrictions::kMagic, 1, 1000}) + le({1, 5, 30})},
        {"huge count", le({TruckRestrictions::kMagic, 2, 0xFFFFFFFF}) + le({1, 1}, 2)},
        {"groups short of the count",
         le({TruckRestrictions::kMagic, 3, 3}) + le({1, 2}, 2) + le({1, 5u << 12, 2, 5u << 12, 3, 5u << 12}, 2)},
        {"groups beyond the count",
         le({TruckRestrictions::kMagic, 3, 1}) + le({1, 2}, 2) + le({1, 5u << 12, 2, 5u << 12}, 2)},
        {"group table cut short", le({TruckRestrictions::kMagic, 3, 0}) + le({40}, 2)},
        {"cut in the header", good.substr(0, 10)},
        {"entries cut short", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases) {
        TruckRestrictions truck;
        EXPECT_FALSE(truck.load(write(c.bytes), false)) << c.what;
        EXPECT_TRUE(truck.entries().empty()) << c.what;
    }
    // The uncut bytes must load, otherwise the two cases cut from them would fail for some other
    // reason.
    TruckRestrictions truck;
    EXPECT_TRUE(truck.load(write(good), false));
    EXPECT_EQ(truck.entries().size(), 2u);
}

} // namespace
