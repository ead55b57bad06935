#pragma once

// The column codecs of packed tables: one object per column a cursor reads or appends, moving
// the column's value between a fixed record of the table file (ttr_col_header.h), the variable
// area behind the records, and a value atom.
//
// Calling order. Reading a record: parse (from the record bytes) then setValue (into the output
// atom; the older variable columns first read their bytes from the file). Appending: getValue
// (from the input atom; the older variable columns write their bytes to the variable area) then
// compose (into the record buffer). The names take the atom's point of view.
//
// Texts in fixed fields and in the older variable byte runs are scrambled: every byte of a narrow
// text is combined by exclusive-or with `scramble`, every 16-bit unit of a wide text with
// `scramble2`. This is obfuscation shared by every writer and reader of the format, not
// protection. Compressed texts are not scrambled.
//
// Compressed columns (flag 8) keep their values in the owner's list of compressed values, one per
// compressed column: colTTRCommonVar fills it from the record's bit stream when reading and
// writes it out when appending. Every cursor has its own list, so cursors of one table never see
// each other's values.
//
// Buffers of text columns are sized on first use and then reused for every record.

#include "tie_base/atom.h"
#include "tie_driver/ttr/ttr_col_header.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine {

class colTTRCommonVar;
class cursor;

// The compressed values of one record, in the order of the compressed columns.
using ttrVarValues = std::vector<std::wstring>;

class colTTR {
public:
    static constexpr std::uint8_t scramble = 0xA7;
    static constexpr std::uint16_t scramble2 = 0x5AC3;

    explicit colTTR(const ttrColumnHeader& header);
    colTTR(const colTTR&) = delete;
    colTTR& operator=(const colTTR&) = delete;
    virtual ~colTTR();

    virtual void bindOut(tie::atom* value);
    virtual void bindIn(const tie::atom* value);
    // Takes the column's value from the record.
    virtual void parse(const std::uint8_t* record) = 0;
    // Writes the codec's value into the record.
    virtual void compose(std::uint8_t* record) = 0;
    // Takes the value of the input atom; offset is the running write position in the variable
    // area.
    virtual void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) = 0;
    // Sets the output atom; variableArea is the file offset where the variable area begins.
    virtual void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) = 0;

    // The codec for a column, or null for a column of no known type. owner gives unique columns
    // the record number; compressed columns find their place in values through common.
    static std::unique_ptr<colTTR> factory(const ttrColumnHeader& header, const cursor& owner,
                                           const colTTRCommonVar& common, ttrVarValues& values);

protected:
    tie::atom* m_pOut;
    const tie::atom* m_pIn;
    std::uint32_t m_offset;
};

// The integers of up to 32 bits: 4 bytes, or fewer for the narrow kinds.
class colTTRint : public colTTR {
public:
    explicit colTTRint(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

protected:
    // A field of width bytes, sign-extended when asked.
    colTTRint(const ttrColumnHeader& header, unsigned width, bool sign);

    std::int32_t m_value;
    tie::aType m_type;

private:
    unsigned m_width;
    bool m_signed;
};

class colTTRchar : public colTTRint {
public:
    explicit colTTRchar(const ttrColumnHeader& header);
};

class colTTRuchar : public colTTRint {
public:
    explicit colTTRuchar(const ttrColumnHeader& header);
};

class colTTRshort : public colTTRint {
public:
    explicit colTTRshort(const ttrColumnHeader& header);
};

class colTTRushort : public colTTRint {
public:
    explicit colTTRushort(const ttrColumnHeader& header);
};

// Three bytes: the low 16 bits, then bits 16 to 23; _3char is sign-extended from bit 23.
class colTTRcompressed3byte : public colTTRint {
public:
    explicit colTTRcompressed3byte(const ttrColumnHeader& header);
};

class colTTRlonglong : public colTTR {
public:
    explicit colTTRlonglong(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

private:
    std::uint64_t m_value;
    tie::aType m_type;
};

class colTTRdouble : public colTTR {
public:
    explicit colTTRdouble(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

private:
    double m_value;
};

// The implicit row number: no bytes in the record; its value is the owner's current record.
class colTTRuniq : public colTTR {
public:
    colTTRuniq(const ttrColumnHeader& header, const cursor& owner);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    // The input must be the number of the record being appended.
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

private:
    const cursor& m_owner;
    tie::aType m_type;
};

// A narrow text of up to size bytes; a text of exactly size bytes has no terminator.
class colTTRstring : public colTTR {
public:
    explicit colTTRstring(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

private:
    std::uint32_t m_size;
    std::vector<char> m_buffer;
};

// A wide text of size / 2 16-bit units taken as they are, one character each (older files).
class colTTRwstring : public colTTR {
public:
    explicit colTTRwstring(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

private:
    std::uint32_t m_units;
    std::vector<std::uint16_t> m_buffer;
};

// A UTF-16 text of fewer than size / 2 units; the field always holds its terminator.
class colTTRwstringInd : public colTTR {
public:
    explicit colTTRwstringInd(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

private:
    std::uint32_t m_units;
    std::u16string m_buffer;
};

// A text in its own byte run of the variable area (older files): the record holds the run's
// offset in the variable area (u32) and its length in bytes (u16).
class colTTRvar : public colTTR {
public:
    explicit colTTRvar(const ttrColumnHeader& header);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;

protected:
    // The run's bytes; fails with "<codec>::setValue cannot seek" or "... cannot parse".
    std::string readRun(const filedriver::FileDriver& file, std::uint32_t variableArea, const char* codec) const;
    // Places bytes at the running offset and writes them; fails when they do not fit the record's
    // fields or the write falls short.
    void writeRun(const filedriver::FileDriver& variable, std::uint32_t& offset, const std::string& bytes,
                  const char* codec);

    std::uint32_t m_varOffset;
    std::uint16_t m_length;
};

class colTTRstringVar : public colTTRvar {
public:
    explicit colTTRstringVar(const ttrColumnHeader& header);

    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;
};

class colTTRwstringVar : public colTTRvar {
public:
    explicit colTTRwstringVar(const ttrColumnHeader& header);

    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;
};

class colTTRwstringVarInd : public colTTRvar {
public:
    explicit colTTRwstringVarInd(const ttrColumnHeader& header);

    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;
};

// A compressed text: its six record bytes are reserved; its value lives in the owner's list of
// compressed values, which colTTRCommonVar reads and writes for the whole record.
class colTTRCommon : public colTTR {
public:
    colTTRCommon(const ttrColumnHeader& header, const colTTRCommonVar& common, ttrVarValues& values);

    // Nothing to do: the shared stream does the work.
    void getValue(const filedriver::FileDriver& variable, std::uint32_t& offset) override;
    void setValue(const filedriver::FileDriver& file, std::uint32_t variableArea) override;

protected:
    std::wstring& slot();

private:
    ttrVarValues& m_values;
    std::size_t m_slot;
};

class colTTRCommonWstring : public colTTRCommon {
public:
    colTTRCommonWstring(const ttrColumnHeader& header, const colTTRCommonVar& common, ttrVarValues& values);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
};

class colTTRCommonString : public colTTRCommon {
public:
    colTTRCommonString(const ttrColumnHeader& header, const colTTRCommonVar& common, ttrVarValues& values);

    void parse(const std::uint8_t* record) override;
    void compose(std::uint8_t* record) override;
};

} // namespace tie_engine
