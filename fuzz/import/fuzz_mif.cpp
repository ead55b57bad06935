// A user's MapInfo interchange file, whatever its bytes: the parser opens it or refuses its header
// with a reason, and the walk reads each object or ends naming the one it cannot read, always
// within as many objects as the file has lines, and every point converted through whatever
// coordinate system the header declares.
//
// Input: the ".mif" file.

#include "fuzz/tie/fuzz_input.h"
#include "import/meat_parser.h"

#include <algorithm>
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
    const std::string& folder = orbisk::fuzz::scratchFolder("fuzz_mif");
    orbisk::fuzz::writeInput(folder + "in.mif", data, size);
    auto parser = meatparser::createParser(meatparser::ParserMif);
    const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"in.mif";
    if (!parser->open(path)) {
        check(!parser->m_error.empty());
        return 0;
    }
    const std::size_t lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1;
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t objects = 0;
        for (bool more = true; more;) {
            more = parser->next();
            ++objects;
            check(objects <= lines);
            std::size_t points = 0;
            for (const auto& part : parser->m_parts)
                points += part.size();
            // Every point comes from a line of its own, but for ellipses and rectangles.
            check(points <= 57 * lines);
            if (!parser->m_error.empty())
                check(!more);
        }
        parser->rewind();
    }
    return 0;
}
