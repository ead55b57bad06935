// UTF-8 decoding and UTF-16 round trips of arbitrary bytes: what files and peers hand the system.

#include "common/unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace unicode = velm::unicode;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = unicode::fromUtf8(bytes);
    // Valid UTF-8 out, and the decoded text survives a second round.
    if (unicode::fromUtf8(unicode::toUtf8(wide)) != wide)
        std::abort();
    const std::wstring fromDisk = unicode::fromUtf16LEBytes(data, size / 2);
    if (unicode::fromUtf16(unicode::toUtf16(fromDisk)) != fromDisk)
        std::abort();
    return 0;
}
