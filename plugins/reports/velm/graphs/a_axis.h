#pragma once

// An axis of a report graph: a length in pixels, a minimum spacing of ticks, levels of steps (level
// 0 the finest; the step of level n is the product of the factors of levels 0 to n) and a cursor
// that walks along it. The graph walks the cursor in steps of the first level whose ticks lie the
// minimum spacing apart, and ticks and labels each position by the highest level it lies on.

#include <QString>

namespace reporter_velm {

class AAxis {
public:
    virtual ~AAxis() = default;
    // The finest level whose steps lie at least the minimum spacing apart.
    virtual int firstLevel() const = 0;
    virtual int levelCount() const = 0;
    virtual void reset() = 0;
    // The cursor lies beyond the end of the axis.
    virtual bool atEnd() const = 0;
    virtual bool isOnLevel(int level) const = 0;
    virtual QString label(int level) const = 0;
    virtual void advance(int level) = 0;
    virtual int stepPixels(int level) const = 0;
    virtual int cursorPosition() const = 0;
    virtual int tickLength(int level) const = 0;
    virtual QString title() const = 0;
};

} // namespace reporter_velm
