/*
 * Turns what the map window displays into values a journey can compare. The title text is matched
 * against one pattern and becomes a position in signed degrees with a scale. Pictures are judged
 * by counting pixels, and the move tool by its button's checked state. The settled position comes
 * from reading the title repeatedly, so it depends on the window still being there to read.
 */
#include "tests/journeys/map_view.h"

#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace orbisk::journeys {

namespace {

// South and west come out negative: 43°44'35.2"N gives 43 + 44/60 + 35.2/3600, about 43.7431, and
// the same figures with S give -43.7431.
double degrees(const QString& d, const QString& m, const QString& s, const QString& hemisphere)
{
    const double value = d.toDouble() + m.toDouble() / 60 + s.toDouble() / 3600;
    return hemisphere == QLatin1String("S") || hemisphere == QLatin1String("W") ? -value : value;
}

} // namespace

MapPosition mapPosition(const QString& title)
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\d+)°(\\d+)'([\\d.]+)\"([NS]), (\\d+)°(\\d+)'([\\d.]+)\"([EW]), 1:(\\d+)"));
    MapPosition position;
    position.text = title;
    const QRegularExpressionMatch m = pattern.match(title);
    // A title without a position keeps valid false, which makes near() answer false whatever it is
    // asked.
    if (!m.hasMatch())
        return position;
    position.latitude = degrees(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
    position.longitude = degrees(m.captured(5), m.captured(6), m.captured(7), m.captured(8));
    position.scale = m.captured(9).toDouble();
    position.valid = true;
    return position;
}

MapPosition mapPosition(const Journey& journey)
{
    return mapPosition(journey.mainWindow().title);
}

MapPosition settledPosition(const Journey& journey)
{
    MapPosition last = mapPosition(journey);
    // Three equal readings in a row, 250 ms apart, count as settled; one different title starts
    // the count again. After 50 rounds, about 12.5 s of pauses, the latest reading is returned
    // even if it still changes.
    for (int same = 0, round = 0; same < 3 && round < 50; ++round) {
        QThread::msleep(250);
        MapPosition now = mapPosition(journey);
        same = now.text == last.text ? same + 1 : 0;
        last = std::move(now);
    }
    return last;
}

int highlighted(const QImage& picture, QPoint at, int radius)
{
    // "#E65100" drawn as it is on lines and tinted over the icons.
    return pixelsNear(picture, at, radius, qRgb(0xE6, 0x51, 0x00), 40) +
           pixelsNear(picture, at, radius, qRgb(0xAA, 0x41, 0x1A), 30);
}

double changedShare(const QImage& a, const QImage& b)
{
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    // Pictures that cannot be compared count as wholly changed; the null test also keeps the
    // division below from meeting zero pixels.
    if (first.size() != second.size() || first.isNull())
        return 1;
    qint64 changed = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        // The three channel differences are added, and the sum must exceed 60: 20 in each channel
        // is unchanged, 21, 20 and 20 is changed.
        for (int x = 0; x < first.width(); ++x)
            changed += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                           std::abs(qBlue(p[x]) - qBlue(q[x])) > 60;
    }
    return double(changed) / (double(first.width()) * first.height());
}

bool moveToolChosen(const Screen& screen)
{
    const Widget button = screen.waitFor(ofClass(QStringLiteral("QToolButton")) && showing(QStringLiteral("Move with the mouse")),
                                         QStringLiteral("the move tool's button"));
    check(button.checked.has_value(), QStringLiteral("the move tool's button cannot be chosen"));
    return *button.checked;
}

} // namespace orbisk::journeys
