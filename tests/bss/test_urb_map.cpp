/*
 * Drives the undo store for map positions and compares the signals it sends, in the order they
 * arrive. The fixture turns canUndo, canRedo and adaptView into texts in one list; heard() hands
 * the list over and empties it, so an expectation covers just the calls since the previous one.
 * The last test looks at the buffer by itself, without windows or signals.
 */
#include "bss/urb_map.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Hears every signal of the undo store, in order.
class UndoSignals : public testing::Test {
protected:
    UndoSignals()
    {
        QObject::connect(&m_undo, &urbMap::canUndo, [this](bool on) { m_heard << QString("undo %1").arg(on); });
        QObject::connect(&m_undo, &urbMap::canRedo, [this](bool on) { m_heard << QString("redo %1").arg(on); });
        QObject::connect(&m_undo, &urbMap::adaptView, [this](Point32bit centre, int zoom, int rotation) {
            m_heard << QString("view %1,%2 %3 %4").arg(centre.x).arg(centre.y).arg(zoom).arg(rotation);
        });
    }
    QStringList heard() { return std::exchange(m_heard, {}); }
    void add(const QWidget* window, int n)
    {
        // For n = 2 this is latitude 2, longitude 20, zoom 200 and rotation 2, heard later as
        // "view 20,2 200 2". The position is a local passed by address, so the store must copy its
        // values before add returns.
        const MapPosition position{n, 10 * n, 100 * n, n % 360};
        m_undo.addUndoPosition(window, &position);
    }

    urbMap m_undo;
    QWidget m_window;
    QStringList m_heard;
};

} // namespace

TEST_F(UndoSignals, RecordUndoAndRedo)
{
    add(&m_window, 1);
    EXPECT_EQ(heard(), QStringList({"undo 0", "redo 0"}));
    add(&m_window, 2);
    EXPECT_EQ(heard(), QStringList({"undo 1", "redo 0"}));
    add(&m_window, 2); // the current position again: nothing recorded, the state told all the same
    EXPECT_EQ(heard(), QStringList({"undo 1", "redo 0"}));

    m_undo.undoMapPosition(&m_window); // x is the longitude, y the latitude
    EXPECT_EQ(heard(), QStringList({"view 10,1 100 1", "undo 0", "redo 1"}));
    m_undo.undoMapPosition(&m_window); // at the first position: no view
    EXPECT_EQ(heard(), QStringList({"undo 0", "redo 1"}));
    m_undo.redoMapPosition(&m_window);
    EXPECT_EQ(heard(), QStringList({"view 20,2 200 2", "undo 1", "redo 0"}));
    m_undo.redoMapPosition(&m_window);
    EXPECT_EQ(heard(), QStringList({"undo 1", "redo 0"}));
}

TEST_F(UndoSignals, ANewPositionDropsTheRedoHistory)
{
    for (int n = 1; n <= 4; ++n)
        add(&m_window, n);
    m_undo.undoMapPosition(&m_window);
    m_undo.undoMapPosition(&m_window);
    heard();
    // Two steps back from 4 leave position 2 current. Adding 5 cuts off 3 and 4, so the history is
    // 1, 2, 5 and the next undo lands on 2, with 1 behind it and 5 ahead.
    add(&m_window, 5);
    EXPECT_EQ(heard(), QStringList({"undo 1", "redo 0"}));
    m_undo.undoMapPosition(&m_window);
    EXPECT_EQ(heard(), QStringList({"view 20,2 200 2", "undo 1", "redo 1"}));
}

TEST_F(UndoSignals, EachWindowHasItsOwnHistoryUntilItGoes)
{
    auto other = std::make_unique<QWidget>();
    add(&m_window, 1);
    add(other.get(), 7);
    add(other.get(), 8);
    heard();
    m_undo.emitUndoBufferState(&m_window);
    m_undo.emitUndoBufferState(other.get());
    EXPECT_EQ(heard(), QStringList({"undo 0", "redo 0", "undo 1", "redo 0"}));

    // This window had two positions, so a history that survived it would answer "undo 1". After
    // the reset the address serves only as a key and must not be dereferenced.
    const QWidget* gone = other.get();
    other.reset();
    m_undo.emitUndoBufferState(gone);
    m_undo.undoMapPosition(gone);
    m_undo.emitUndoBufferState(nullptr);
    EXPECT_EQ(heard(), QStringList({"undo 0", "redo 0", "undo 0", "redo 0", "undo 0", "redo 0"}));
}

TEST_F(UndoSignals, AWindowWithoutHistoryGetsFalseAndNoHistory)
{
    QWidget fresh;
    m_undo.undoMapPosition(&fresh);
    m_undo.redoMapPosition(&fresh);
    EXPECT_EQ(heard(), QStringList({"undo 0", "redo 0", "undo 0", "redo 0"}));
    add(&fresh, 3); // still the first position of its history
    EXPECT_EQ(heard(), QStringList({"undo 0", "redo 0"}));
}

TEST(UndoBuffer, GrowsTenAtATimeAndNeverDrops)
{
    urBuffer<MapPosition> buffer;
    EXPECT_EQ(buffer.currentIndex(), -1);
    EXPECT_EQ(buffer.capacity(), 0);
    for (int n = 0; n < 10; ++n)
        buffer.add(MapPosition{n, 0, 0, 0});
    EXPECT_EQ(buffer.capacity(), 10);
    // The eleventh item does not fit into ten places, so the capacity grows by another ten, and
    // the first item is still there.
    buffer.add(MapPosition{10, 0, 0, 0});
    EXPECT_EQ(buffer.capacity(), 20);
    EXPECT_EQ(buffer.size(), 11);
    EXPECT_EQ(buffer.item(0).latitude, 0);
    EXPECT_EQ(buffer.current().latitude, 10);

    // Equal means all four values equal.
    buffer.add(MapPosition{10, 0, 0, 1});
    EXPECT_EQ(buffer.size(), 12);
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.currentIndex(), -1);
}
