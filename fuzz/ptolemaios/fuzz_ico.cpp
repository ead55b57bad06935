// Icons come from disk and from users: whatever their bytes, loading one into a picture or a
// picture list must give pictures no larger than the icon can describe, or empty ones, never a
// crash or a read past the data.

#include "common/log_file.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/pixmap_loader.h"
#include "ptolemaios/pixmap_set.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

volatile unsigned g_sink;

// Every pixel of the picture is read, so a short buffer shows up under the sanitizer.
void touch(const ptolemaios::PixmapData& picture)
{
    unsigned sum = 0;
    if (!picture.isNull())
        for (int i = 0; i < picture.width() * picture.height(); ++i)
            sum += picture.pixels()[i].value();
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // PNG entries that fail write a warning each; the log need not keep them.
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX)
        return 0;
    const int length = static_cast<int>(size);

    ptolemaios::Pixmap picture;
    ptolemaios::PixmapLoader(picture, data, length, ptolemaios::pftIco);
    touch(picture);

    ptolemaios::PixmapSet set;
    ptolemaios::PixmapLoader(set, data, length, ptolemaios::pftDetect);
    const int entries = size >= 6 ? data[4] | (data[5] << 8) : 0;
    check(set.count() <= entries || (size >= 8 && data[0] == 137));
    for (int i = 0; i < set.count(); ++i)
        touch(set[i]);
    return 0;
}
