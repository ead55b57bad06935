#include "ttr_fixture.h"

#include "tests/support/test_support.h"

namespace tie_test {

TtrTables::TtrTables(const std::filesystem::path& folder, bool discover)
    : driver(folder.wstring() + L"/", discover, false)
{
    db.registerDriver(&driver);
}

TtrTables::~TtrTables()
{
    db.unRegisterDriver(&driver);
}

orbisk::test::tie::CodeBook writeCodeBook(const std::filesystem::path& folder, const std::string& name,
                                          const std::vector<std::wstring>& corpus)
{
    const orbisk::test::tie::CodeBook book = orbisk::test::tie::codeBookFor(corpus, 12, 8);
    orbisk::test::writeFile(folder / (name + ".tcb"), orbisk::test::tie::codeBookBytes(book));
    return book;
}

tie::attrInfo ttrColumn(const std::string& name, tie::aType type, std::uint32_t length, const std::string& coding)
{
    tie::attrInfo column(name, type);
    if (type == tie::_string || type == tie::_wstring)
        column.setLength(length);
    column.setNotNull(true);
    column.setCoding(coding);
    return column;
}

std::string le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::uint32_t le32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

std::string patched(std::string bytes, std::size_t at, const std::string& replacement)
{
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

} // namespace tie_test
