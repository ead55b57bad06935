/*
 * Moves one column's value between a tie::atom and a packed record, with one codec class for each
 * storage form. colTTR::factory picks the codec from the column header, and the caller then binds
 * an atom. On reading, parse takes the bytes from the record and setValue fills the atom; on
 * writing, getValue takes the atom's value and compose lays it into the record. Variable-length
 * codecs keep just an offset and a length in the record and move the text in getValue and
 * setValue. The compressed codecs exchange their text with a shared ttrVarValues inside parse and
 * compose.
 */
#include "tie_driver/ttr/helpers_ttr.h"

#include "common/byte_order.h"
#include "common/filedriver/file_driver.h"
#include "common/transcoder.h"
#include "common/unicode.h"
#include "tie_base/cursor.h"
#include "tie_base/tie_error.h"
#include "tie_driver/ttr/col_ttr_common_var.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\src\\helpers_ttr";

// XOR with one constant, so the same call scrambles and unscrambles. Zeros are changed too: the
// end of a text must be looked for after unscrambling.
void scrambleBytes(char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ colTTR::scramble);
}

// The units as they lie in the file, low byte first, unscrambled.
template <class Unit> void readUnits(const std::uint8_t* field, std::size_t units, Unit* out)
{
    // Unit i lies at byte 2 * i, so the field must hold 2 * units bytes.
    for (std::size_t i = 0; i < units; ++i)
        out[i] = static_cast<Unit>(velm::byteorder::u16(field + 2 * i) ^ colTTR::scramble2);
}

// Reverses readUnits. The lower 16 bits of a unit are stored, whatever the width of Unit.
template <class Unit> void writeUnits(const Unit* units, std::size_t count, std::uint8_t* field)
{
    for (std::size_t i = 0; i < count; ++i)
        velm::byteorder::put16(field + 2 * i, static_cast<std::uint16_t>(units[i] ^ colTTR::scramble2));
}

// A row number is reported in one of four unsigned types; ttr3uchar is the file's code for _3uchar
// and folds into it. Other types give _notype.
tie::aType uniqueType(std::uint32_t type)
{
    switch (type) {
    case tie::_uint:
        return tie::_uint;
    case tie::_ushort:
        return tie::_ushort;
    case tie::_uchar:
        return tie::_uchar;
    case tie::_3uchar:
    case ttr3uchar:
        return tie::_3uchar;
    default:
        return tie::_notype;
    }
}

} // namespace

// Both atoms start unbound, and the codecs use them without a test: bind before the first
// transfer.
colTTR::colTTR(const ttrColumnHeader& header) : m_pOut(nullptr), m_pIn(nullptr), m_offset(header.offset) {}

colTTR::~colTTR() = default;

// Keeps the pointer alone, so the atom must outlive the calls that fill it: setValue or, in the
// compressed codecs, parse.
void colTTR::bindOut(tie::atom* value)
{
    m_pOut = value;
}

void colTTR::bindIn(const tie::atom* value)
{
    m_pIn = value;
}

// Gives ownership to the caller. An unknown type yields null and not an exception, so the result
// has to be tested.
std::unique_ptr<colTTR> colTTR::factory(const ttrColumnHeader& header, const cursor& owner,
                                        const colTTRCommonVar& common, ttrVarValues& values)
{
    const bool variable = header.has(ttrColumnHeader::flagVariable);
    const bool compressed = header.has(ttrColumnHeader::flagCompressed);
    // Tested before the type, because a unique column has no bytes in the record: its value is the
    // cursor's row number.
    if (header.has(ttrColumnHeader::flagUnique))
        return std::make_unique<colTTRuniq>(header, owner);
    switch (header.type) {
    case tie::_longlong:
    case tie::_ulonglong:
        return std::make_unique<colTTRlonglong>(header);
    case tie::_double:
        return std::make_unique<colTTRdouble>(header);
    case tie::_string:
        // Compressed wins when both flags are set, as the text then comes from the shared values
        // and not from a run in the file.
        if (compressed)
            return std::make_unique<colTTRCommonString>(header, common, values);
        if (variable)
            return std::make_unique<colTTRstringVar>(header);
        return std::make_unique<colTTRstring>(header);
    case tie::_wstring:
        if (variable)
            return std::make_unique<colTTRwstringVar>(header);
        return std::make_unique<colTTRwstring>(header);
    case tie::_short:
        return std::make_unique<colTTRshort>(header);
    case tie::_ushort:
        return std::make_unique<colTTRushort>(header);
    case tie::_char:
        return std::make_unique<colTTRchar>(header);
    case tie::_uchar:
        return std::make_unique<colTTRuchar>(header);
    case ttrWstring:
        if (compressed)
            return std::make_unique<colTTRCommonWstring>(header, common, values);
        if (variable)
            return std::make_unique<colTTRwstringVarInd>(header);
        return std::make_unique<colTTRwstringInd>(header);
    // Both packed types share one codec, whose constructor takes the sign from the header type.
    case ttr3char:
    case ttr3uchar:
        return std::make_unique<colTTRcompressed3byte>(header);
    // The plain three-byte types are stored in four bytes like an int; they differ in the type
    // reported to the atom.
    case tie::_int:
    case tie::_uint:
    case tie::_3char:
    case tie::_3uchar:
        return std::make_unique<colTTRint>(header);
    default:
        return nullptr;
    }
}

