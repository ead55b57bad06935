// The open sheets as the settings keep them: imports by their folders, which stay when the next
// start deals the import numbers out anew.

#include "atlas/atlas_tree.h"
#include "main/src/stored_sheets.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using atlas_fixture::sheet;
using atlas_fixture::writeDescription;
using atlas_fixture::writeImport;

// The id of the import sheet of that caption.
QString importId(const AtlasComposer& atlas, const std::wstring& caption)
{
    for (const std::wstring& id : atlas.sheetSafe(L"import").subSheets)
        if (atlas.sheetSafe(id).caption == caption)
            return QString::fromStdWString(id);
    return {};
}

TEST(StoredSheets, ImportsAreKeptByTheirFoldersAndFoundUnderTheNumbersOfTheNextStart)
{
    const orbisk::test::TempDir dir;
    writeDescription(dir / "atlas.xml", sheet("earth", sheet("monaco_vel")),
                     "<import_digger>__APPPATH__imports</import_digger>");
    writeImport(dir / "imports" / "Quays", L"Quays");
    writeImport(dir / "imports" / "Rocks, 100%", L"Rocks");
    const auto first = std::make_unique<AtlasTree>((dir / "atlas.xml").wstring());
    const QString quays = importId(*first, L"Quays"), rocks = importId(*first, L"Rocks");
    ASSERT_FALSE(quays.isEmpty() || rocks.isEmpty());
    const QString text = tavila::stored_sheets::text(*first, {QStringLiteral("monaco_vel"), rocks, quays});
    EXPECT_EQ(text, QStringLiteral("monaco_vel,import:Rocks%2C 100%25,import:Quays"));

    // The next start reads more imports and numbers them all anew.
    for (const char* name : {"Anchors", "Berths", "Cranes"})
        writeImport(dir / "imports" / name, std::wstring(name, name + std::strlen(name)));
    const auto next = std::make_unique<AtlasTree>((dir / "atlas.xml").wstring());
    EXPECT_EQ(tavila::stored_sheets::ids(*next, text),
              (QStringList{QStringLiteral("monaco_vel"), importId(*next, L"Rocks"), importId(*next, L"Quays")}));
    // A removed import is left out; the numbered form of an older setting, and empty parts, stay.
    EXPECT_EQ(tavila::stored_sheets::ids(*next, QStringLiteral("import:Gone,,import_3,monaco_vel")),
              (QStringList{QString(), QStringLiteral("import_3"), QStringLiteral("monaco_vel")}));
}

} // namespace
