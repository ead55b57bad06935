#pragma once

// Holds the drawing of the map views for a scope (setBlockState 33), releasing it (32) however the
// scope ends, so that several map changes are drawn once. The sender is any tracker object with a
// setBlockState signal.

namespace tracker {

template <class Sender> class MapBlock {
public:
    explicit MapBlock(Sender& sender) : m_sender(sender) { emit m_sender.setBlockState(33); }
    ~MapBlock() { emit m_sender.setBlockState(32); }
    MapBlock(const MapBlock&) = delete;
    MapBlock& operator=(const MapBlock&) = delete;

private:
    Sender& m_sender;
};

} // namespace tracker
