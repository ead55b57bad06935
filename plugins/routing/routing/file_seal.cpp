#include "routing/file_seal.h"

#include "routing/graph_format.h"

#include "common/filedriver/file_driver.h"
#include "common/log_file.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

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

bool endsInSeal(const std::wstring& path)
{
    std::ifstream file{std::filesystem::path(path), std::ios::binary};
    unsigned char seal[kSize];
    return file && file.seekg(-static_cast<std::streamoff>(kSize), std::ios::end) &&
           file.read(reinterpret_cast<char*>(seal), kSize) && graph_format::le32(seal) == kTag;
}

bool whole(const filedriver::FileDriver& file, std::uint64_t contentLength, const std::wstring& path)
{
    const auto length = static_cast<std::uint64_t>(std::max(file.length(), 0));
    // A file that ends in the tag was sealed: damage to its counts cannot make the seal look
    // like content of a file without one.
    unsigned char seal[kSize];
    const bool sealed = length >= kSize && file.seek(static_cast<int>(length - kSize), filedriver::fsBegin) >= 0 &&
                        file.read(seal, kSize) == kSize && graph_format::le32(seal) == kTag;
    const std::uint64_t end = sealed ? length - kSize : length;
    if (end != contentLength) {
        g_log.warning(false, L"Routing: '%ls' holds %llu bytes where its counts say %llu", path.c_str(),
                      static_cast<unsigned long long>(end), static_cast<unsigned long long>(contentLength));
        return false;
    }
    if (!sealed)
        return true;
    uLong crc = crc32(0L, Z_NULL, 0);
    constexpr unsigned kBuffer = 1 << 14;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBuffer]);
    bool read = file.seek(0, filedriver::fsBegin) == 0;
    for (std::uint64_t done = 0; read && done < contentLength;) {
        const auto chunk = static_cast<unsigned>(std::min<std::uint64_t>(contentLength - done, kBuffer));
        read = file.read(buffer.get(), chunk) == chunk;
        crc = crc32(crc, buffer.get(), chunk);
        done += chunk;
    }
    if (read && graph_format::le32(seal + 4) == static_cast<std::uint32_t>(crc))
        return true;
    g_log.warning(false, L"Routing: '%ls' does not match its seal", path.c_str());
    return false;
}

} // namespace routing::file_seal
