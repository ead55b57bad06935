#pragma once

// The information bubble: a small frameless, semi-transparent window beside the mouse cursor that
// shows the name, type and description of one map entity at a time and pages through all those
// found at the place. A tiny second window, the pointer, draws the speech-bubble tip from the
// bubble's corner to the cursor. The bubble closes when the map window or the main window moves,
// when the view changes, on its close button, or when its menu button hands the place to the map
// view's context menu instead.

#include "infobubble/tos_sys.h"
#include "ui_tos_bubble_widget.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

namespace tos {

class TOS_EXPORT TosBubble : public QWidget, public Ui_TosBubbleWidget {
    Q_OBJECT

public:
    // Where a bubble of that size goes on a screen of that size for the cursor: beside the cursor
    // in the first corner that fits (below right, below left, above right, above left) with the
    // tip that points at the cursor, else at the right screen edge without a tip.
    struct Placement {
        QPoint position;
        // ":/images/bubbleplt" ...; empty when no pointer is shown.
        QString tip;
        QPoint pointerPosition;
    };
    static Placement place(const QSize& screen, const QSize& bubble, const QPoint& cursor);

    // Shows the subsystem's entity 0 of count beside the cursor (global coordinates).
    TosBubble(TosSys* sys, QWidget* parent, int count, const QPoint& cursor);
    ~TosBubble() override;

    int index() const { return m_index; }
    QWidget* pointer() const { return m_pPointer; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

protected slots:
    virtual void invokeMenu();
    virtual void fillPrev();
    virtual void fillNext();

private:
    void showEntity();
    void placeAt(const QPoint& cursor);

    QWidget* m_pPointer = nullptr;
    TosSys* m_pSys;
    int m_index = 0;
    int m_count = 0;
};

} // namespace tos
