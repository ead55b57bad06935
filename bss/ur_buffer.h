#pragma once

// Undo and redo history of one kind of item. The items up to the current one are the undo
// history, those after it the redo history; recording an item drops the redo history. Recording
// an item equal to the current one changes nothing. Room grows ten items at a time and nothing
// is ever dropped for lack of room.
//
// Invariant: -1 <= currentIndex < size <= capacity.

#include <vector>

template <typename T> class urBuffer {
public:
    urBuffer() = default;
    urBuffer(const urBuffer&) = delete;
    urBuffer& operator=(const urBuffer&) = delete;
    // A derived buffer whose items need releasing clears in its own destructor: here the base's
    // releaseItem is the one called.
    virtual ~urBuffer() { clear(); }

    void add(const T& item)
    {
        if (m_size > 0 && isEqual(m_items[m_current], item)) {
            T dropped = item;
            releaseItem(dropped);
            return;
        }
        if (m_current + 1 >= capacity())
            m_items.resize(m_items.size() + kGrowth);
        for (int i = m_current + 1; i < m_size; ++i)
            releaseItem(m_items[i]);
        m_items[++m_current] = item;
        m_size = m_current + 1;
    }

    void clear()
    {
        for (int i = 0; i < m_size; ++i)
            releaseItem(m_items[i]);
        m_items = std::vector<T>();
        m_size = 0;
        m_current = -1;
    }

    bool canUndo() const { return m_current > 0; }
    bool canRedo() const { return m_current < m_size - 1; }
    // Steps to the previous (next) item; false, and no step, at the end of the history.
    bool undo() { return canUndo() && (--m_current, true); }
    bool redo() { return canRedo() && (++m_current, true); }

    int size() const { return m_size; }
    int capacity() const { return static_cast<int>(m_items.size()); }
    int currentIndex() const { return m_current; }
    // The item shown now; only while the buffer holds items.
    const T& current() const { return m_items[m_current]; }
    const T& item(int index) const { return m_items[index]; }

protected:
    // Called with every item that leaves the buffer.
    virtual void releaseItem(T&) {}
    virtual bool isEqual(const T& current, const T& other) const { return current == other; }

private:
    static constexpr int kGrowth = 10;

    std::vector<T> m_items;
    int m_size = 0;
    int m_current = -1;
};
