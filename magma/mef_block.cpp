#include "magma/mef_block.h"

#include "common/log_file.h"
#include "common/str_point_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace magma {

namespace {

std::uint16_t u16At(const std::uint8_t* b)
{
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::int16_t i16At(const std::uint8_t* b)
{
    return static_cast<std::int16_t>(u16At(b));
}
std::uint32_t u32At(const std::uint8_t* b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}

bool readBytes(const filedriver::FileDriver& file, std::uint8_t* out, unsigned n)
{
    return file.read(out, n) == n;
}

std::int16_t clampShort(int v)
{
    return static_cast<std::int16_t>(
        std::clamp(v, int(std::numeric_limits<std::int16_t>::min()), int(std::numeric_limits<std::int16_t>::max())));
}

// Floor and ceiling of a division by a positive divisor.
int divDown(int v, int d)
{
    return v >= 0 ? v / d : -static_cast<int>((-static_cast<long long>(v) + d - 1) / d);
}
int divUp(int v, int d)
{
    return v <= 0 ? -static_cast<int>(-static_cast<long long>(v) / d)
                  : static_cast<int>((static_cast<long long>(v) + d - 1) / d);
}

} // namespace

std::uint32_t remainingBytes(const filedriver::FileDriver& file)
{
    const int length = file.length();
    const int at = file.tell();
    return length > at && at >= 0 ? static_cast<std::uint32_t>(length - at) : 0;
}

bool BlockFileHeader::read(const filedriver::FileDriver& file)
{
    std::uint8_t b[kSize];
    if (!readBytes(file, b, kSize))
        return false;
    m_format = u32At(b);
    m_kind = b[4];
    m_count = b[5];
    return true;
}

void BlockFileHeader::write(const filedriver::FileDriver& file) const
{
    file.writeUint(m_format);
    file.writeUbyte(m_kind);
    file.writeUbyte(m_count);
}

BlockFileMember::BlockFileMember(const std::string& name, std::uint32_t offset) : m_offset(offset)
{
    std::memcpy(m_name, name.data(), std::min<std::size_t>(name.size(), sizeof m_name));
}

std::string BlockFileMember::name() const
{
    return std::string(m_name, strnlen(m_name, sizeof m_name));
}

bool BlockFileMember::read(const filedriver::FileDriver& file)
{
    std::uint8_t b[kMinSize];
    if (!readBytes(file, b, kMinSize))
        return false;
    std::memcpy(m_name, b, sizeof m_name);
    m_offset = u32At(b + 8);
    return true;
}

void BlockFileMember::write(const filedriver::FileDriver& file) const
{
    file.write(m_name, sizeof m_name);
    file.writeUint(m_offset);
}

bool BlockPlotHeader::read(const filedriver::FileDriver& file)
{
    std::uint8_t b[2];
    if (!readBytes(file, b, 2))
        return false;
    m_count = u16At(b);
    return true;
}

void BlockPlotHeader::write(const filedriver::FileDriver& file) const
{
    file.writeUshort(m_count);
}

void BlockPlotMember::setPlot(int floor, std::uint32_t offset)
{
    m_word = (static_cast<std::uint32_t>(floor & 15) << 28) | (offset & 0x0FFFFFFFu);
}

void BlockPlotMember::setRect(const TmRect<int>& mapRect)
{
    m_rect = TmRect<int>(divDown(mapRect.x0, kPlotUnit), divDown(mapRect.y0, kPlotUnit), divUp(mapRect.x1, kPlotUnit),
                         divUp(mapRect.y1, kPlotUnit));
}

TmRect<int> BlockPlotMember::mapRect() const
{
    if (emptyRect())
        return TmRect<int>();
    return TmRect<int>(m_rect.x0 * kPlotUnit, m_rect.y0 * kPlotUnit, m_rect.x1 * kPlotUnit, m_rect.y1 * kPlotUnit);
}

bool BlockPlotMember::read(const filedriver::FileDriver& file)
{
    std::uint8_t b[13];
    if (!readBytes(file, b, kMinSize))
        return false;
    m_rect = TmRect<int>(i16At(b), i16At(b + 2), i16At(b + 4), i16At(b + 6));
    if (b[8] == 255) {
        m_word = kAbsentPlot;
        return true;
    }
    if (!readBytes(file, b + 9, 4))
        return false;
    // A floor of 15 would make the word of an absent plot: such an entry holds no data.
    const std::uint32_t offset = u32At(b + 9);
    if (b[8] > 14 || offset >= (1u << 28))
        m_word = kAbsentPlot;
    else
        setPlot(b[8], offset);
    return true;
}

void BlockPlotMember::write(const filedriver::FileDriver& file) const
{
    if (emptyRect()) {
        // The empty rectangle stays empty in 16 bits.
        file.writeSshort(32767);
        file.writeSshort(32767);
        file.writeSshort(-32768);
        file.writeSshort(-32768);
    } else {
        file.writeSshort(clampShort(m_rect.x0));
        file.writeSshort(clampShort(m_rect.y0));
        file.writeSshort(clampShort(m_rect.x1));
        file.writeSshort(clampShort(m_rect.y1));
    }
    if (!present()) {
        file.writeUbyte(255);
        return;
    }
    file.writeUbyte(static_cast<std::uint8_t>(floor()));
    file.writeUint(offset());
}

bool PlotInfoHeader::read(const filedriver::FileDriver& file)
{
    std::uint8_t b[5];
    if (!readBytes(file, b, 5))
        return false;
    m_originX = i16At(b) * kOriginUnit;
    m_originY = i16At(b + 2) * kOriginUnit;
    m_shift = b[4] >> 4;
    m_count = b[4] & 15;
    return true;
}

void PlotInfoHeader::write(const filedriver::FileDriver& file) const
{
    file.writeSshort(static_cast<std::int16_t>(m_originX / kOriginUnit));
    file.writeSshort(static_cast<std::int16_t>(m_originY / kOriginUnit));
    file.writeUbyte(static_cast<std::uint8_t>(((m_shift & 15) << 4) | (m_count & 15)));
}

PlotInfoMember::PlotInfoMember(int count, int a, int b, int c) : m_count(count), m_a(a), m_b(b), m_c(c)
{
    m_recordSize = variable() ? 0 : c * b + a + 1;
}

void PlotInfoMember::setDescriptor(int count, std::uint8_t widths)
{
    *this = PlotInfoMember(count, widths & 7, (widths >> 3) & 7, widths >> 6);
}

std::uint8_t PlotInfoMember::widths() const
{
    return static_cast<std::uint8_t>((m_a & 7) | ((m_b & 7) << 3) | ((m_c & 3) << 6));
}

bool PlotInfoMember::read(const filedriver::FileDriver& file)
{
    std::uint8_t b[3];
    if (!readBytes(file, b, 3))
        return false;
    setDescriptor(u16At(b), b[2]);
    return true;
}

void PlotInfoMember::write(const filedriver::FileDriver& file) const
{
    file.writeUshort(static_cast<std::uint16_t>(m_count));
    file.writeUbyte(widths());
}

BlockFileMember BlockFileEx::find(const std::string& name) const
{
    const std::string key = name.substr(0, 8);
    for (const BlockFileMember& member : m_members)
        if (member.name() == key)
            return member;
    return BlockFileMember();
}

bool BlockFileEx::contains(const std::string& name) const
{
    return !find(name).name().empty();
}

void BlockFileEx::add(const std::string& name, std::uint32_t offset)
{
    const std::string key = name.substr(0, 8);
    for (BlockFileMember& member : m_members)
        if (member.name() == key) {
            member.m_offset = offset;
            return;
        }
    m_members.emplace_back(key, offset);
    m_header.setCount(count());
}

bool BlockPlotEx::read(const filedriver::FileDriver& file)
{
    m_floorMask = 0;
    m_fileLength = static_cast<std::uint32_t>(std::max(file.length(), 0));
    if (!Block::read(file))
        return false;
    const auto indexEnd = static_cast<std::uint32_t>(file.tell());
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        BlockPlotMember& entry = m_members[i];
        if (!entry.present())
            continue;
        if (entry.offset() < indexEnd || entry.offset() >= m_fileLength || entry.offset() < previous) {
            g_log.warning(false, L"MefIndex: plot %u at offset %u lies outside its file's data, left out",
                          static_cast<unsigned>(i), entry.offset());
            entry.m_word = kAbsentPlot;
            continue;
        }
        previous = entry.offset();
        m_floorMask = static_cast<std::uint16_t>(m_floorMask | (1u << entry.floor()));
    }
    return true;
}

