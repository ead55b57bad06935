/*
 * Translates between callers that count items and use 64-bit positions and a driver that takes
 * unsigned byte counts and int positions. Reads and writes turn items into bytes through one
 * overflow check, and seeks are reduced to an absolute position before the range test. The driver
 * keeps the current position, so calls on one object depend on their order.
 */
#include "tie_driver/tie_file.h"

#include "common/exception.h"
#include "tie_base/tie_error.h"

#include <climits>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\src\\tie_file";

filedriver::FileMode modeOf(TieFile::Mode mode)
{
    // Read-only leaves the switch, as would a value outside the enum, and gets the mapped mode
    // below.
    switch (mode) {
    case TieFile::readWrite:
        return filedriver::fmReadWrite;
    case TieFile::create:
        return filedriver::fmReadWriteCreate;
    case TieFile::temporary:
        return filedriver::fmTemporary;
    case TieFile::readOnly:
        break;
    }
    // The engine's read-only files (tables, indexes, lookup tables, code books) are not written
    // while open: reading them from memory saves a seek and a read per lookup.
    return filedriver::fmReadMapped;
}

// The driver moves at most this much in one call.
unsigned transferable(std::size_t itemSize, std::size_t count)
{
    // Dividing avoids an overflowing product: with 8-byte items and a 32-bit unsigned, 536870911
    // items pass and 536870912 give 0. The zero test must come first, as it guards the division.
    return itemSize == 0 || count > UINT_MAX / itemSize ? 0 : static_cast<unsigned>(itemSize * count);
}

} // namespace

TieFile::TieFile(const std::wstring& path, Mode mode) : m_path(path)
{
    try {
        m_pDriver = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(path), modeOf(mode));
    } catch (const velm::exception&) {
        TIE_THROW(kUnit, velm::exception("TieFile::TieFile cannot open file '%ls'", path.c_str()));
    }
}

TieFile::~TieFile() = default;

std::size_t TieFile::read(void* buffer, std::size_t itemSize, std::size_t count)
{
    const unsigned bytes = transferable(itemSize, count);
    // A partial last item is not counted: 10 bytes read as 4-byte items answer 2.
    return bytes == 0 ? 0 : m_pDriver->read(buffer, bytes) / itemSize;
}

std::size_t TieFile::write(const void* buffer, std::size_t itemSize, std::size_t count)
{
    const unsigned bytes = transferable(itemSize, count);
    return bytes == 0 ? 0 : m_pDriver->write(buffer, bytes) / itemSize;
}

std::int64_t TieFile::seek(std::int64_t offset, Origin origin)
{
    // For example, offset -10 from the end of a 100-byte file becomes target 90.
    std::int64_t base = 0;
    if (origin == current)
        base = static_cast<std::int64_t>(tell());
    else if (origin == end)
        base = static_cast<std::int64_t>(length());
    const std::int64_t target = base + offset;
    if (target < 0 || target > INT_MAX)
        return -1;
    return m_pDriver->seek(static_cast<int>(target), filedriver::fsBegin);
}

std::uint64_t TieFile::tell() const
{
    const int position = m_pDriver->tell();
    // A negative answer becomes 0, since the cast would turn it into a huge position.
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

// The 32-bit cast comes first, so a length with its top bit set is not sign-extended to 64 bits.
std::uint64_t TieFile::length() const { return static_cast<std::uint32_t>(m_pDriver->length()); }

std::vector<std::uint8_t> TieFile::readAll(const std::wstring& path)
{
    TieFile file(path, readOnly);
    std::vector<std::uint8_t> bytes(file.length());
    // Cuts the buffer to what was really read, so a short read leaves no zero bytes at the end.
    bytes.resize(file.read(bytes.data(), 1, bytes.size()));
    return bytes;
}

} // namespace tie_engine
