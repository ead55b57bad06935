/*
 * Packs the compressed column values of each record into one continuous bit stream and unpacks
 * them again. A record stores only its starting bit address, so neighbouring records can share a
 * byte. The append side therefore carries the unfinished byte from one compose to the next, and
 * startAppend must clear it before a new stream. Parsing is const and works from the record's
 * address alone.
 */
#include "tie_driver/ttr/col_ttr_common_var.h"

#include "common/byte_order.h"
#include "common/filedriver/file_driver.h"
#include "tie_base/tie_error.h"
#include "tie_driver/codebook/a_compress.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <climits>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\src\\helpers_ttr";

} // namespace

colTTRCommonVar::colTTRCommonVar() : m_carried(0) {}

void colTTRCommonVar::init(driverTtr& driver, const std::string& prefix, const std::vector<ttrColumnHeader>& headers)
{
    m_items.clear();
    startAppend();
    for (const ttrColumnHeader& header : headers) {
        if (header.has(ttrColumnHeader::flagCompressed))
            m_items.push_back(Item{driver.codebook(header.codec, prefix), header.name});
    }
}

std::size_t colTTRCommonVar::numOfCols() const
{
    return m_items.size();
}

// The index counts compressed columns only, in header order, and is also the column's place in
// ttrVarValues; npos means no compressed column has that name.
std::size_t colTTRCommonVar::codebookIdx(const std::string& column) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].name == column)
            return i;
    }
    return npos;
}

void colTTRCommonVar::startAppend()
{
    m_packed = PackedData();
    m_carried = 0;
}

std::uint32_t colTTRCommonVar::compose(const ttrVarValues& values, std::uint8_t* record,
                                       std::vector<std::uint8_t>& variable, std::uint32_t& address,
                                       std::uint64_t room)
{
    if (m_items.empty())
        return 0;
    // Encoded into a copy: a refused record leaves the stream as it was.
    PackedData packed = m_packed;
    // Encoding starts behind the carried bits, so position counts from the start of the shared
    // byte and not from the start of this record.
    std::uint32_t position = m_carried;
    m_keptNext.resize(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_keptNext[i] = m_items[i].codec->encode(packed, values[i], position) == 0;
    const std::uint32_t added = position - m_carried;
    if (std::uint64_t(address) + added > 0xFFFFFFFFu)
        TIE_THROW(kUnit, tie::tieError("colTTRCommonVar::compose addon overflow"));
    // The address counts bits while room counts bytes, hence the rounding up: 13 bits used plus 10
    // added need 3 bytes.
    if ((std::uint64_t(address) + added + 7) / 8 > room) {
        TIE_THROW(kUnit, tie::tieError("colTTRCommonVar::compose variable area exceeds %u bytes",
                                       static_cast<unsigned>(std::min<std::uint64_t>(room, UINT_MAX))));
    }
    CompressCanHuff::shorten(packed, position);
    // The partial byte written last time goes out again, completed.
    if (m_carried != 0 && variable.empty())
        TIE_THROW(kUnit, tie::tieError("colTTRCommonVar::compose cannot seek"));
    // The old partial byte is the first byte of packed, so it must leave the buffer or it would
    // appear twice. With address 13 and 10 new bits, 5 bits are carried, position ends at 15, and
    // two bytes replace the one removed.
    if (m_carried != 0)
        variable.pop_back();
    const auto bytes = static_cast<unsigned>(packed.size());
    variable.insert(variable.end(), packed.data(), packed.data() + bytes);

    velm::byteorder::put32(record, address);
    address += added;
    // Swapped only after the checks have passed, so a refused record leaves the flags of the last
    // accepted one.
    m_kept.swap(m_keptNext);
    m_carried = position % 8;
    m_packed = PackedData();
    if (m_carried != 0) {
        m_packed.resize(4);
        // The unfinished byte goes to the top of the word, where the next record's bits continue
        // behind it.
        m_packed.setWord(0, std::uint32_t(packed.bytes().back()) << 24);
    }
    // Includes the byte shared with the previous record, because a reader has to start at that
    // byte.
    return bytes;
}

std::uint32_t colTTRCommonVar::parse(const std::uint8_t* record, const filedriver::FileDriver& file,
                                     std::uint32_t variableArea, std::uint32_t largest, PackedData& buffer,
                                     ttrVarValues& values) const
{
    if (m_items.empty())
        return 0;
    const std::uint32_t address = velm::byteorder::u32(record);
    // With no variable bytes in the table there is nothing to read; the file and values stay
    // untouched.
    if (largest == 0)
        return address % 8;
    const std::uint64_t start = std::uint64_t(variableArea) + address / 8;
    if (start > INT_MAX || file.seek(static_cast<int>(start), filedriver::fsBegin) < 0)
        TIE_THROW(kUnit, tie::tieError("colTTRCommonVar::parse cannot seek"));
    std::vector<std::uint8_t> bytes(largest);
    // The last record may lie closer to the end of the file than the largest item.
    const unsigned got = file.read(bytes.data(), largest);
    return parse(record, bytes.data(), got, buffer, values);
}

std::uint32_t colTTRCommonVar::parse(const std::uint8_t* record, const std::uint8_t* bytes, std::uint32_t count,
                                     PackedData& buffer, ttrVarValues& values) const
{
    if (m_items.empty())
        return 0;
    // Bytes begin at address / 8, so only the bit within the first byte remains: address 13 means
    // byte 1, bit 5.
    std::uint32_t position = velm::byteorder::u32(record) % 8;
    if (count == 0)
        TIE_THROW(kUnit, tie::tieError("colTTRCommonVar::parse cannot read"));
    // Columns must be decoded in the order compose encoded them, as each one starts at the bit
    // where the previous one ended.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].codec->decodeBytes(bytes, count, position, values[i], buffer);
    return position;
}

std::uint32_t colTTRCommonVar::byteAddress(const std::uint8_t* record)
{
    return velm::byteorder::u32(record) / 8;
}

std::uint32_t colTTRCommonVar::bitAddress(const std::uint8_t* record)
{
    return velm::byteorder::u32(record);
}

} // namespace tie_engine
