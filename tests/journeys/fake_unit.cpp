// A vehicle's unit behind a GPRS server, as a process of its own on the loopback interface: it
// answers the program's set-up, and once the program asks to track it, it reports a position every
// interval, of today, driving north-east across the sample atlas. It prints
// "port <n>" when it listens and "sent <i> <latitude> <longitude>" for each position it has
// written, and ends when its standard input closes or after the limit of positions.
//
//   journey_fake_unit [interval ms] [positions]

#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/vtu_frame.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace {

using namespace thd_velm;

std::string frameBytes(std::uint8_t command, const std::string& payload, std::uint32_t requestId)
{
    std::vector<std::uint8_t> out;
    buildFrame(out, command, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), requestId, false);
    return std::string(out.begin(), out.end());
}

std::string reply(const PeerFrame& f, const std::string& payload)
{
    return frameBytes(static_cast<std::uint8_t>(f.command | 0x80), payload, f.requestId);
}

void putBigEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// The position of the i-th report: about forty metres apart, from the harbour north-east.
void place(int i, double& latitude, double& longitude)
{
    latitude = 43.7330 + 0.00030 * i;
    longitude = 7.4180 + 0.00040 * i;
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
    std::atomic<std::uint32_t> trackRequest{0};
    std::atomic<bool> tracking{false};
    FakeGprsServer server([&](const PeerFrame& f) -> std::string {
        switch (f.command) {
        case commandVersion: return reply(f, "ver_0.3.0");
        case commandNews: return reply(f, std::string(4, '\0'));
        case commandUnitVersion: return reply(f, "ver_9.5.0");
        case commandLivePosition: {
            trackRequest = f.requestId;
            tracking = true;
            return std::string();
        }
        case commandStopPositions:
            tracking = false;
            return reply(f, "J");
        case commandLogin:
        case commandAnnounceVersion:
        case commandRegisterUnit:
        case commandKeepAlive: return reply(f, "J");
        default: return std::string();
        }
    });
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
    for (int sent = 0; sent < limit && !inputClosed;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        if (!tracking)
            continue;
        if (first == 0)
            first = std::time(nullptr) - 60;
        double latitude = 0;
        double longitude = 0;
        place(sent, latitude, longitude);
        server.send(frameBytes(0x80 | commandLivePosition, record(latitude, longitude, first + sent), trackRequest));
        std::printf("sent %d %.6f %.6f\n", sent, latitude, longitude);
        std::fflush(stdout);
        ++sent;
    }
    std::_Exit(0);
}
