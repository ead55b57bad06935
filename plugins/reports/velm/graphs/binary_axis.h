#pragma once

// The value axis of the idling graph: an input's two states, off at the bottom and on at the top.

#include "velm/graphs/a_axis.h"

namespace reporter_velm {

class BinaryAxis : public AAxis {
public:
    // Its two ticks lie the whole length apart, whatever the spacing asked for.
    BinaryAxis(int length, int) : m_length(length) {}

    int firstLevel() const override { return 0; }
    int levelCount() const override { return 1; }
    void reset() override { m_cursor = 0; }
    bool atEnd() const override { return m_cursor > 1; }
    bool isOnLevel(int level) const override { return level == 0; }
    QString label(int level) const override;
    void advance(int) override { ++m_cursor; }
    int stepPixels(int) const override { return m_length; }
    int cursorPosition() const override { return m_cursor == 0 ? 0 : m_length; }
    int tickLength(int) const override { return 1; }
    QString title() const override;

private:
    int m_length;
    // 0 off, 1 on, 2 past the end.
    int m_cursor = 0;
};

} // namespace reporter_velm