colTTRint::colTTRint(const ttrColumnHeader& header) : colTTRint(header, 4, true) {}

// m_type goes to the output atom, so file codes such as ttr3char are mapped back first.
colTTRint::colTTRint(const ttrColumnHeader& header, unsigned width, bool sign)
    : colTTR(header), m_value(0), m_type(relationTtr2::ttr2aType(header.type)), m_width(width), m_signed(sign)
{
}

// Signed columns are widened by shifting the value to the top of 32 bits and back. For a
// three-byte field holding 0xFFFFFE, unused is 8: the first shift gives 0xFFFFFE00 and the second
// 0xFFFFFFFE, which is -2. An unsigned column keeps 16777214.
void colTTRint::parse(const std::uint8_t* record)
{
    std::uint32_t value = static_cast<std::uint32_t>(velm::byteorder::get(record + m_offset, m_width));
    const unsigned unused = 32 - 8 * m_width;
    if (m_signed && unused != 0)
        value = static_cast<std::uint32_t>(static_cast<std::int32_t>(value << unused) >> unused);
    m_value = static_cast<std::int32_t>(value);
}

void colTTRint::compose(std::uint8_t* record)
{
    velm::byteorder::put(record + m_offset, static_cast<std::uint32_t>(m_value), m_width);
}

// The file and offset go unused: a fixed-width value lives wholly in the record.
void colTTRint::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    m_value = m_pIn->getInt();
}

void colTTRint::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    m_pOut->set(static_cast<int>(m_value), m_type);
}

colTTRchar::colTTRchar(const ttrColumnHeader& header) : colTTRint(header, 1, true) {}

colTTRuchar::colTTRuchar(const ttrColumnHeader& header) : colTTRint(header, 1, false) {}

colTTRshort::colTTRshort(const ttrColumnHeader& header) : colTTRint(header, 2, true) {}

colTTRushort::colTTRushort(const ttrColumnHeader& header) : colTTRint(header, 2, false) {}

colTTRcompressed3byte::colTTRcompressed3byte(const ttrColumnHeader& header)
    : colTTRint(header, 3, header.type == ttr3char)
{
}

colTTRlonglong::colTTRlonglong(const ttrColumnHeader& header)
    : colTTR(header), m_value(0), m_type(static_cast<tie::aType>(header.type))
{
}

// Joins two 32-bit halves, the low one first. Each is widened before the shift, since shifting a
// 32-bit value by 32 is undefined.
void colTTRlonglong::parse(const std::uint8_t* record)
{
    m_value = std::uint64_t(velm::byteorder::u32(record + m_offset)) |
              std::uint64_t(velm::byteorder::u32(record + m_offset + 4)) << 32;
}

void colTTRlonglong::compose(std::uint8_t* record)
{
    velm::byteorder::put32(record + m_offset, static_cast<std::uint32_t>(m_value));
    velm::byteorder::put32(record + m_offset + 4, static_cast<std::uint32_t>(m_value >> 32));
}

void colTTRlonglong::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    m_value = static_cast<std::uint64_t>(m_pIn->getLongLong());
}

void colTTRlonglong::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    m_pOut->set(static_cast<long long>(m_value), m_type);
}

colTTRdouble::colTTRdouble(const ttrColumnHeader& header) : colTTR(header), m_value(0) {}

void colTTRdouble::parse(const std::uint8_t* record)
{
    const std::uint64_t bits = std::uint64_t(velm::byteorder::u32(record + m_offset)) |
                               std::uint64_t(velm::byteorder::u32(record + m_offset + 4)) << 32;
    // Moves the bit pattern as it is; a cast would convert the number instead.
    std::memcpy(&m_value, &bits, sizeof m_value);
}

