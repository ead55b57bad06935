// Writes small daily history files into a folder: the seed corpus of the history fuzzer.
//   make_vhl_seeds <folder>
// Seeds: a day written by the system (version 2.0) with a few records, an empty day, and days of
// versions 1.0 and 1.1 with their built-in record layouts.

#include "common/unicode.h"
#include "tests/vhl/vhl_fixtures.h"
#include "vhl/vhl_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A day of the system's own format, made by the writer itself.
void writeSystemDay(const fs::path& target, unsigned records)
{
    const fs::path folder = target.parent_path() / "day";
    const velm::Date day(2024, 5, 1);
    {
        vhl::VhlFile file;
        file.open(velm::unicode::fromUtf8(folder.string() + "/"), day, false, true, false);
        std::vector<vhl::VhlData> data;
        for (unsigned k = 0; k < records; ++k) {
            data.push_back(vhl_fixtures::record(day, velm::Time(8, k / 60, k % 60), 48000000 + static_cast<int>(k)));
            data.back().setStatusField(vhl::VhlData::StatusInput1, k % 2);
        }
        if (records > 0)
            file.merge(data.data(), records);
    }
    fs::rename(folder / "20240501.vhl", target);
    fs::remove(folder);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    writeSystemDay(out / "day_2_0.vhl", 5);
    writeSystemDay(out / "empty_2_0.vhl", 0);
    const velm::Date day(2004, 2, 29);
    const std::string record_1 =
        vhl_fixtures::oldRecord(180000000, 48000000, 300, 40, 270, day, velm::Time(9, 0, 0), 0xFF, 0xB5);
    const std::string record_2 = vhl_fixtures::oldRecord(0, 0, 0, 0, 0, day, velm::Time(9, 0, 1), 0x00, 0x4E);
    writeBytes(out / "day_1_0.vhl", std::string(vhl::VhlFile::m_vhlFileHeader_1_0) + record_1 + record_2);
    writeBytes(out / "day_1_1.vhl", std::string(vhl::VhlFile::m_vhlFileHeader_1_1) + record_1 + record_2);
    return 0;
}