bool BlockPlotEx::readRoot(const filedriver::FileDriver& file)
{
    m_floorMask = 0;
    m_fileLength = static_cast<std::uint32_t>(std::max(file.length(), 0));
    m_members.clear();
    if (!m_header.read(file))
        return false;
    if (m_header.count() == 0)
        return true;
    m_members.resize(1);
    m_header.setCount(1);
    return m_members[0].read(file);
}

void BlockPlotEx::setRoot(const TmRect<int>& mapRect)
{
    if (mapRect.x0 > mapRect.x1 || mapRect.y0 > mapRect.y1)
        return;
    m_members.assign(1, BlockPlotMember());
    m_members[0].setRect(mapRect);
    m_header.setCount(1);
}

BlockPlotMember& BlockPlotEx::member(int i)
{
    if (i >= count()) {
        m_members.resize(static_cast<std::size_t>(i) + 1);
        m_header.setCount(count());
    }
    return m_members[static_cast<std::size_t>(i)];
}

bool BlockPlotEx::plotRange(int i, std::uint32_t& offset, std::uint32_t& size) const
{
    if (i < 0 || i >= count())
        return false;
    const BlockPlotMember& entry = m_members[static_cast<std::size_t>(i)];
    offset = entry.offset();
    size = 0;
    if (!entry.present())
        return true;
    std::uint32_t end = m_fileLength;
    for (std::size_t k = static_cast<std::size_t>(i) + 1; k < m_members.size(); ++k)
        if (m_members[k].present() && m_members[k].offset() > offset) {
            end = m_members[k].offset();
            break;
        }
    size = end > offset ? end - offset : 0;
    return true;
}

