#pragma once

// Windows and dialogs open within the screen: every top-level window of the program is kept
// inside the available area of its screen when it is shown (moved, and shrunk where it is larger
// and its content allows), whatever the screen's size and scale factor.

#include <QObject>
#include <QRect>

namespace tavila {

// The rectangle moved, and where needed shrunk, so that it lies within the area.
QRect fitInto(const QRect& wanted, const QRect& area);

class ScreenFit : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Fits the window into the available area of the screen it is on now.
    static void fit(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tavila
