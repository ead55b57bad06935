#pragma once

// Undo and redo of map positions, one history per map window. The main program records the
// active window's position after each view change it did not cause itself, steps through the
// history on its undo and redo commands, and asks for the state when a window becomes active.
// Answers come as signals: whether undo and redo are possible, and the position to show.
// A window's history lives from its first recorded position until the window is destroyed.

#include "common/rovenna_export.h"
#include "bss/ur_buffer.h"
#include "common/tm_point.h"

#include <QObject>

#include <map>
#include <memory>

class QWidget;

struct MapPosition {
    int latitude = 0;
    int longitude = 0;
    int zoom = 0;
    int rotation = 0; // whole degrees

    bool operator==(const MapPosition& other) const = default;
};

class ROVENNA_EXPORT urbMap : public QObject {
    Q_OBJECT

public:
    urbMap();
    ~urbMap() override;

    // Records a copy of the position for the window, then emits the undo and redo state.
    void addUndoPosition(const QWidget* pWidget, const MapPosition* pPosition);
    // Step back (forward) and emit adaptView with the position, when there is one; the state
    // follows in any case. A window without a history gets false and false.
    void undoMapPosition(const QWidget* pWidget);
    void redoMapPosition(const QWidget* pWidget);
    void emitUndoBufferState(const QWidget* pWidget);

signals:
    void canUndo(bool);
    void canRedo(bool);
    void adaptView(Point32bit center, int zoom, int rotation);

protected:
    urBuffer<MapPosition>& createUndoBuffer(const QWidget* pWidget);
    void deleteUndoBuffer(const QWidget* pWidget);

protected slots:
    void deleteUndoBuffer(QObject* pObject);

private:
    // Keyed by the window as a QObject: a window being destroyed is no longer a QWidget.
    using Buffers = std::map<const QObject*, std::unique_ptr<urBuffer<MapPosition>>>;

    urBuffer<MapPosition>* buffer(const QWidget* pWidget) const;
    void emitState(const urBuffer<MapPosition>* buffer);
    void step(const QWidget* pWidget, bool back);

    Buffers m_buffers;
};