void BlockPlotEx::fillParents()
{
    for (int i = (count() - 1) / 2 - 1; i >= 0; --i) {
        BlockPlotMember& parent = m_members[static_cast<std::size_t>(i)];
        TmRect<int> united = parent.present() ? parent.m_rect : TmRect<int>();
        for (int child : {2 * i + 1, 2 * i + 2}) {
            if (child >= count() || m_members[static_cast<std::size_t>(child)].emptyRect())
                continue;
            const TmRect<int>& r = m_members[static_cast<std::size_t>(child)].m_rect;
            united = TmRect<int>(std::min(united.x0, r.x0), std::min(united.y0, r.y0), std::max(united.x1, r.x1),
                                 std::max(united.y1, r.y1));
        }
        parent.m_rect = united;
    }
}

bool PlotInfoEx::parse(const std::uint8_t* data, std::size_t size, bool checkRecords)
{
    m_members.clear();
    m_header = PlotInfoHeader();
    m_firstRecord = 0;
    if (size < 5)
        return false;
    const int members = data[4] & 15;
    if (members > kMaxMembers || 5 + std::size_t(members) * 3 > size)
        return false;
    m_header.m_originX = i16At(data) * kOriginUnit;
    m_header.m_originY = i16At(data + 2) * kOriginUnit;
    m_header.m_shift = data[4] >> 4;
    m_header.m_count = members;
    m_members.resize(static_cast<std::size_t>(members));
    std::size_t at = 5;
    for (PlotInfoMember& member : m_members) {
        member.setDescriptor(u16At(data + at), data[at + 2]);
        at += 3;
    }
    m_firstRecord = at;
    if (!checkRecords)
        return true;
    // Every record must lie inside the plot before anything is decoded from it.
    for (const PlotInfoMember& member : m_members) {
        if (member.m_a < 2 || member.m_a > 7)
            return false;
        if (!member.icon() && (member.m_b < 2 || member.m_b > 7))
            return false;
        if (!member.variable()) {
            const std::uint64_t bytes = std::uint64_t(member.m_count) * std::uint64_t(member.m_recordSize);
            if (bytes > size - at)
                return false;
            at += static_cast<std::size_t>(bytes);
            continue;
        }
        for (int r = 0; r < member.m_count; ++r) {
            if (size - at < 3)
                return false;
            const unsigned points = u16At(data + at + 1);
            if (points == 0)
                return false;
            const std::uint64_t bytes = 3 + std::uint64_t(member.m_a) + std::uint64_t(points - 1) * member.m_b;
            if (bytes > size - at)
                return false;
            at += static_cast<std::size_t>(bytes);
        }
    }
    return true;
}

int PlotInfoEx::entityCount() const
{
    int total = 0;
    for (const PlotInfoMember& member : m_members)
        total += member.m_count;
    return total;
}

PointDecoder pointDecoder(int width)
{
    switch (width) {
    case 2:
        return &decodePoint<2>;
    case 3:
        return &decodePoint<3>;
    case 4:
        return &decodePoint<4>;
    case 5:
        return &decodePoint<5>;
    case 6:
        return &decodePoint<6>;
    case 7:
        return &decodePoint<7>;
    default:
        return nullptr;
    }
}

void encodePoint(int width, const TmPoint<int>& point, std::uint8_t* out)
{
    const StrPointWriter writer(point);
    switch (width) {
    case 2:
        writer.writeTo16bit(out);
        break;
    case 3:
        writer.writeTo24bit(out);
        break;
    case 4:
        writer.writeTo32bit(out);
        break;
    case 5:
        writer.writeTo40bit(out);
        break;
    case 6:
        writer.writeTo48bit(out);
        break;
    case 7:
        writer.writeTo56bit(out);
        break;
    default:
        break;
    }
}

bool fitsWidth(int width, const TmPoint<int>& point)
{
    if (width < 2 || width > 7)
        return false;
    const long long high = (1ll << (4 * width - 1)) - 1;
    const long long low = -(1ll << (4 * width - 1));
    return point.x >= low && point.x <= high && point.y >= low && point.y <= high;
}

} // namespace magma
