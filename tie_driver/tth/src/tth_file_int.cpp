#include "tie_driver/tth/tth_file_int.h"

namespace tie_engine {

// The base only keeps a reference to the parser until load, which comes after the members.
TthFileInt::TthFileInt(const std::wstring& path) : TthFile(m_parser) { load(path); }

TthFileInt::~TthFileInt() = default;

} // namespace tie_engine
