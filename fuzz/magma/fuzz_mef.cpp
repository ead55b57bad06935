// Sheet files come from atlases on disk and may be damaged, cut short or foreign: whatever their
// bytes, opening one and reading every plot must end in entities or in nothing, never in a
// crash, a hang, an allocation sized from the file or a read past the plot.

#include "common/log_file.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "magma/mpv_entities.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& sheetPath()
{
    static const std::string path = [] {
        static std::string name = "/tmp/orbisk-fuzz-mef-XXXXXX";
        if (!::mkdtemp(name.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(name); });
        return name + "/sheet.mef";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(sheetPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    magma::MefSheet sheet;
    if (!sheet.open(filedriver::FilePath(std::wstring(sheetPath().begin(), sheetPath().end()))))
        return 0;
    // Once through a cached driver and once more from its slots, then entity by entity.
    magma::MefPool pool;
    magma::MefDriver& driver = pool.addDriver(1, 2, 512);
    magma::MpvEntities entities;
    const int first = sheet.readAll(pool, 1, 0, entities);
    magma::MpvEntities again;
    if (sheet.readAll(pool, 1, 0, again) != first)
        std::abort();
    driver.begin();
    for (int plot = 0; plot < sheet.index().count(); ++plot) {
        std::uint32_t offset = 0, length = 0;
        if (!sheet.index().plotRange(plot, offset, length) || length == 0)
            continue;
        if (!driver.find(0, plot) && !driver.load(0, plot, offset, length, sheet.path()))
            continue;
        const int count = driver.info().entityCount();
        for (int e = count; e >= 0; --e)
            if (driver.seekRecord(e) != (e < count))
                std::abort();
    }
    driver.end();
    return 0;
}
