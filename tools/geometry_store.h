#pragma once

// The points and node ids of the lines of a network (roads), kept in a temporary file rather than
// in memory: the roads of a large extract hold most of the points a build keeps. Written a block
// at a time as the features come and read mapped; the last block, not yet full, is read where it
// is gathered. The pages read go back to the system now and then, so that reading them holds
// little memory however large the file. Reading writes nothing: only keep changes the file.

#include "common/tm_point.h"
#include "tools/scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sheetgen {

struct Feature;

class GeometryStore {
public:
    // Throws std::runtime_error when the file cannot be made.
    GeometryStore();
    // Keeps the points and node ids (none, or one per point) of a feature, which reads them from
    // here from then on; its own list is emptied. Reading the store before the last keep is
    // allowed, but what was read before a keep must not be read after it. Throws
    // std::runtime_error when the file cannot be written or the lists do not fit.
    void keep(Feature& feature, std::span<const TmPoint<int>> points, std::span<const std::int64_t> nodes);
    std::span<const TmPoint<int>> points(std::uint64_t place) const;
    std::span<const std::int64_t> nodes(std::uint64_t place) const;
    static std::size_t pointCount(std::uint64_t place);
    // Gives back the pages read so far.
    void release() const;

private:
    // Where bytes from the unit (of eight bytes) on lie: in the file or in the block being gathered.
    const char* at(std::size_t unit, std::size_t bytes) const;

    // Mapped when first read after a keep.
    mutable ScratchFile m_file;
    std::vector<char> m_pending;
    // Bytes read since the pages were last given back (a page at least per read).
    mutable std::size_t m_read = 0;
};

} // namespace sheetgen
