/*
 * Converts speeds in the shown unit to pixels and tells the axis walk which tick levels have room.
 * Ticks and curve share one scale, length over maximum.
 */
#include "velm/graphs/speed_axis.h"

#include "common/unit_convertor.h"

#include <QObject>

namespace reporter_velm {

namespace {

// Factor and tick length of the levels: steps of 1, 5, 10 and 50.
constexpr int kFactors[] = {1, 5, 2, 5};
constexpr int kTicks[] = {1, 2, 2, 3};

} // namespace

SpeedAxis::SpeedAxis(int length, int minSpacing, int maximum, const velm::UnitConvertor* units)
    : m_length(length), m_minSpacing(minSpacing), m_maximum(maximum), m_pUnits(units)
{
}

// Multiplies the factors up to the level: level 2 gives 1 * 5 * 2 = 10.
int SpeedAxis::step(int level)
{
    int value = 1;
    for (int l = 0; l <= level && l < 4; ++l)
        value *= kFactors[l];
    return value;
}

// With 300 pixels for a maximum of 200 and 10 wanted, steps of 1 and 5 get 1 and 7 pixels, so
// level 2 with 15 is taken.
int SpeedAxis::firstLevel() const
{
    int level = 0;
    while (stepPixels(level) < m_minSpacing && level < levelCount() - 1)
        ++level;
    return level;
}

QString SpeedAxis::label(int) const
{
    return QStringLiteral("%1").arg(m_cursor);
}

int SpeedAxis::stepPixels(int level) const
{
    return m_maximum > 0 ? static_cast<int>(double(step(level)) * m_length / m_maximum) : 0;
}

int SpeedAxis::tickLength(int level) const
{
    return kTicks[level];
}

int SpeedAxis::position(std::uint16_t speed) const
{
    return m_maximum > 0 ? static_cast<int>(double(speed) * m_length / m_maximum) : 0;
}

QString SpeedAxis::title() const
{
    const bool metric = m_pUnits && m_pUnits->system() == velm::UnitConvertor::Metric;
    return QObject::tr("speed") + QStringLiteral("\n[") + (metric ? QStringLiteral("km/h") : QStringLiteral("mph")) +
           QStringLiteral("]");
}

} // namespace reporter_velm
