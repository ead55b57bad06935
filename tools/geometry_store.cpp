#include "tools/geometry_store.h"

#include "tools/sheet_builder.h"

#include <stdexcept>
#include <string>

namespace sheetgen {

namespace {

// A place in a store: where the points start (in units of eight bytes, the size of a point and of
// a node id), how many there are, and whether node ids follow them.
constexpr int kCountBits = 20;
constexpr std::uint64_t kMaxStored = (std::uint64_t(1) << kCountBits) - 1;
// The first unit of eight bytes of a place.
std::size_t firstUnit(std::uint64_t place) { return static_cast<std::size_t>(place >> (kCountBits + 1)); }
// Bytes of a store gathered before they are written.
constexpr std::size_t kStoreBlock = std::size_t(1) << 20;

} // namespace

GeometryStore::GeometryStore() : m_file("the points of the roads") {}

void GeometryStore::keep(Feature& feature, std::span<const TmPoint<int>> points, std::span<const std::int64_t> nodes)
{
    static_assert(sizeof(TmPoint<int>) == 8 && sizeof(std::int64_t) == 8);
    if (points.size() > kMaxStored || (!nodes.empty() && nodes.size() != points.size()))
        throw std::runtime_error("a line of " + std::to_string(points.size()) + " points and " +
                                 std::to_string(nodes.size()) + " node ids cannot be kept");
    const std::size_t at = (m_file.size() + m_pending.size()) / 8;
    const auto bytes = [](const auto span) {
        return std::span<const char>(reinterpret_cast<const char*>(span.data()), span.size_bytes());
    };
    const std::span<const char> p = bytes(points), n = bytes(nodes);
    m_pending.insert(m_pending.end(), p.begin(), p.end());
    m_pending.insert(m_pending.end(), n.begin(), n.end());
    if (m_pending.size() >= kStoreBlock) {
        m_file.append(m_pending.data(), m_pending.size());
        m_pending.clear();
    }
    feature.store = this;
    feature.stored = std::uint64_t(at) << (kCountBits + 1) | std::uint64_t(points.size()) << 1 | !nodes.empty();
    std::vector<TmPoint<int>>().swap(feature.points);
}

const char* GeometryStore::at(std::size_t unit, std::size_t bytes) const
{
    // A read touches whole pages: counted as such, the pages held stay below the bound.
    m_read += (bytes + 4095) / 4096 * 4096 + 4096;
    if (m_read >= kScratchBytesPerRelease)
        release();
    // A feature's lists went into one block, so they lie wholly in the file or wholly after it.
    const std::size_t offset = unit * 8;
    if (offset >= m_file.size())
        return m_pending.data() + (offset - m_file.size());
    return m_file.map() + offset;
}

std::size_t GeometryStore::pointCount(std::uint64_t place)
{
    return static_cast<std::size_t>(place >> 1 & kMaxStored);
}

std::span<const TmPoint<int>> GeometryStore::points(std::uint64_t place) const
{
    const std::size_t count = pointCount(place);
    if (count == 0)
        return {};
    return {reinterpret_cast<const TmPoint<int>*>(at(firstUnit(place), count * 8)), count};
}

std::span<const std::int64_t> GeometryStore::nodes(std::uint64_t place) const
{
    const std::size_t count = pointCount(place);
    if (count == 0 || !(place & 1))
        return {};
    return {reinterpret_cast<const std::int64_t*>(at(firstUnit(place) + count, count * 8)), count};
}

void GeometryStore::release() const
{
    m_file.release();
    m_read = 0;
}

std::span<const TmPoint<int>> Feature::shape() const
{
    return store ? store->points(stored) : std::span<const TmPoint<int>>(points);
}

std::span<const std::int64_t> Feature::nodeIds() const
{
    return store ? store->nodes(stored) : std::span<const std::int64_t>();
}

std::size_t Feature::pointCount() const
{
    return store ? GeometryStore::pointCount(stored) : points.size();
}

} // namespace sheetgen
