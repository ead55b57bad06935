#pragma once

// Text tables in UTF-8, in UTF-16 with its byte-order mark, or in an 8-bit code page where the
// bytes are not UTF-8 (a byte the code page does not define reads as "?"): a header line of column
// names and one record a line, fields parted by a separator (comma unless set), read through the
// common library's comma-separated field reader.
// A file whose first line is a record has no names: its columns are "Column 1", "Column 2"...
// The attribute files of MapInfo interchange data are the same text without a header (tab
// unless set).

#include "common/filedriver/file_driver.h"
#include "import/meat_parser.h"
#include "import/text_decoder.h"

#include <memory>

namespace meatparser_private {

class CsvParser : public meatparser::MeatParser {
public:
    CsvParser();
    ~CsvParser() override;

    bool open(const std::wstring& path) override;
    void close() override;
    bool next() override;
    void rewind() override;
    std::string property(int kind) override;
    bool setProperty(int kind, const std::string& value) override;

protected:
    explicit CsvParser(char separator);
    // Opens the file; false with the reason in m_error.
    bool openFile(const std::wstring& path);
    // Reads one line's fields: false (nothing read) when the line holds at most one field or the
    // data has ended.
    bool readLine(std::vector<std::wstring>& fields);
    bool readHeader();
    // Takes the open file for UTF-8 when its bytes are UTF-8 throughout, else for text of the
    // chosen code page.
    void chooseEncoding();
    // Reads the header as the first row's choice says; the walk starts at the first record.
    bool startWalk();

    std::unique_ptr<filedriver::FileDriver> m_file;
    // What the first row is taken for: 'n' names, 'd' data, 0 guessed at the opening; and what
    // the open file's first row holds.
    char m_firstRowChoice = 0;
    bool m_firstRowNames = true;
    // The separator of the open file, and the one the parser was given.
    char m_separator;
    char m_configured;
    int m_recordIndex = 0;
    // The code page chosen for a text that is not UTF-8 (empty: the first of kTextCodePages), the
    // one the open file is read in ("UTF-8" or a code page) and the characters of its bytes
    // (empty for UTF-8).
    std::string m_codePageChoice;
    std::string m_encoding;
    // "UTF-16LE" or "UTF-16BE" for a file of UTF-16 text with its byte-order mark, else empty.
    std::string m_utf16;
    std::wstring m_codePage;
};

// One record a line: an empty line is a record of empty values, and a one-column file has one
// value a line. Texts are of the code page set (the character set of the graphic file's header),
// else UTF-8 where they are valid UTF-8, else Windows-1252.
class MidParser : public CsvParser {
public:
    MidParser();

    bool open(const std::wstring& path) override;
    bool next() override;
    void rewind() override;
    // Also takes the code page of the texts (PropertyCodePage); false for one that cannot be read.
    bool setProperty(int kind, const std::string& value) override;

private:
    // The fields of the next line; false at the end of the data.
    bool readRecord(std::vector<std::wstring>& fields);

    TextDecoder m_decoder;
};

} // namespace meatparser_private
