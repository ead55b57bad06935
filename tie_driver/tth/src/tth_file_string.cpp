#include "tie_driver/tth/tth_file_string.h"

namespace tie_engine {

// The base only keeps a reference to the parser until load, which comes after the members.
TthFileString::TthFileString(const std::wstring& path) : TthFile(m_parser), m_parser(0, 0) { load(path); }

TthFileString::~TthFileString() = default;

} // namespace tie_engine
