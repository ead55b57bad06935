/*
 * Builds three small tables through the storage engine in a scratch folder and returns the bytes
 * of the files it leaves there. The code book goes to disk first, then a driver for that folder is
 * registered with a local database object. Each table is created and filled from one column list,
 * which must be the same in both steps. The files are read back only after the driver is
 * unregistered.
 */
#include "tests/tools/ttr_samples.h"

#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <fstream>
#include <iterator>

namespace orbisk::test::tie {

namespace {

::tie::attrInfo column(const std::string& name, ::tie::aType type, std::uint32_t length = 0,
                       const std::string& coding = "")
{
    ::tie::attrInfo attr(name, type);
    if (type == ::tie::_string || type == ::tie::_wstring)
        attr.setLength(length);
    attr.setNotNull(true);
    attr.setCoding(coding);
    return attr;
}

// The rows come as one flat list, row after row in column order, so its size must be a multiple of
// the column count: the four atoms given for "fixed" make two rows of two columns.
void insert(::tie::base& db, const std::string& table, const std::vector<::tie::attrInfo>& columns,
            const std::vector<::tie::atom>& rows)
{
    std::vector<::tie::projItem> inputs;
    for (const ::tie::attrInfo& attr : columns)
        inputs.emplace_back(::tie::reference(table, attr.name()));
    ::tie::query q(&db, ::tie::scheme(::tie::_insert, {::tie::relItem(table)}, {}, inputs,
                                      ::tie::predItem(::tie::trueNode()), ::tie::_cross));
    q.exec();
    // With no rows the insert is still executed but receives no input, which is the case of the
    // table "empty".
    if (!rows.empty())
        q.inputArray(rows);
    q.free(true, true);
}

// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened yields an
// empty string, not an error.
std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<Sample> ttrSamples(const std::filesystem::path& scratch)
{
    using namespace ::tie;
    // The temporary stream is closed at the end of this statement, so the book is complete on disk
    // before the driver exists.
    std::ofstream(scratch / ttrSampleBookName(), std::ios::binary) << codeBookBytes(placeNamesBook());
    const std::vector<std::wstring> names = placeNames();

    base db;
    tie_engine::driverTtr driver(scratch.wstring() + L"/", false, false);
    db.registerDriver(&driver);

    attrInfo row = column("ROW", _uint);
    row.setUnique(true);
    const std::vector<attrInfo> kinds = {row,
                                         column("I", _int),
                                         column("S16", _short),
                                         column("UC", _uchar),
                                         column("I24", _3char),
                                         column("L", _longlong),
                                         column("D", _double),
                                         column("FS", _string, 6),
                                         column("FW", _wstring, 5),
                                         column("NAME", _wstring, 0, "names"),
                                         column("PLACE", _string, 0, "names"),
                                         column("NOTE", _wstring)};
    std::vector<atom> rows;
    // Names are taken in turn and start again when there are fewer than six, so the list must not
    // be empty. Row 2 holds 2, -2000, -1, 202, -2, -17179869184, 1.0 and "xx" in its first eight
    // columns; row 0 has an empty FS.
    for (int i = 0; i < 6; ++i) {
        const std::wstring& name = names[static_cast<std::size_t>(i) % names.size()];
        rows.insert(rows.end(), {atom(i, _uint), atom(-i * 1000, _int), atom(i - 3, _short), atom(200 + i, _uchar),
                                 atom(-i, _3char), atom(-(1LL << 33) * i, _longlong), atom(i * 0.5, _double),
                                 atom(std::string(static_cast<std::size_t>(i), 'x')), atom(std::wstring(L"ab")),
                                 atom(name), atom(std::string("Encamp")), atom(std::wstring(L"n") + name)});
    }
    db.createRelation("ttr", "kinds", kinds, L"Every kind");
    insert(db, "kinds", kinds, rows);

    const std::vector<attrInfo> fixed = {column("A", _ushort), column("B", _3uchar)};
    db.createRelation("ttr", "fixed", fixed, nullptr);
    // The second row holds the largest unsigned values of 16 and 24 bits.
    insert(db, "fixed", fixed, {atom(1, _ushort), atom(2, _3uchar), atom(65535, _ushort), atom(16777215, _3uchar)});

    const std::vector<attrInfo> empty = {column("NAME", _wstring, 0, "names")};
    db.createRelation("ttr", "empty", empty, nullptr);
    insert(db, "empty", empty, {});
    // The driver was declared after the database, so it is destroyed first; it is taken out of the
    // database before that happens.
    db.unRegisterDriver(&driver);

    std::vector<Sample> samples;
    for (const char* table : {"kinds", "fixed", "empty"})
        samples.push_back({"fuzz_ttr", std::string(table) + ".ttr", contents(scratch / (std::string(table) + ".ttr"))});
    return samples;
}

} // namespace orbisk::test::tie
