#pragma once

// The compressed texts of a packed table (columns with flag 8, ttr_col_header.h): all of them in
// a record are written, in column order, into one continuous bit stream through their columns'
// code books, each value followed by its code book's end marker. Records follow one another in
// the stream without gaps: a record that ends inside a byte leaves the rest of that byte to the
// next record, so the file holds every byte once. A record's first four bytes hold the bit
// address where its values begin.
//
// One object per relation holds what every cursor shares: each compressed column's code book and
// name. The values themselves belong to the cursors (ttrVarValues), so that cursors reading the
// same table never see each other's values. The append side also keeps the bits of the partial
// last byte between records; a table is appended to by one cursor at a time.

#include "tie_driver/packed_data.h"
#include "tie_driver/ttr/helpers_ttr.h"
#include "tie_driver/ttr/ttr_col_header.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine {

class ACompress;
class driverTtr;

class colTTRCommonVar {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    colTTRCommonVar();

    // One item per compressed column header, in column order, with the code book that the driver
    // gives for its codec reference and the relation's name prefix.
    void init(driverTtr& driver, const std::string& prefix, const std::vector<ttrColumnHeader>& headers);
    std::size_t numOfCols() const;
    // The place of that compressed column in a ttrVarValues, or npos.
    std::size_t codebookIdx(const std::string& column) const;

    // Appending starts with an empty stream.
    void startAppend();
    // Appends one record's values at the running bit address of the variable area, writes the
    // old address into the record's first four bytes and advances it; the bytes go to the end of
    // variable, the variable area's bytes not yet written out, whose last byte is the partial one
    // the record completes (the caller keeps it there). room is how many bytes the variable area
    // may take in all. Nothing changes when the values are refused. Answers the bytes written.
    std::uint32_t compose(const ttrVarValues& values, std::uint8_t* record, std::vector<std::uint8_t>& variable,
                          std::uint32_t& address, std::uint64_t room);
    // Whether the last record composed kept the item's value whole: a code book drops the
    // characters it has no code for.
    bool keptWhole(std::size_t item) const { return item < m_kept.size() && m_kept[item]; }
    // Whether the variable area's last byte is partial, to be completed by the next record.
    bool carries() const { return m_carried != 0; }
    // Reads one record's values: at most largest bytes from the record's bit address on, the
    // variable area beginning at file offset variableArea. buffer is the reader's own. Answers
    // the bit position behind the last value in buffer.
    std::uint32_t parse(const std::uint8_t* record, const filedriver::FileDriver& file, std::uint32_t variableArea,
                        std::uint32_t largest, PackedData& buffer, ttrVarValues& values) const;
    // The same over bytes already read: those at the record's byte address, count of them (up to
    // the largest item, fewer at the end of the file).
    std::uint32_t parse(const std::uint8_t* record, const std::uint8_t* bytes, std::uint32_t count, PackedData& buffer,
                        ttrVarValues& values) const;
    // Where the record's values begin in the variable area, in bytes.
    static std::uint32_t byteAddress(const std::uint8_t* record);
    static std::uint32_t bitAddress(const std::uint8_t* record);

private:
    struct Item {
        const ACompress* codec;
        std::string name;
    };

    std::vector<Item> m_items;
    // The partial byte left by the last record, in word form, and how many of its bits are used.
    PackedData m_packed;
    std::uint32_t m_carried;
    // What keptWhole answers, and its room for the record being composed.
    std::vector<bool> m_kept;
    std::vector<bool> m_keptNext;
};

} // namespace tie_engine
