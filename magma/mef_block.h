#pragma once

// The records of a map sheet block file (".mef"): the file header with its section directory,
// the plot index (a complete binary tree of rectangles with a floor per plot) and the header of
// one plot's data with its member descriptors. Every part is a header record and an array of
// member records whose count the header holds (Block<H,M>); each record reads and writes itself
// little-endian through a file driver.
//
// Files come from outside: reads never size an allocation beyond what the file can hold, and
// the index and every plot are checked against the file before anything is decoded from them.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/filedriver/file_driver.h"
#include "common/str_point_reader.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace magma {

// Plot rectangles are stored in units of 20000 map units, plot origins in units of 32768.
constexpr int kPlotUnit = 20000;
constexpr int kOriginUnit = 32768;
// The in-memory word of a plot without data; every present plot has a word below it.
constexpr std::uint32_t kAbsentPlot = 0xF0000000u;
constexpr int kMaxMembers = 9;
constexpr int kFormatNumber = 5;
// Bytes a reader needs to see every member descriptor of a plot.
constexpr int kPlotHeaderBytes = 5 + kMaxMembers * 3;

// Bytes left between the driver's position and the end of its file (0 when unknown).
ROVENNA_EXPORT std::uint32_t remainingBytes(const filedriver::FileDriver& file);

struct ROVENNA_EXPORT BlockFileHeader {
    static constexpr int kSize = 6;

    std::uint32_t m_format = kFormatNumber;
    std::uint8_t m_kind = 0;
    std::uint8_t m_count = 0;

    int count() const { return m_count; }
    void setCount(int n) { m_count = static_cast<std::uint8_t>(n); }
    bool read(const filedriver::FileDriver& file);
    void write(const filedriver::FileDriver& file) const;
};

struct ROVENNA_EXPORT BlockFileMember {
    static constexpr int kMinSize = 12;

    char m_name[8] = {};
    std::uint32_t m_offset = 0;

    BlockFileMember() = default;
    BlockFileMember(const std::string& name, std::uint32_t offset);
    // The name as a text of at most 8 characters.
    std::string name() const;
    bool read(const filedriver::FileDriver& file);
    void write(const filedriver::FileDriver& file) const;
};

struct ROVENNA_EXPORT BlockPlotHeader {
    std::uint16_t m_count = 0;

    int count() const { return m_count; }
    void setCount(int n) { m_count = static_cast<std::uint16_t>(n); }
    bool read(const filedriver::FileDriver& file);
    void write(const filedriver::FileDriver& file) const;
};

struct ROVENNA_EXPORT BlockPlotMember {
    // The smaller form: the rectangle and a floor byte of 255.
    static constexpr int kMinSize = 9;

    // In units of kPlotUnit; the default is empty (x0 not below x1).
    TmRect<int> m_rect;
    // Floor in bits 28-31, data offset in bits 0-27.
    std::uint32_t m_word = kAbsentPlot;

    bool present() const { return m_word < kAbsentPlot; }
    int floor() const { return static_cast<int>(m_word >> 28); }
    std::uint32_t offset() const { return m_word & 0x0FFFFFFFu; }
    void setPlot(int floor, std::uint32_t offset);
    bool emptyRect() const { return m_rect.x0 >= m_rect.x1; }
    // Map units, rounded outward into plot units.
    void setRect(const TmRect<int>& mapRect);
    TmRect<int> mapRect() const;
    bool read(const filedriver::FileDriver& file);
    void write(const filedriver::FileDriver& file) const;
};

struct ROVENNA_EXPORT PlotInfoHeader {
    // Origin in map units; 2147483647 while unset.
    int m_originX = 2147483647;
    int m_originY = 2147483647;
    int m_shift = 0;
    int m_count = 0;

    int count() const { return m_count; }
    void setCount(int n) { m_count = n; }
    bool read(const filedriver::FileDriver& file);
    void write(const filedriver::FileDriver& file) const;
};

struct ROVENNA_EXPORT PlotInfoMember {
    static constexpr int kMinSize = 3;

    int m_count = 0;
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
    // Bytes of every record; 0 for records of variable size.
    int m_recordSize = 0;

    PlotInfoMember() = default;
    PlotInfoMember(int count, int a, int b, int c);
    bool variable() const { return m_c == 0 && m_b != 0; }
    bool icon() const { return m_b == 0 && m_c == 0; }
    void setDescriptor(int count, std::uint8_t widths);
    std::uint8_t widths() const;
    bool read(const filedriver::FileDriver& file);
    void write(const filedriver::FileDriver& file) const;
};

