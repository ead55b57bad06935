// city_speeds: how fast the quickest car routes drive across the centre of an extract's main
// town, as the routing graph that graph_builder makes of it times them.
//
//   city_speeds EXTRACT [RADIUS_METRES [PAIRS]]
//
// Prints the centre, the number of routes, the median, 90th percentile and highest of their
// average speeds (km/h) and the share of their length on urban edges. Exit code 2 for bad usage,
// 3 when the extract cannot be read.

#include "city_speeds.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: city_speeds EXTRACT [RADIUS_METRES [PAIRS]]\n");
        return 2;
    }
    const double radius = argc > 2 ? std::atof(argv[2]) : 1300;
    const unsigned pairs = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 60;
    if (radius <= 0 || pairs == 0) {
        std::fprintf(stderr, "city_speeds: the radius and the number of pairs must be positive\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::temp_directory_path() / ("city_speeds." + std::to_string(::getpid()));
    try {
        fs::create_directories(folder);
        const graph_builder::RoutingMap map = graph_builder::writeRoutingMap(argv[1], folder.string());
        const TmPoint<int> centre = graph_builder::townCentre(argv[1], map.osm, radius);
        const graph_builder::CitySpeeds speeds = graph_builder::measureCitySpeeds(folder.string(), map, centre, radius, pairs);
        std::printf("%s: centre %.5f,%.5f: %u routes, median %.1f km/h, p90 %.1f, max %.1f, %.0f%% of their length urban\n",
                    argv[1], centre.y / 3600000.0, centre.x / 3600000.0, speeds.routes, speeds.median, speeds.p90,
                    speeds.max, speeds.urbanShare * 100);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "city_speeds: %s\n", ex.what());
        fs::remove_all(folder, error);
        return 3;
    }
    fs::remove_all(folder, error);
    return 0;
}
