// A vehicle's downloads file (positions received, not yet merged into its days) comes from the
// disk after a crash or damage: whatever its bytes, merging it must end in days of dates a unit
// can have sent and the file gone, never in a crash, a huge allocation or a day centuries away.
// Each run merges into the days the previous runs made, as a vehicle does over its life.

#include "common/date_time.h"
#include "common/unicode.h"
#include "vehicles/vehicle.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& root()
{
    static const std::string path = [] {
        static std::string name = "/tmp/orbisk-fuzz-downloads-XXXXXX";
        if (!::mkdtemp(name.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(name); });
        return name + "/";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = root() + "VEH00007/";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder + "downloads.vhd", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The vehicle takes up the downloads of its last run as it is made.
    vehicles::Vehicle vehicle(nullptr, L"V7", L"/", nullptr, velm::unicode::fromUtf8(root()), {}, 7);
    if (vehicle.hasUnmergedVhlData() || std::filesystem::exists(folder + "downloads.vhd"))
        std::abort();
    const unsigned lastYear = velm::DateTime::currentUtcDateTime().date().year() + 1;
    std::vector<velm::Date> days;
    vehicle.vhlFilesList(days);
    for (const velm::Date& day : days) {
        if (day.year() < 1980 || day.year() > lastYear)
            std::abort();
        vhl::VhlData last;
        vehicle.vhlDataLast(day, last, false);
    }
    vehicle.vhlDataLast(false);
    return 0;
}
