// Lookup-table files come with the map data: any bytes must open or be refused cleanly, and
// lookups in an opened file must stay inside it, for all three kinds of values.

#include "fuzz_input.h"
#include "tests/tools/tcb_writer.h"
#include "tests/tools/tie_samples.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/tth_file_int.h"
#include "tie_driver/tth/tth_file_string.h"
#include "tie_driver/tth/tth_file_wstring_compress.h"

#include <cstddef>
#include <cstdint>

using namespace tie_engine;

namespace {

// Set once before the first input and then shared by all runs; the compressed reader dereferences
// it without a check.
CompressCanHuff* g_houseNumbers = nullptr;

template <class Reader>
void lookUp(Reader& reader, const std::uint8_t* data, std::size_t size)
{
    // Keys of one, two and three values go to every reader, whatever the file holds.
    std::vector<std::vector<std::uint32_t>> keys = {{0}, {1}, {7, 1}, {100, 0}, {101, 1}, {3, 0, 0}};
    // Input bytes add at most six keys, one from every 37th offset: bytes 01 02 03 04 05 give
    // {0x030201, 5}. With 45 bytes, offsets 0 and 37 both fit.
    for (std::size_t i = 0; i + 8 <= size && keys.size() < 12; i += 37)
        keys.push_back({std::uint32_t(data[i] | data[i + 1] << 8 | data[i + 2] << 16), data[i + 4]});
    for (const auto& key : keys) {
        // Caught for each key, so a refused lookup does not end the rest.
        try {
            reader.find(key);
        } catch (const velm::exception&) {
        }
    }
}

// A refusal while opening skips the lookups and returns normally, so the next kind of reader still
// gets the same file.
template <class Reader, class... Arguments>
void openAndLookUp(const std::uint8_t* data, std::size_t size, const std::wstring& path, Arguments&... arguments)
{
    try {
        Reader reader(path, arguments...);
        lookUp(reader, data, size);
    } catch (const velm::exception&) {
    }
}

} // namespace

// The book has its own in-memory name, so rewriting the table for each input leaves it intact. Its
// init is outside any try: a refused book ends the process.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    const std::string book = orbisk::test::tie::codeBookBytes(orbisk::test::tie::houseNumberBook());
    const std::wstring path = orbisk::fuzz::inputFile(reinterpret_cast<const std::uint8_t*>(book.data()),
                                                      book.size(), "house_number.tcb");
    g_houseNumbers = new CompressCanHuff;
    g_houseNumbers->init(path, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = orbisk::fuzz::inputFile(data, size, "table.tth");
    openAndLookUp<TthFileInt>(data, size, path);
    openAndLookUp<TthFileString>(data, size, path);
    openAndLookUp<TthFileWstringCompress>(data, size, path, *g_houseNumbers);
    return 0;
}
