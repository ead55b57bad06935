// A user's dBASE table, whatever its bytes: the parser opens it or refuses it with a reason, and
// the walk delivers each record with one value per column, or ends with the record named.
//
// Input: the table; a first byte below 8 also writes a ".cpg" file naming one of a few code pages.

#include "fuzz/tie/fuzz_input.h"
#include "import/meat_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
    static const char* const kCodePages[] = {"UTF-8", "ANSI 1250", "1251", "CP437", "GBK", "8859-5", "nonsense", ""};
    const std::string& folder = orbisk::fuzz::scratchFolder("fuzz_dbase");
    std::remove((folder + "in.cpg").c_str());
    if (size > 0 && data[0] < 8) {
        const std::string codePage = kCodePages[data[0]];
        orbisk::fuzz::writeInput(folder + "in.cpg", reinterpret_cast<const std::uint8_t*>(codePage.data()),
                                 codePage.size());
    }
    orbisk::fuzz::writeInput(folder + "in.dbf", data, size);

    auto parser = meatparser::createParser(meatparser::ParserDbf);
    const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"in.dbf";
    if (!parser->open(path)) {
        check(!parser->m_error.empty());
        return 0;
    }
    check(parser->m_recordCount >= 0 && !parser->m_columns.empty());
    int records = 0;
    for (bool more = parser->m_recordCount > 0; more;) {
        more = parser->next();
        ++records;
        check(parser->m_values.size() == parser->m_columns.size());
        check(records <= parser->m_recordCount);
    }
    return 0;
}
