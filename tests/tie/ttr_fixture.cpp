/*
 * Keeps a ttr driver registered with a database object for the lifetime of a TtrTables, and
 * prepares the code books and column descriptions for packed test tables.
 */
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
    // The driver is declared after db and is therefore destroyed first, so it has to be
    // unregistered here.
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
    // For types other than the two text types the length argument is ignored.
    if (type == tie::_string || type == tie::_wstring)
        column.setLength(length);
    column.setNotNull(true);
    column.setCoding(coding);
    return column;
}

} // namespace tie_test
