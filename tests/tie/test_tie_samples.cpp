/*
 * Writes the shared sample files into a folder and opens them with their readers, comparing the
 * answers with known contents. It covers a code book and the compressed wide strings that need it,
 * integer and string files, two plain tables and an offset file.
 */
#include "tests/tools/tie_samples.h"
#include "tie_files.h"

#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/tth_file_int.h"
#include "tie_driver/tth/tth_file_string.h"
#include "tie_driver/tth/tth_file_wstring_compress.h"
#include "tie_driver/tth/tth_offset.h"
#include "tie_driver/tth/tth_table.h"

#include <gtest/gtest.h>

#include <map>

using namespace tie_engine;

// The samples that seed the fuzz targets are sound files: the readers answer what was written.
TEST(TieSamples, EverySampleReadsBack)
{
    // Paths are kept by sample name and fetched with at(), so a sample that was renamed or dropped
    // stops the test with an exception instead of opening an empty path.
    tie_test::FixtureDir files;
    std::map<std::string, std::wstring> paths;
    for (const auto& sample : orbisk::test::tie::tieSamples())
        paths[sample.name] = files.write(sample.name, sample.bytes);

    // The code book is loaded before the string file that decodes with it, and is declared first
    // so that it also outlives it.
    CompressCanHuff houseNumbers;
    houseNumbers.init(paths.at("house_number.tcb"), true);
    TthFileWstringCompress wide(paths.at("tie_3_m2h.tth"), houseNumbers);
    const std::pair<std::vector<std::uint32_t>, std::wstring> numbers[] = {
        {{100, 0}, L"1"}, {{100, 1}, L"2a"}, {{101, 0}, L"13/2"}, {{101, 1}, L"7"}, {{102, 0}, L"1024b"},
        {{102, 1}, L"9"}};
    for (const auto& [key, number] : numbers)
        EXPECT_EQ(wide.find(key), std::vector<std::wstring>{number});

    TthFileInt integers(paths.at("tie_2_d2m.tth"));
    // The values of a key come back as one flat list: key 7, 1 holds four numbers.
    EXPECT_EQ(integers.find({14, 2}), (std::vector<unsigned>{1002, 2}));
    EXPECT_EQ(integers.find({7, 1}), (std::vector<unsigned>{1001, 1, 2000, 1}));
    TthFileString codes(paths.at("codes.tth"));
    EXPECT_EQ(codes.find({1}), std::vector<std::string>{"BB"});
    EXPECT_EQ(codes.find({5}), std::vector<std::string>{"FFFFFF"});

    TthTable table(paths.at("tie3dm.tth"));
    EXPECT_EQ(table.find(1), (std::vector<std::uint32_t>{10, 11, 12}));
    EXPECT_EQ(table.find(3), (std::vector<std::uint32_t>{300000, 2}));
    EXPECT_EQ(TthTable(paths.at("tie3md.tth")).findOne(3), 0xFFFEu);
    TthOffset offsets;
    // The offsets must be loaded before a pair can be turned into its compact number.
    EXPECT_EQ(offsets.init(paths.at("tie3.ofs")), 0x11u);
    EXPECT_EQ(offsets.pair2Compact({12, 101}), 4u);
}
