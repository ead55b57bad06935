#include "bss/urb_map.h"

#include <QWidget>

urbMap::urbMap() = default;
urbMap::~urbMap() = default;

urBuffer<MapPosition>* urbMap::buffer(const QWidget* pWidget) const
{
    const auto found = m_buffers.find(pWidget);
    return found == m_buffers.end() ? nullptr : found->second.get();
}

urBuffer<MapPosition>& urbMap::createUndoBuffer(const QWidget* pWidget)
{
    auto& slot = m_buffers[pWidget];
    slot = std::make_unique<urBuffer<MapPosition>>();
    connect(pWidget, &QObject::destroyed, this, qOverload<QObject*>(&urbMap::deleteUndoBuffer));
    return *slot;
}

void urbMap::deleteUndoBuffer(const QWidget* pWidget)
{
    m_buffers.erase(pWidget);
}

void urbMap::deleteUndoBuffer(QObject* pObject)
{
    m_buffers.erase(pObject);
}

void urbMap::emitState(const urBuffer<MapPosition>* buffer)
{
    emit canUndo(buffer && buffer->canUndo());
    emit canRedo(buffer && buffer->canRedo());
}

void urbMap::addUndoPosition(const QWidget* pWidget, const MapPosition* pPosition)
{
    urBuffer<MapPosition>* history = buffer(pWidget);
    if (!history)
        history = &createUndoBuffer(pWidget);
    history->add(*pPosition);
    emitState(history);
}

void urbMap::step(const QWidget* pWidget, bool back)
{
    urBuffer<MapPosition>* history = buffer(pWidget);
    if (history && (back ? history->undo() : history->redo())) {
        const MapPosition& shown = history->current();
        emit adaptView(Point32bit(shown.longitude, shown.latitude), shown.zoom, shown.rotation);
    }
    emitState(history);
}

void urbMap::undoMapPosition(const QWidget* pWidget)
{
    step(pWidget, true);
}
void urbMap::redoMapPosition(const QWidget* pWidget)
{
    step(pWidget, false);
}
void urbMap::emitUndoBufferState(const QWidget* pWidget)
{
    emitState(pWidget ? buffer(pWidget) : nullptr);
}
