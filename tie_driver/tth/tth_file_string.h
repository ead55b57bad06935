#pragma once

// A lookup-table file of short ASCII string values (see TthFile).

#include "tie_driver/tth/tth_file.h"

namespace tie_engine {

class TthFileString : public TthFile<std::string, TthParserString> {
public:
    // Loads the file at once; an empty path leaves the reader unloaded.
    explicit TthFileString(const std::wstring& path);
    ~TthFileString() override;

private:
    TthParserString m_parser;
};

} // namespace tie_engine
