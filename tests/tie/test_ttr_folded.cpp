// Packed tables that keep the folded keys of a text column: the searches by collation find the same
// rows as over a table without them, and a table whose keys cannot be trusted, or a reader that
// knows nothing of them, still reads every value.

#include "query_fixture.h"
#include "ttr_fixture.h"

#include "tests/support/test_support.h"
#include "tie_base/collate.h"
#include "tie_base/node_collation.h"
#include "tie_base/query.h"
#include "tie_driver/ttr/relation_ttr.h"
#include "tie_driver/ttr/ttr_col_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using tie_engine::relationTtr2;
using tie_engine::ttrColumnHeader;
using tie_engine::ttrHeader;

namespace {

namespace fs = std::filesystem;

// Accents and other scripts, an empty name, a name whose key is too long for a run, units from
// U+1000 up, and "Bexrno", whose "x" the code book cannot store (the table holds "Berno").
std::vector<std::wstring> names()
{
    return {L"Zürich", L"Ústí nad Labem",   L"",       L"České Budějovice", L"Sankt-Peterburg", L"Москва",
            L"Kyōto 京都", std::wstring(33000, L'Ä'), L"Berlin", L"Bernau",           L"Bexrno",          L"Ærø"};
}

const std::vector<std::wstring> kPatterns = {L"",    L"er",  L"ERL", L"ue",   L"ae",   L"nad", L"osk", L"kyoto",
                                             L"o  ", L"aea", L"ern", L"exr",  L"AEROE", L"b",  L"zzz", L"Ä"};

enum class Search { middle, begin, words };

// The rows found, one text each: the ID and the name (a long name by its beginning and length).
using Found = std::map<std::wstring, std::vector<std::wstring>>;

std::vector<std::wstring> readable(const std::vector<atom>& values)
{
    std::vector<std::wstring> rows;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const std::wstring name = values[i + 1].getWstring();
        rows.push_back(std::to_wstring(values[i].getInt()) + L" " +
                       (name.size() > 20 ? name.substr(0, 20) + L"... (" + std::to_wstring(name.size()) + L")" : name));
    }
    return rows;
}

std::unique_ptr<predicate> search(Search kind, const std::string& table, const valueNode& pattern)
{
    const argNode name(table, "NAME");
    switch (kind) {
    case Search::middle:
        return std::make_unique<MiddleLikeWstringNode>(name, pattern);
    case Search::begin:
        return std::make_unique<BeginLikeWstringNode>(name, pattern);
    case Search::words:
        break;
    }
    return std::make_unique<WordsBeginWstringNode>(name, pattern);
}

// Writes the table "<table>" of ID and NAME, NAME compressed and folded as asked.
void writeTable(const fs::path& folder, const std::string& table, bool folded)
{
    std::vector<std::wstring> corpus = names();
    corpus.pop_back();
    corpus[10] = L"Berno";
    corpus.push_back(L"Ærø");
    writeCodeBook(folder, "names", corpus);
    TtrTables tables(folder);
    attrInfo name = ttrColumn("NAME", _wstring, 0, "names");
    name.setFolded(folded);
    tables.db.createRelation("ttr", table, {ttrColumn("ID", _int), name}, nullptr);
    std::vector<atom> rows;
    const std::vector<std::wstring> all = names();
    for (std::size_t i = 0; i < all.size(); ++i)
        rows.insert(rows.end(), {atom(static_cast<int>(i), _int), atom(all[i])});
    insertRows(tables.db, table, {"ID", "NAME"}, rows);
}

// Every search of every pattern: the IDs and names found, through one query per kind run again
// with each pattern (as a search box does), and the rows of a conjunction of the three.
Found answers(const fs::path& folder, const std::string& table)
{
    TtrTables tables(folder);
    Found found;
    for (const auto& [kind, word] : {std::pair{Search::middle, L"middle "}, std::pair{Search::begin, L"begin "},
                                     std::pair{Search::words, L"words "}}) {
        query q(&tables.db, oneRelation(_select, relItem(table), {"ID", "NAME"}, {},
                                        *search(kind, table, argNode("pattern"))));
        for (const std::wstring& pattern : kPatterns) {
            q.parameter("pattern", atom(pattern));
            found[word + pattern] = readable(q.exec() ? q.fetchArray() : std::vector<atom>{});
        }
    }
    andNode both;
    both.addChild(search(Search::middle, table, constNode(std::wstring(L"r"))).release());
    both.addChild(search(Search::words, table, constNode(std::wstring(L"be"))).release());
    both.addChild(new greaterInt(argNode(table, "ID"), constNode(8)));
    found[L"all three"] = readable(selectAll(tables.db, table, {"ID", "NAME"}, both));
    return found;
}

