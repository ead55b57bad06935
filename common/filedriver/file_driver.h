#pragma once

// The handle through which the system reads and writes its files: a file of the operating system
// or a member of a packed archive (a path through an ".mca" file), unbuffered or behind a
// 4096-byte buffer, as the mode says. On top of the core: typed little-endian readers and
// writers, strings of 16-bit (UTF-16 on disk) and 8-bit units, and one field of a UTF-8
// comma-separated text.
//
// The driver is a handle: its operations are const, the file's state lives in the core.
// Read and write failures are results (0, -1), never throws; close() tells whether everything
// written reached the disk.

#include "common/basis_export.h"
#include "common/filedriver/a_file_core.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <memory>
#include <string>

namespace filedriver {

class BASIS_EXPORT FileDriver {
public:
    // Throws "unsupported file opening mode '%u'" for a mode the path cannot have, and the
    // core's own exception when the file cannot be opened.
    FileDriver(const FilePath& path, FileMode mode);
    // Closes; a buffered writer writes its buffer first (close() reports whether that worked).
    ~FileDriver();
    FileDriver(const FileDriver&) = delete;
    FileDriver& operator=(const FileDriver&) = delete;

    int seek(int offset, FileSeek origin) const;
    int tell() const;
    int length() const;
    unsigned read(void* buffer, unsigned bytes) const;
    unsigned write(const void* buffer, unsigned bytes) const;
    // size times count bytes; the number of whole items done.
    unsigned read(void* buffer, unsigned size, unsigned count) const;
    unsigned write(const void* buffer, unsigned size, unsigned count) const;

    std::uint32_t readUint() const;
    std::uint16_t readUshort() const;
    std::int16_t readSshort() const;
    std::uint8_t readUbyte() const;
    void writeUint(std::uint32_t value) const;
    void writeSint(std::int32_t value) const;
    void writeUshort(std::uint16_t value) const;
    void writeSshort(std::int16_t value) const;
    void writeUbyte(std::uint8_t value) const;

    // Reads 16-bit units up to a terminator. Without terminators (null or empty) the text ends
    // at a zero unit, which is consumed. With terminators, each of them is consumed once, in any
    // order, and the first unit after them that is not one of those left is given back; a zero
    // unit also ends the text. Surrogate pairs become one character.
    std::wstring readWstring(const wchar_t* terminators = nullptr) const;
    // Writes the text and the suffix as UTF-16 in one piece, then a zero unit when there is no
    // suffix: a null suffix gives a zero-terminated string, a line end gives a line.
    bool writeWstring(const std::wstring& text, const wchar_t* suffix = nullptr) const;
    // The same rules over 8-bit units.
    std::string readString(const char* terminators = nullptr) const;
    bool writeString(const std::string& text, const char* suffix = nullptr) const;

    // One field of a UTF-8 comma-separated text (a byte-order mark at the start is skipped):
    // leading blanks and line ends are skipped, a field in quotation marks may hold separators,
    // line ends and doubled quotation marks, an unquoted one loses its trailing blanks and takes
    // quotation marks as ordinary characters. lineGoesOn tells whether the separator ended the
    // field; a separator followed by a line end gives an empty last field of its record, and at
    // the end of the data the field is empty and lineGoesOn false. A quoted field still open at
    // the end of the data is read to the end and reported in the log with the line it began on.
    std::wstring readCSVstringFromUTF8(bool& lineGoesOn, char separator) const;
    // The same over a text of an 8-bit code page: codePage gives the character of each of the 256
    // bytes (null: UTF-8, as above).
    std::wstring readCSVstring(bool& lineGoesOn, char separator, const wchar_t* codePage) const;

    FileMode mode() const { return m_mode; }

    // Writes what is buffered, forces the file to the disk and closes it; false when any write
    // through the driver failed. Every later call of the driver does nothing.
    bool close();

private:
    template <class Value> Value fetchValue() const;
    // Logs a quoted field that starts at that byte and is never closed.
    void reportOpenField(int fieldStart) const;
    template <class Value> void storeValue(Value value) const;

    FileMode m_mode;
    std::unique_ptr<AFileCore> m_core;
};

} // namespace filedriver
