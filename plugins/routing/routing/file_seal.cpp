#include "routing/file_seal.h"

#include "routing/graph_format.h"

#include "common/filedriver/file_driver.h"
#include "common/log_file.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace routing::file_seal {

namespace {

void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

std::string sealed(std::string content)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < content.size();) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(content.size() - done, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(content.data() + done), chunk);
        done += chunk;
    }
    put32(content, kTag);
    put32(content, static_cast<std::uint32_t>(crc));
    return content;
}

bool whole(const filedriver::FileDriver& file, std::uint64_t contentLength, const std::wstring& path)
{
    const auto length = static_cast<std::uint64_t>(std::max(file.length(), 0));
    if (length == contentLength)
        return true;
    if (length != contentLength + kSize) {
        g_log.warning(false, L"Routing: '%ls' holds %llu bytes where its counts say %llu", path.c_str(),
                      static_cast<unsigned long long>(length), static_cast<unsigned long long>(contentLength));
        return false;
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<unsigned char> buffer(1 << 16);
    bool read = file.seek(0, filedriver::fsBegin) == 0;
    for (std::uint64_t done = 0; read && done < contentLength;) {
        const auto chunk = static_cast<unsigned>(std::min<std::uint64_t>(contentLength - done, buffer.size()));
        read = file.read(buffer.data(), chunk) == chunk;
        crc = crc32(crc, buffer.data(), chunk);
        done += chunk;
    }
    unsigned char seal[kSize];
    read = read && file.read(seal, kSize) == kSize;
    if (read && graph_format::le32(seal) == kTag && graph_format::le32(seal + 4) == static_cast<std::uint32_t>(crc))
        return true;
    g_log.warning(false, L"Routing: '%ls' does not match its seal", path.c_str());
    return false;
}

} // namespace routing::file_seal