void colTTRdouble::compose(std::uint8_t* record)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &m_value, sizeof bits);
    velm::byteorder::put32(record + m_offset, static_cast<std::uint32_t>(bits));
    velm::byteorder::put32(record + m_offset + 4, static_cast<std::uint32_t>(bits >> 32));
}

void colTTRdouble::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    m_value = m_pIn->getDouble();
}

void colTTRdouble::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    m_pOut->set(m_value, tie::_double);
}

colTTRuniq::colTTRuniq(const ttrColumnHeader& header, const cursor& owner)
    : colTTR(header), m_owner(owner), m_type(uniqueType(header.type))
{
}

// The row number follows from the record's position, so there is nothing to parse or compose.
void colTTRuniq::parse(const std::uint8_t*) {}

void colTTRuniq::compose(std::uint8_t*) {}

// Nothing is stored, so the given value serves as a check: with current record 7, an input of 7
// passes and 8 throws.
void colTTRuniq::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    const auto given = static_cast<std::uint32_t>(m_pIn->getInt());
    if (given != m_owner.currentRecord()) {
        TIE_THROW(kUnit, tie::tieError("colTTRuniq::getValue supported input value (%u) differs from implicit row "
                                       "number (%u)",
                                       given, m_owner.currentRecord()));
    }
}

void colTTRuniq::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    m_pOut->set(static_cast<int>(m_owner.currentRecord()), m_type);
}

colTTRstring::colTTRstring(const ttrColumnHeader& header) : colTTR(header), m_size(header.size) {}

void colTTRstring::parse(const std::uint8_t* record)
{
    // The last element stays zero: a text that fills the field still ends.
    m_buffer.resize(std::size_t(m_size) + 1, '\0');
    std::memcpy(m_buffer.data(), record + m_offset, m_size);
    scrambleBytes(m_buffer.data(), m_size);
}

// Scrambles in place, copies the field out and scrambles again, which turns the buffer back to
// plain text. Without the second pass, composing the same value again would write it unscrambled.
void colTTRstring::compose(std::uint8_t* record)
{
    m_buffer.resize(std::size_t(m_size) + 1, '\0');
    scrambleBytes(m_buffer.data(), m_size);
    std::memcpy(record + m_offset, m_buffer.data(), m_size);
    scrambleBytes(m_buffer.data(), m_size);
}

void colTTRstring::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    const std::string text = m_pIn->getString();
    // A text may fill the field, as it needs no stored terminator: with m_size 10, ten characters
    // pass and eleven throw.
    if (text.size() >= std::size_t(m_size) + 1) {
        TIE_THROW(kUnit, tie::tieError("colTTRstring::getValue value exceeding (%u >= %u)",
                                       static_cast<unsigned>(text.size()), m_size + 1));
    }
    // Cleared whole: no byte of an earlier, longer value reaches the file.
    m_buffer.assign(std::size_t(m_size) + 1, '\0');
    std::memcpy(m_buffer.data(), text.data(), text.size());
}

void colTTRstring::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    // Built as a C string, so the text ends at its first zero, at the latest at the extra element
    // past the field.
    m_pOut->set(std::string(m_buffer.data()));
}

colTTRwstring::colTTRwstring(const ttrColumnHeader& header) : colTTR(header), m_units(header.size / 2) {}

void colTTRwstring::parse(const std::uint8_t* record)
{
    m_buffer.resize(std::size_t(m_units) + 1, 0);
    readUnits(record + m_offset, m_units, m_buffer.data());
}

void colTTRwstring::compose(std::uint8_t* record)
{
    m_buffer.resize(std::size_t(m_units) + 1, 0);
    // Scrambles while writing, so the buffer stays plain and needs no second pass as in
    // colTTRstring.
    writeUnits(m_buffer.data(), m_units, record + m_offset);
}

void colTTRwstring::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    const std::wstring text = m_pIn->getWstring();
    // A full field is allowed here too: a header size of 20 gives 10 units, and ten characters
    // fit.
    if (text.size() >= std::size_t(m_units) + 1) {
        TIE_THROW(kUnit, tie::tieError("colTTRwstring::getValue value exceeding (%u >= %u)",
                                       static_cast<unsigned>(text.size()), m_units + 1));
    }
    m_buffer.assign(std::size_t(m_units) + 1, 0);
    std::transform(text.begin(), text.end(), m_buffer.begin(), [](wchar_t c) { return static_cast<std::uint16_t>(c); });
}

