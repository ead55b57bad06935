#pragma once

// What the map shows, read as a person reads it: the position and scale that the main window's
// title names, and colours counted on a picture of the map.

#include "tests/journeys/journey.h"
#include "tests/main/pictures.h"

#include <QImage>
#include <QRgb>

namespace orbisk::journeys {

using test::colours;
using test::kSea;
using test::pixelsNear;
using test::share;

// The centre and scale of the active map window, from the title "Orbisk - [43°44'35.2"N,
// 7°25'52.7"E, 1:6820]".
struct MapPosition {
    QString text;
    double latitude = 0;
    double longitude = 0;
    double scale = 0;  // the denominator
    bool valid = false;
    bool near(double lat, double lon, double degrees) const
    {
        return valid && std::abs(latitude - lat) <= degrees && std::abs(longitude - lon) <= degrees;
    }
};
MapPosition mapPosition(const QString& title);
MapPosition mapPosition(const Journey& journey);
// The position once it has stopped changing (a zoom or a move the map still carries out).
MapPosition settledPosition(const Journey& journey);

// How many pixels within the radius of the point show a search result's highlight (the first
// colour of the search results' highlights, as drawn over icons and lines).
int highlighted(const QImage& picture, QPoint at, int radius);
// The share of pixels that differ between two pictures of one size.
double changedShare(const QImage& a, const QImage& b);

// Whether the map's tool bar shows the move tool chosen.
bool moveToolChosen(const Screen& screen);

} // namespace orbisk::journeys
