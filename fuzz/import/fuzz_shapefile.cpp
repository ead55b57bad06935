// A user's shapefile, whatever its bytes: the parser opens it or refuses it, and every record
// reads or ends the walk with a reason, never past the file or without end.
//
// Input: two bytes (little-endian) that give the length of the index, the index, then the main
// file.

#include "fuzz/tie/fuzz_input.h"
#include "import/meat_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t indexSize = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const std::string& folder = orbisk::fuzz::scratchFolder("fuzz_shapefile");
    orbisk::fuzz::writeInput(folder + "in.shx", data + 2, indexSize);
    orbisk::fuzz::writeInput(folder + "in.shp", data + 2 + indexSize, size - 2 - indexSize);

    auto parser = meatparser::createParser(meatparser::ParserShp);
    const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"in.shp";
    if (!parser->open(path)) {
        check(!parser->m_error.empty());
        return 0;
    }
    check(parser->m_recordCount >= 0);
    int records = 0;
    for (bool more = true; more && records <= parser->m_recordCount;) {
        more = parser->next();
        ++records;
        std::size_t points = 0;
        for (const auto& part : parser->m_parts)
            points += part.size();
        check(points <= size);
    }
    check(records <= parser->m_recordCount + 1);
    return 0;
}
