#pragma once

// The file an index keeps open while its table is in frequent use: nested requests, the first
// opens the file for reading, the last puts it aside (kept), one too many does nothing. The file
// put aside is lent to no one; the next first request takes it back instead of opening the file
// again, since a table searched once is mostly searched again (each opening asks the system
// whether the file is still the one mapped). It closes with its index.

#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tie_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tie_engine::detail {

// message names the index's class and takes the path.
inline void keepIndexFile(const char* unit, const char* message, bool heavy, std::uint32_t& count,
                          std::unique_ptr<TieFile>& file, std::unique_ptr<TieFile>& kept, const std::wstring& path)
{
    if (heavy) {
        if (count == 0 && kept) {
            file = std::move(kept);
        } else if (count == 0) {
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
        kept = std::move(file);
}

} // namespace tie_engine::detail
