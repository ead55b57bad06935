#include "crust/view_tester.h"

#include <cmath>
#include <cstdio>

namespace crust {

namespace {

// ddmm.mmmm (or dddmm.mmmm) to degrees.
double degrees(double value)
{
    const double whole = std::floor(value * 0.01);
    return whole + (value - whole * 100) / 60;
}

} // namespace

ViewTester::~ViewTester() = default;

bool ViewTester::readPosition(const std::string& line, Position& position)
{
    double latitude = 0;
    double longitude = 0;
    char north = 0;
    char east = 0;
    if (std::sscanf(line.c_str(), "%lf,%c,%lf,%c,%lf,%lf,%lf", &latitude, &north, &longitude, &east, &position.azimuth,
                    &position.zoom, &position.tilt) != 7)
        return false;
    position.latitude = degrees(latitude);
    if (north != 'N' && north != 'n')
        position.latitude = -position.latitude;
    position.longitude = degrees(longitude);
    if (east != 'E' && east != 'e')
        position.longitude = -position.longitude;
    return true;
}

std::string ViewTester::positionText(const Position& position)
{
    char text[256];
    std::snprintf(text, sizeof text, "latitude: %.5lf, longitude: %.5lf, zoom %.2lf, azimuth %.2lf, tilt %2lf",
                  position.latitude, position.longitude, position.zoom, position.azimuth, position.tilt);
    return text;
}

} // namespace crust
