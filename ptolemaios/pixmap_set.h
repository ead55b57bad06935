#pragma once

// An ordered list of pictures whose pixels all lie in one shared pool, so that a set of many
// small symbols costs one allocation. Each picture owns a region of the pool, a multiple of 64
// pixels; a picture that outgrows its region gets a new one at the end of the pool, and the old
// region stays unused until suspend compacts the pool.
//
// Regions are kept as offsets into the pool; the pixel pointers are refreshed whenever the pool
// moves. References handed out stay valid until the next append, reset, null or suspend.

#include "common/item_set.h"
#include "ptolemaios/pixmap.h"

#include <memory>
#include <vector>

namespace ptolemaios {

class ROVENNA_EXPORT PixmapSet {
public:
    // A picture of the set: its view plus its region of the pool.
    class PixmapDataEx : public PixmapData {
    public:
        int capacity() const { return m_capacity; }

    private:
        friend class PixmapSet;
        int m_offset = 0;
        int m_capacity = 0;
    };

    PixmapSet() = default;
    PixmapSet(const PixmapSet& other);
    PixmapSet& operator=(const PixmapSet& other);
    ~PixmapSet();

    // Adds a picture at the end (all pixels empty, or copied from the source); returns its index.
    int append(const TmSize<int>& size, const TmPoint<int>& hotSpot);
    int append(const PixmapData& source);
    // The picture at the index, or Pixmap::m_default for an index outside the list.
    const PixmapData& operator[](int index) const;
    // The picture to draw into, or null for an index outside the list.
    PixmapData* edit(int index);
    int count() const { return static_cast<int>(m_pictures.size()); }

    // Resizes one picture (and copies the source's pixels); an index at or past the end does nothing.
    void reset(int index, const TmSize<int>& size, const TmPoint<int>& hotSpot);
    void reset(int index, const PixmapData& source);

    void null();
    // Room in the pool for that many more pictures of the size, taken at once.
    void reserve(int pictures, const TmSize<int>& size);
    // Packs the pool: every picture in a fresh region of its own size.
    void suspend();

    int poolSize() const { return m_pool.count(); }

private:
    class Pool : public ItemSet<velm::Colour, 1024> {
    public:
        // Appends n empty pixels; returns the offset of the first.
        int grow(int n);
        using ItemSet<velm::Colour, 1024>::ensure;
    };

    void rebase();

    std::vector<std::unique_ptr<PixmapDataEx>> m_pictures;
    Pool m_pool;
};

} // namespace ptolemaios
