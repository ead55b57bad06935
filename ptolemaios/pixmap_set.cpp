#include "ptolemaios/pixmap_set.h"

#include <algorithm>
#include <cstdint>

namespace ptolemaios {

namespace {

constexpr std::int64_t kGranule = 64;

} // namespace

int PixmapSet::Pool::grow(int n)
{
    const int first = count();
    if (n <= 0)
        return first;
    ensure(first + n);
    std::fill_n(data() + first, n, velm::Colour());
    setCount(first + n);
    return first;
}

PixmapSet::PixmapSet(const PixmapSet& other)
{
    *this = other;
}

PixmapSet& PixmapSet::operator=(const PixmapSet& other)
{
    if (this == &other)
        return *this;
    null();
    for (const auto& picture : other.m_pictures)
        append(*picture);
    return *this;
}

PixmapSet::~PixmapSet() = default;

int PixmapSet::append(const TmSize<int>& size, const TmPoint<int>& hotSpot)
{
    m_pictures.push_back(std::make_unique<PixmapDataEx>());
    const int index = count() - 1;
    reset(index, size, hotSpot);
    return index;
}

int PixmapSet::append(const PixmapData& source)
{
    const int index = append(source.size(), source.hotSpot());
    reset(index, source);
    return index;
}

const PixmapData& PixmapSet::operator[](int index) const
{
    if (index < 0 || index >= count())
        return Pixmap::m_default;
    return *m_pictures[static_cast<std::size_t>(index)];
}

PixmapData* PixmapSet::edit(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_pictures[static_cast<std::size_t>(index)].get();
}

void PixmapSet::reset(int index, const TmSize<int>& size, const TmPoint<int>& hotSpot)
{
    if (index < 0 || index >= count())
        return;
    PixmapDataEx& picture = *m_pictures[static_cast<std::size_t>(index)];
    const std::int64_t needed = size.cx > 0 && size.cy > 0 ? static_cast<std::int64_t>(size.cx) * size.cy : 0;
    if (needed > picture.m_capacity) {
        const std::int64_t region = (needed + kGranule - 1) / kGranule * kGranule;
        picture.m_capacity = static_cast<int>(std::min<std::int64_t>(region, INT32_MAX));
        picture.m_offset = m_pool.grow(picture.m_capacity);
    }
    picture.setView(size.cx, size.cy, nullptr);
    picture.setHotSpot(hotSpot);
    rebase();
}

void PixmapSet::reset(int index, const PixmapData& source)
{
    reset(index, source.size(), source.hotSpot());
    PixmapData* picture = edit(index);
    if (picture && !picture->isNull() && !source.isNull())
        std::copy_n(source.pixels(), static_cast<std::int64_t>(source.width()) * source.height(), picture->pixels());
}

void PixmapSet::rebase()
{
    for (auto& picture : m_pictures) {
        const bool hasPixels = picture->m_width > 0 && picture->m_height > 0 && picture->m_capacity > 0;
        picture->m_pixels = hasPixels ? m_pool.data() + picture->m_offset : nullptr;
    }
}

void PixmapSet::null()
{
    m_pictures.clear();
    m_pool.clear(true);
}

void PixmapSet::reserve(int pictures, const TmSize<int>& size)
{
    if (pictures <= 0 || size.cx <= 0 || size.cy <= 0)
        return;
    const std::int64_t region = (static_cast<std::int64_t>(size.cx) * size.cy + kGranule - 1) / kGranule * kGranule;
    const std::int64_t wanted = m_pool.count() + region * pictures;
    if (m_pool.ensure(static_cast<int>(std::min<std::int64_t>(wanted, INT32_MAX))) != 0)
        rebase();
}

void PixmapSet::suspend()
{
    const PixmapSet packed(*this);
    *this = packed;
}

} // namespace ptolemaios
