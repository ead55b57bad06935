#pragma once

// A lookup-table file of wide-string values compressed with a code book (see TthFile).

#include "tie_driver/tth/tth_file.h"

namespace tie_engine {

class TthFileWstringCompress : public TthFile<std::wstring, TthParserWstringCompress> {
public:
    // Loads the file at once; an empty path leaves the reader unloaded. The codec is loaded by
    // the caller and outlives the reader.
    TthFileWstringCompress(const std::wstring& path, ACompress& codec);
    ~TthFileWstringCompress() override;

private:
    TthParserWstringCompress m_parser;
};

} // namespace tie_engine
