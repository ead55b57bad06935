// make_vhl_history: writes vehicle histories (".vhl" day files in "VEH%05d" folders) for trying
// the reports by hand or for benchmarks, through the tracking core.
//
//   make_vhl_history monaco EXTRACT OUT_ROOT          the test fleet over the extract's streets
//   make_vhl_history traces TRACE_CSV OUT_ROOT [DAYS]  one vehicle driving the trace's tracks,
//                                                     DAYS days from 1 January 2025 (default 365)

#include "tests/tools/report_fleet.h"

#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

int usage()
{
    std::cerr << "usage: make_vhl_history monaco EXTRACT OUT_ROOT\n"
                 "       make_vhl_history traces TRACE_CSV OUT_ROOT [DAYS]\n";
    return 2;
}

bool writeVehicle(const std::filesystem::path& root, const vhl_history::FleetVehicle& member)
{
    vhl_history::HistoryVehicle vehicle(member.id, member.name, root, member.driver, member.registration);
    if (vehicle.write(member.records))
        return true;
    std::cerr << "make_vhl_history: the history of vehicle " << member.id << " could not be written\n";
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    const std::filesystem::path source = argv[2];
    const std::filesystem::path root = argv[3];
    try {
        std::filesystem::create_directories(root);
        if (mode == "monaco" && argc == 4) {
            const vhl_history::RoadNetwork roads(source);
            for (const vhl_history::FleetVehicle& member : vhl_history::monacoFleet(roads))
                if (!writeVehicle(root, member))
                    return 1;
            return 0;
        }
        if (mode == "traces" && argc <= 5) {
            const unsigned days = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 365;
            const auto records =
                vhl_history::generatedDays(vhl_history::readTraceTracks(source), velm::Date(2025, 1, 1), days);
            return writeVehicle(root, {1, L"Trace 1", L"", L"", records}) ? 0 : 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "make_vhl_history: " << error.what() << '\n';
        return 1;
    }
    return usage();
}