// What folding the stored names finds, pattern by pattern.
Found expected()
{
    const Collate collate;
    std::vector<std::wstring> stored = names();
    stored[10] = L"Berno";
    std::map<std::wstring, std::vector<atom>> found;
    for (const std::wstring& pattern : kPatterns) {
        const std::string wanted = collate.getSortKeySafeAndSlow(pattern).dump();
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const std::string key = collate.getSortKey(stored[i]).dump();
            const std::vector<atom> row = {atom(static_cast<int>(i), _int), atom(stored[i])};
            if (Collate::SortKey::contains(key, wanted))
                found[L"middle " + pattern].insert(found[L"middle " + pattern].end(), row.begin(), row.end());
            if (Collate::SortKey::beginsWith(key, wanted))
                found[L"begin " + pattern].insert(found[L"begin " + pattern].end(), row.begin(), row.end());
            if (Collate::SortKey::wordsBeginWith(key, wanted))
                found[L"words " + pattern].insert(found[L"words " + pattern].end(), row.begin(), row.end());
        }
        for (const wchar_t* word : {L"middle ", L"begin ", L"words "})
            found.try_emplace(word + pattern);
    }
    found[L"all three"] = {atom(9, _int), atom(std::wstring(L"Bernau")), atom(10, _int), atom(std::wstring(L"Berno"))};
    Found rows;
    for (const auto& [search, values] : found)
        rows[search] = readable(values);
    return rows;
}

std::size_t nameHeaderAt()
{
    return ttrHeader::kSize + 4 + ttrColumnHeader::kSize;
}

} // namespace

// The folded table reads back what was written, says it keeps folded keys, and every search finds
// what folding the stored names finds, as over the same table without the keys.
TEST(TtrFolded, SearchesFindTheSameRowsWithAndWithoutFoldedKeys)
{
    TempDir dir;
    writeTable(dir.path(), "plain", false);
    writeTable(dir.path(), "folded", true);

    TtrTables tables(dir.path());
    auto* folded = static_cast<relationTtr2*>(tables.db.rel("folded"));
    auto* plain = static_cast<relationTtr2*>(tables.db.rel("plain"));
    ASSERT_NE(folded, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(folded->attribute("NAME")->folded());
    EXPECT_FALSE(plain->attribute("NAME")->folded());
    EXPECT_FALSE(folded->attribute("ID")->folded());
    EXPECT_NE(folded->foldedAreaLength(), 0u);
    EXPECT_EQ(plain->foldedAreaLength(), 0u);
    EXPECT_EQ(selectAll(tables.db, "folded", {"ID", "NAME"}), selectAll(tables.db, "plain", {"ID", "NAME"}));

    const auto wanted = expected();
    EXPECT_EQ(answers(dir.path(), "plain"), wanted);
    EXPECT_EQ(answers(dir.path(), "folded"), wanted);
}

// The bytes of the folded area, and tables whose keys cannot be used: another folding's stamp, a
// closing length beyond the file, a record's run outside the area, and a reader that knows no
// folded keys (the flag taken away). Each finds the same rows by folding the values.
TEST(TtrFolded, KeysThatCannotBeTrustedAreFoldedAgain)
{
    TempDir dir;
    writeTable(dir.path(), "folded", true);
    const std::string bytes = readFile(dir / "folded.ttr");
    const std::size_t size = bytes.size();
    const std::uint32_t length = le32At(bytes, size - 4);
    ASSERT_GT(length, 8u);
    ASSERT_LT(length, size);
    EXPECT_EQ(le32At(bytes, size - length), Collate::foldingStamp());
    EXPECT_EQ(le32At(bytes, nameHeaderAt() + 12) & ttrColumnHeader::flagFolded, ttrColumnHeader::flagFolded);
    // Record 0 ("Zürich"): its key's run in the NAME column's record bytes.
    const std::size_t record = le32At(bytes, 20);
    const std::size_t field = record + le32At(bytes, nameHeaderAt() + 8);
    EXPECT_EQ(le32At(bytes, field), 4u);
    EXPECT_EQ(bytes.substr(size - length + 4, 7), "ZUERICH");
    // Record 7, the name whose key is too long for a run, has none.
    const std::size_t recordSize = le32At(bytes, 16);
    EXPECT_EQ(le32At(bytes, field + 7 * recordSize), 0u);

    // The searches read the stored keys: a key changed in the file changes what they find.
    const std::string changedKey = patched(bytes, size - length + 4, std::string("XXXXXXX"));
    TempDir changed;
    fs::copy_file(dir / "names.tcb", changed / "names.tcb");
    writeFile(changed / "folded.ttr", changedKey);
    ASSERT_FALSE(expected().at(L"middle ue").empty());
    EXPECT_TRUE(answers(changed.path(), "folded").at(L"middle ue").empty());

    const std::uint32_t flags = le32At(bytes, nameHeaderAt() + 12);
    // Each from the file with record 0's key changed: only a reader that folds its value finds it.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"another stamp", patched(changedKey, size - length, le32(Collate::foldingStamp() + 1))},
        {"length beyond the file", patched(changedKey, size - 4, le32(static_cast<std::uint32_t>(size)))},
        {"run outside the area", patched(changedKey, field, le32(length))},
        {"no flag", patched(changedKey, nameHeaderAt() + 12, le32(flags & ~ttrColumnHeader::flagFolded))},
    };
    const auto wanted = expected();
    for (const auto& [what, file] : damaged) {
        SCOPED_TRACE(what);
        TempDir other;
        fs::copy_file(dir / "names.tcb", other / "names.tcb");
        writeFile(other / "folded.ttr", file);
        EXPECT_EQ(answers(other.path(), "folded"), wanted);
    }
}
