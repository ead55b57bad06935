#include "tie_driver/tth/tth_file_wstring_compress.h"

namespace tie_engine {

// The base only keeps a reference to the parser until load, which comes after the members.
TthFileWstringCompress::TthFileWstringCompress(const std::wstring& path, ACompress& codec)
    : TthFile(m_parser), m_parser(0, 0, codec)
{
    load(path);
}

TthFileWstringCompress::~TthFileWstringCompress() = default;

} // namespace tie_engine