void colTTRwstring::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    const auto end = std::find(m_buffer.begin(), m_buffer.end(), 0);
    m_pOut->set(std::wstring(m_buffer.begin(), end));
}

// No spare unit in this codec: the buffer is exactly the field.
colTTRwstringInd::colTTRwstringInd(const ttrColumnHeader& header) : colTTR(header), m_units(header.size / 2) {}

void colTTRwstringInd::parse(const std::uint8_t* record)
{
    m_buffer.resize(m_units);
    readUnits(record + m_offset, m_units, m_buffer.data());
}

void colTTRwstringInd::compose(std::uint8_t* record)
{
    m_buffer.resize(m_units);
    writeUnits(m_buffer.data(), m_units, record + m_offset);
}

void colTTRwstringInd::getValue(const filedriver::FileDriver&, std::uint32_t&)
{
    // The limit counts UTF-16 units, as the field stores them.
    const std::u16string units = velm::unicode::toUtf16(m_pIn->getWstring());
    // One unit is kept for the terminator, so a header size of 20 takes nine units at most. A
    // character stored as a surrogate pair counts as two.
    if (units.size() >= m_units) {
        TIE_THROW(kUnit, tie::tieError("colTTRwstringInd::getValue value exceeding (%u >= %u)",
                                       static_cast<unsigned>(units.size()), m_units));
    }
    m_buffer.assign(m_units, u'\0');
    std::copy(units.begin(), units.end(), m_buffer.begin());
}

void colTTRwstringInd::setValue(const filedriver::FileDriver&, std::uint32_t)
{
    // A damaged field without its terminator ends with the field.
    const std::u16string_view units(m_buffer);
    m_pOut->set(velm::unicode::fromUtf16(units.substr(0, units.find(u'\0'))));
}

colTTRvar::colTTRvar(const ttrColumnHeader& header) : colTTR(header), m_varOffset(0), m_length(0) {}

// The slot in the record is six bytes: a 32-bit offset into the variable area, then a 16-bit
// length in bytes. The text itself waits for setValue.
void colTTRvar::parse(const std::uint8_t* record)
{
    m_varOffset = velm::byteorder::u32(record + m_offset);
    m_length = velm::byteorder::u16(record + m_offset + 4);
}

// getValue must have run before, as writeRun sets both numbers.
void colTTRvar::compose(std::uint8_t* record)
{
    velm::byteorder::put32(record + m_offset, m_varOffset);
    velm::byteorder::put16(record + m_offset + 4, m_length);
}

// Fetches the run named by the last parse; an area at 1000 and an offset of 24 read from 1024. The
// sum is made in 64 bits because two 32-bit numbers may overflow, and it must fit the int that
// seek takes.
std::string colTTRvar::readRun(const filedriver::FileDriver& file, std::uint32_t variableArea, const char* codec) const
{
    const std::uint64_t start = std::uint64_t(variableArea) + m_varOffset;
    if (start > INT_MAX || file.seek(static_cast<int>(start), filedriver::fsBegin) < 0)
        TIE_THROW(kUnit, tie::tieError("%s::setValue cannot seek", codec));
    std::string bytes(m_length, '\0');
    // A short read is an error, so a run cut off by the end of the file is not passed on as a
    // shorter text.
    if (file.read(bytes.data(), m_length) != m_length)
        TIE_THROW(kUnit, tie::tieError("%s::setValue cannot parse", codec));
    return bytes;
}

// Appends the bytes and moves the caller's offset on, so that the next run follows this one. With
// offset 100 and six bytes, the slot gets 100 and 6, and offset becomes 106.
void colTTRvar::writeRun(const filedriver::FileDriver& variable, std::uint32_t& offset, const std::string& bytes,
                         const char* codec)
{
    // The limit counts bytes: 65535 for byte text, which is 32767 whole units for wide text.
    if (bytes.size() > 0xFFFF) {
        TIE_THROW(kUnit, tie::tieError("%s::getValue length of variable string exceeds 'unsigned short' limit", codec));
    }
    if (std::uint64_t(offset) + bytes.size() > 0xFFFFFFFFu)
        TIE_THROW(kUnit, tie::tieError("%s::getValue cannot compose", codec));
    m_varOffset = offset;
    m_length = static_cast<std::uint16_t>(bytes.size());
    offset += m_length;
    // An empty text writes nothing but still gets a slot, with length 0.
    if (!bytes.empty() && variable.write(bytes.data(), m_length) != m_length)
        TIE_THROW(kUnit, tie::tieError("%s::getValue cannot compose", codec));
}

