// Day files come from disk and may be damaged, cut short or foreign: whatever their bytes,
// opening one and reading its records must end in a refusal or in records, never in a crash, a
// huge allocation or a read past the file. A day that opens can be merged into and read again.
// Built a second time as fuzz_vhl_recovery, where the bytes are the ".new" file that an
// interrupted rewrite left in place of the day, which opening takes back.

#include "common/log_file.h"
#include "common/unicode.h"
#include "vhl/vhl_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& folder()
{
    static const std::string path = [] {
        static std::string name = "/tmp/orbisk-fuzz-vhl-XXXXXX";
        if (!::mkdtemp(name.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(name); });
        return name + "/";
    }();
    return path;
}

void readAll(vhl::VhlFile& file)
{
    vhl::VhlData record;
    const unsigned count = file.vhlDataCount();
    for (unsigned k = 0; k < count && k < 2000; ++k)
        file.vhlDataAtPosition(k, record);
    file.vhlDataFirst(record, true);
    file.vhlDataLast(record, false);
    unsigned index = 0;
    if (count > 0 && file.vhlDataAtPosition(count / 2, record))
        file.vhlDataAtTime(record.time(), record, index);
}

#ifdef FUZZ_VHL_RECOVERY
constexpr const char* kInput = "20240501.vhl.new";
constexpr const char* kOther = "20240501.vhl";
#else
constexpr const char* kInput = "20240501.vhl";
constexpr const char* kOther = "20240501.vhl.new";
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const velm::Date day(2024, 5, 1);
    std::filesystem::remove(folder() + kOther);
    {
        std::ofstream out(folder() + kInput, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring wideFolder = velm::unicode::fromUtf8(folder());
    vhl::VhlFile::vhlDataBufferFree();
    vhl::VhlFile file;
    if (!file.open(wideFolder, day, false, false, false))
        return 0;
    readAll(file);
    if (!file.bufferFileVhlData(true))
        std::abort();
    readAll(file);
    const unsigned before = file.vhlDataCount();
    vhl::VhlData added;
    added.setCoordinate(TmPoint<int>(48000000, 180000000));
    added.setDate(day);
    added.setTime(velm::Time(25, 0, 0));
    if (!file.merge(&added, 1) || file.vhlDataCount() > before + 1)
        std::abort();
    readAll(file);
    return 0;
}
