// Vehicles' units behind a GPRS server, as a process of its own on the loopback interface: it
// answers the program's set-up, and every unit the program asks to track reports a position every
// interval, of today, driving north-east across the sample atlas (each unit a little east of the
// one before). It prints "port <n>" when it listens and "sent <i> <latitude> <longitude> <units>"
// for each round of positions it has written (the first unit's position), "remote <n>" when the
// program has sent the n-th remote command through it, and ends when its
// standard input closes or after the limit of rounds. Given a port, it listens on that one (a
// server that comes back where it was).
//
//   journey_fake_unit [interval ms] [positions] [port]

#include "tests/tools/fake_fleet_server.h"
#include "thd_velm/vtu_frame.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>

namespace {

void putBigEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// The position of the i-th report of the n-th unit: about forty metres apart, from the harbour
// north-east, each unit some twenty metres east of the one before.
void place(int i, int n, double& latitude, double& longitude)
{
    latitude = 43.7330 + 0.00030 * i;
    longitude = 7.4180 + 0.00040 * i + 0.00025 * n;
}

// A record of 19 bytes: date and second of the day in UTC, latitude and longitude in milliseconds
// of arc, speed, everything valid, input 2 on (the unit's business-journey switch, which the
// comma-separated report follows), altitude.
std::string record(double latitude, double longitude, std::time_t when)
{
    std::tm utc{};
    gmtime_r(&when, &utc);
    std::string r;
    r.push_back(static_cast<char>(utc.tm_year - 100));
    r.push_back(static_cast<char>(utc.tm_mon + 1));
    r.push_back(static_cast<char>(utc.tm_mday));
    putBigEndian(r, static_cast<std::uint32_t>(utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec), 3);
    putBigEndian(r, static_cast<std::uint32_t>(std::lround(latitude * 3600000.0)), 4);
    putBigEndian(r, static_cast<std::uint32_t>(std::lround(longitude * 3600000.0)), 4);
    r.push_back(static_cast<char>(36));
    r.push_back(static_cast<char>(0x3F));
    r.push_back(0x02);
    putBigEndian(r, 40, 2);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int interval = argc > 1 ? std::atoi(argv[1]) : 700;
    const int limit = argc > 2 ? std::atoi(argv[2]) : 400;
    FakeFleetServer server(static_cast<std::uint16_t>(argc > 3 ? std::atoi(argv[3]) : 0));
    if (!server.listening()) {
        std::fprintf(stderr, "cannot listen on port %u\n", unsigned(server.port()));
        return 1;
    }
    std::printf("port %u\n", unsigned(server.port()));
    std::fflush(stdout);
    std::atomic<bool> inputClosed{false};
    std::thread input([&] {
        for (int c; (c = std::getchar()) != EOF;) {
        }
        inputClosed = true;
    });
    input.detach();
    // Each report a second after the one before, the first a minute back: times never repeat and
    // stay behind the clock for the reports of a journey.
    std::time_t first = 0;
    std::size_t remote = 0;
    for (int sent = 0; sent < limit && !inputClosed;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        if (const std::size_t commands = server.framesOf(thd_velm::commandRemoteCommand); commands != remote) {
            remote = commands;
            std::printf("remote %zu\n", remote);
            std::fflush(stdout);
        }
        const std::map<int, std::uint32_t> tracked = server.tracked();
        if (tracked.empty())
            continue;
        if (first == 0)
            first = std::time(nullptr) - 60;
        std::map<int, int> rank;
        for (const auto& [unit, request] : tracked)
            rank.emplace(unit, int(rank.size()));
        const std::size_t units = server.sendPositions([&](int unit) {
            double latitude = 0;
            double longitude = 0;
            place(sent, rank.count(unit) ? rank[unit] : 0, latitude, longitude);
            return record(latitude, longitude, first + sent);
        });
        double latitude = 0;
        double longitude = 0;
        place(sent, 0, latitude, longitude);
        std::printf("sent %d %.6f %.6f %zu\n", sent, latitude, longitude, units);
        std::fflush(stdout);
        ++sent;
    }
    std::_Exit(0);
}