colTTRstringVar::colTTRstringVar(const ttrColumnHeader& header) : colTTRvar(header) {}

// No terminator is written, as the slot carries the length.
void colTTRstringVar::getValue(const filedriver::FileDriver& variable, std::uint32_t& offset)
{
    std::string bytes = m_pIn->getString();
    scrambleBytes(bytes.data(), bytes.size());
    writeRun(variable, offset, bytes, "colTTRstringVar");
}

void colTTRstringVar::setValue(const filedriver::FileDriver& file, std::uint32_t variableArea)
{
    std::string bytes = readRun(file, variableArea, "colTTRstringVar");
    scrambleBytes(bytes.data(), bytes.size());
    m_pOut->set(std::string(bytes.c_str()));
}

colTTRwstringVar::colTTRwstringVar(const ttrColumnHeader& header) : colTTRvar(header) {}

void colTTRwstringVar::getValue(const filedriver::FileDriver& variable, std::uint32_t& offset)
{
    const std::wstring text = m_pIn->getWstring();
    std::string bytes(2 * text.size(), '\0');
    writeUnits(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
    writeRun(variable, offset, bytes, "colTTRwstringVar");
}

void colTTRwstringVar::setValue(const filedriver::FileDriver& file, std::uint32_t variableArea)
{
    const std::string bytes = readRun(file, variableArea, "colTTRwstringVar");
    // The division drops an odd last byte.
    std::wstring text(bytes.size() / 2, L'\0');
    readUnits(reinterpret_cast<const std::uint8_t*>(bytes.data()), text.size(), text.data());
    m_pOut->set(text.substr(0, text.find(L'\0')));
}

colTTRwstringVarInd::colTTRwstringVarInd(const ttrColumnHeader& header) : colTTRvar(header) {}

void colTTRwstringVarInd::getValue(const filedriver::FileDriver& variable, std::uint32_t& offset)
{
    // Converted before it is measured, so the stored length covers surrogate pairs in full.
    const std::u16string units = velm::unicode::toUtf16(m_pIn->getWstring());
    std::string bytes(2 * units.size(), '\0');
    writeUnits(units.data(), units.size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
    writeRun(variable, offset, bytes, "colTTRwstringVarInd");
}

void colTTRwstringVarInd::setValue(const filedriver::FileDriver& file, std::uint32_t variableArea)
{
    const std::string bytes = readRun(file, variableArea, "colTTRwstringVarInd");
    std::u16string units(bytes.size() / 2, u'\0');
    readUnits(reinterpret_cast<const std::uint8_t*>(bytes.data()), units.size(), units.data());
    m_pOut->set(velm::unicode::fromUtf16(units.substr(0, units.find(u'\0'))));
}

// The slot is looked up by column name once, here, so common must already be set up from the
// table's column headers.
colTTRCommon::colTTRCommon(const ttrColumnHeader& header, const colTTRCommonVar& common, ttrVarValues& values)
    : colTTR(header), m_values(values), m_slot(common.codebookIdx(header.name))
{
}

// Empty because the text does not pass through the variable file; the derived parse and compose do
// the transfer.
void colTTRCommon::getValue(const filedriver::FileDriver&, std::uint32_t&) {}

void colTTRCommon::setValue(const filedriver::FileDriver&, std::uint32_t) {}

std::wstring& colTTRCommon::slot()
{
    return m_values[m_slot];
}

colTTRCommonWstring::colTTRCommonWstring(const ttrColumnHeader& header, const colTTRCommonVar& common,
                                         ttrVarValues& values)
    : colTTRCommon(header, common, values)
{
}

// Delivers straight to the output atom, so the shared values must be filled and the atom bound
// before this call.
void colTTRCommonWstring::parse(const std::uint8_t*)
{
    m_pOut->set(slot());
}

// Fills the slot and leaves the record alone; packing the text is up to the holder of the values.
void colTTRCommonWstring::compose(std::uint8_t*)
{
    slot() = m_pIn->getWstring();
}

colTTRCommonString::colTTRCommonString(const ttrColumnHeader& header, const colTTRCommonVar& common,
                                       ttrVarValues& values)
    : colTTRCommon(header, common, values)
{
}

// The shared values are wide text, so byte text is converted to the code page here and back again
// in compose.
void colTTRCommonString::parse(const std::uint8_t*)
{
    m_pOut->set(velm::Transcoder::codepage(slot()));
}

void colTTRCommonString::compose(std::uint8_t*)
{
    slot() = velm::Transcoder::unicode(m_pIn->getString());
}

} // namespace tie_engine
