#pragma once

// A lookup-table file of unsigned integer values (see TthFile).

#include "tie_driver/tth/tth_file.h"

namespace tie_engine {

class TthFileInt : public TthFile<unsigned int, TthParserInt> {
public:
    // Loads the file at once; an empty path leaves the reader unloaded.
    explicit TthFileInt(const std::wstring& path);
    ~TthFileInt() override;

private:
    TthParserInt m_parser;
};

} // namespace tie_engine
