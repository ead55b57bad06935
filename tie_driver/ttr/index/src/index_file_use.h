#pragma once

// The file an index keeps open while its table is in frequent use: nested requests, the first
// opens the file for reading, the last closes it, one too many does nothing.

#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tie_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tie_engine::detail {

// message names the index's class and takes the path.
inline void keepIndexFile(const char* unit, const char* message, bool heavy, std::uint32_t& count,
                          std::unique_ptr<TieFile>& file, const std::wstring& path)
{
    if (heavy) {
        if (count == 0) {
            try {
                file = std::make_unique<TieFile>(path, TieFile::readOnly);
            } catch (const velm::exception&) {
                TIE_THROW(unit, tie::tieError(message, path.c_str()));
            }
        }
        ++count;
        return;
    }
    if (count == 0)
        return;
    if (--count == 0)
        file.reset();
}

} // namespace tie_engine::detail