template <class H, class M> class Block {
public:
    virtual ~Block() = default;

    // Reads the header and its count of members; false when the file ends before them. The
    // count is checked against the bytes left before any member is allocated.
    virtual bool read(const filedriver::FileDriver& file)
    {
        m_members.clear();
        if (!m_header.read(file))
            return false;
        const std::uint64_t least = std::uint64_t(m_header.count()) * M::kMinSize;
        if (least > remainingBytes(file))
            return false;
        m_members.resize(static_cast<std::size_t>(m_header.count()));
        for (M& member : m_members)
            if (!member.read(file))
                return false;
        return true;
    }

    virtual void write(const filedriver::FileDriver& file) const
    {
        H header = m_header;
        header.setCount(static_cast<int>(m_members.size()));
        header.write(file);
        for (const M& member : m_members)
            member.write(file);
    }

    int count() const { return static_cast<int>(m_members.size()); }

    H m_header;
    std::vector<M> m_members;
};

class ROVENNA_EXPORT BlockFileEx : public Block<BlockFileHeader, BlockFileMember> {
public:
    // The entry of that name, or the empty entry (no name, offset 0).
    BlockFileMember find(const std::string& name) const;
    bool contains(const std::string& name) const;
    // Adds a section once; a second add of the name moves its offset.
    void add(const std::string& name, std::uint32_t offset);
    DataMeaning kind() const { return static_cast<DataMeaning>(m_header.m_kind); }
};

class ROVENNA_EXPORT BlockPlotEx : public Block<BlockPlotHeader, BlockPlotMember> {
public:
    // Also forms the floor mask and records the file's length. A present entry whose data
    // cannot lie in the file (before the end of the index, at or past the file's end, or before
    // the data of an earlier plot) is logged and taken as absent: no entities come from it.
    bool read(const filedriver::FileDriver& file) override;
    // The plot count and the first entry only; the floor mask stays 0.
    bool readRoot(const filedriver::FileDriver& file);
    // One absent entry covering the map rectangle; an empty rectangle changes nothing.
    void setRoot(const TmRect<int>& mapRect);
    // Entry i; an index at or past the count grows the index with absent entries.
    BlockPlotMember& member(int i);
    const BlockPlotMember& member(int i) const { return m_members[static_cast<std::size_t>(i)]; }
    // False when i is not below the count; the size runs to the next present plot with a larger
    // offset, or to the end of the file (0 for an absent plot).
    bool plotRange(int i, std::uint32_t& offset, std::uint32_t& size) const;
    // Parents take the union of their non-empty children's rectangles and, when present, their own.
    void fillParents();
    bool leaf(int i) const { return i >= (count() - 1) / 2; }

    std::uint16_t floorMask() const { return m_floorMask; }
    std::uint32_t fileLength() const { return m_fileLength; }

private:
    std::uint16_t m_floorMask = 0;
    std::uint32_t m_fileLength = 0;
};

// A plot's header and member descriptors, parsed from the plot's bytes in memory.
class ROVENNA_EXPORT PlotInfoEx : public Block<PlotInfoHeader, PlotInfoMember> {
public:
    // Parses and checks the whole plot: at most 9 members, widths 2 to 7, at least one point
    // per record, and every record inside the bytes given. False for a plot that breaks them.
    // Bytes that passed the whole check before (a cached plot) may skip the walk over the
    // records with checkRecords false.
    bool parse(const std::uint8_t* data, std::size_t size, bool checkRecords = true);
    // Position of the first record from the plot's start.
    std::size_t firstRecord() const { return m_firstRecord; }
    int entityCount() const;

private:
    std::size_t m_firstRecord = 0;
};

// One point of width 2 to 7 bytes: two signed values of 4 × width bits each.
template <int Width> inline void decodePoint(const std::uint8_t* bytes, TmPoint<int>& point)
{
    static_assert(Width >= 2 && Width <= 7);
    StrPointReader reader;
    if constexpr (Width == 2)
        point = reader.readFrom16bit(bytes);
    else if constexpr (Width == 3)
        point = reader.readFrom24bit(bytes);
    else if constexpr (Width == 4)
        point = reader.readFrom32bit(bytes);
    else if constexpr (Width == 5)
        point = reader.readFrom40bit(bytes);
    else if constexpr (Width == 6)
        point = reader.readFrom48bit(bytes);
    else
        point = reader.readFrom56bit(bytes);
}

using PointDecoder = void (*)(const std::uint8_t* bytes, TmPoint<int>& point);
// Null for a width outside 2..7.
ROVENNA_EXPORT PointDecoder pointDecoder(int width);
// Writes the point in that width; the value must fit (4 × width bits, signed).
ROVENNA_EXPORT void encodePoint(int width, const TmPoint<int>& point, std::uint8_t* out);
// Whether both coordinates fit in the signed range of that width.
ROVENNA_EXPORT bool fitsWidth(int width, const TmPoint<int>& point);

// One decoded record of a plot.
struct MefRecord {
    // Entity index in the plot.
    int m_index = 0;
    std::uint8_t m_model = 0;
    // The entity's flag byte: 8 for icons, the type byte's bits 5-7 as bits 1-3 for shapes.
    std::uint8_t m_flags = 0;
    std::vector<TmPoint<int>> m_points;
};

} // namespace magma
