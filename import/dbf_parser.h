#pragma once

// dBASE tables through shapelib. Texts are decoded by the table's code page (the ".cpg" file
// beside it, else its language driver byte); columns of kinds that are not held in the table
// itself as text (memo, binary numbers, times) are refused, so what is read is exactly what the
// table holds. Records marked deleted are not delivered.

#include "import/meat_parser.h"
#include "import/text_decoder.h"

#include <shapefil.h>

namespace meatparser_private {

class DbfParser : public meatparser::MeatParser {
public:
    DbfParser();
    ~DbfParser() override;

    bool open(const std::wstring& path) override;
    void close() override;
    bool next() override;
    void rewind() override;
    bool setProperty(int kind, const std::string& value) override;
    int columnIndex(const std::wstring& name) override;

private:
    bool fail(const std::string& error);
    // Reads the fields of the table's record into m_values; false with m_error set.
    bool readRecord(int record);

    DBFHandle m_handle = nullptr;
    TextDecoder m_decoder;
    std::string m_path;
    int m_recordIndex = 0;
    // Records of the file, deleted ones included.
    int m_fileRecords = 0;
};

} // namespace meatparser_private
