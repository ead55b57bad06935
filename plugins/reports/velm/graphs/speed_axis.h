#pragma once

// The speed axis of the speed graph, from 0 to its maximum in the shown unit (km/h or mph), with
// steps of 1, 5, 10 and 50.

#include "velm/graphs/a_axis.h"

#include <cstdint>

namespace velm {
class UnitConvertor;
}

namespace reporter_velm {

class SpeedAxis : public AAxis {
public:
    SpeedAxis(int length, int minSpacing, int maximum, const velm::UnitConvertor* units);

    int firstLevel() const override;
    int levelCount() const override { return 4; }
    void reset() override { m_cursor = 0; }
    bool atEnd() const override { return m_maximum < m_cursor; }
    bool isOnLevel(int level) const override { return m_cursor % step(level) == 0; }
    QString label(int level) const override;
    void advance(int level) override { m_cursor += step(level); }
    int stepPixels(int level) const override;
    int cursorPosition() const override { return position(static_cast<std::uint16_t>(m_cursor)); }
    int tickLength(int level) const override;
    QString title() const override;

    // Pixels from the origin to the speed in the shown unit.
    int position(std::uint16_t speed) const;
    static int step(int level);

private:
    int m_length;
    int m_minSpacing;
    int m_maximum;
    int m_cursor = 0;
    const velm::UnitConvertor* m_pUnits;
};

} // namespace reporter_velm
