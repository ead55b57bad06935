#pragma once

// Atlas descriptions, data-set descriptions and import folders written by the tests, and a small
// atlas built from them: an earth holding A (with A1) and B, A1 a folder with "id.map", B packed
// into an archive, and one imported data set.

#include "atlas/atlas_tree.h"
#include "atlas/import_config.h"
#include "common/filedriver/velm_archive.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace atlas_fixture {

// One "sheet" element: its id, an optional data folder and whatever else goes inside it.
inline std::string sheet(const std::string& id, const std::string& inner = "", const std::filesystem::path& data = {})
{
    std::string xml = "<sheet><id>" + id + "</id>";
    if (!data.empty())
        xml += "<data_path>" + data.string() + "</data_path>";
    return xml + inner + "</sheet>";
}

inline void writeDescription(const std::filesystem::path& file, const std::string& sheets, const std::string& app = "")
{
    orbisk::test::writeFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas>" + sheets +
                                      "</atlas><app>" + app + "</app></atlas_description>\n");
}

inline void writeIdMap(const std::filesystem::path& folder, unsigned dataVersion, const std::string& purpose = "region",
                       unsigned vendor = 0)
{
    std::filesystem::create_directories(folder);
    orbisk::test::writeFile(folder / "id.map", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map_export><atlas>"
                                               "<purpose>" +
                                                   purpose +
                                                   "</purpose><version>202603100</version>"
                                                   "<data_version>" +
                                                   std::to_string(dataVersion) +
                                                   "</data_version>"
                                                   "<data_vendor_id>" +
                                                   std::to_string(vendor) +
                                                   "</data_vendor_id>"
                                                   "</atlas></map_export>\n");
}

// An imported data set in its own folder: a configuration of that name and version.
inline void writeImport(const std::filesystem::path& folder, const std::wstring& name, int version = 1000)
{
    std::filesystem::create_directories(folder);
    ImportConfig config;
    config.m_name = name;
    config.m_version = version;
    config.save((folder / "digger_config.xml").wstring());
}

inline void touch(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    std::filesystem::create_directories(folder);
    for (const std::string& name : names)
        orbisk::test::writeFile(folder / name, "x");
}

// The fixture atlas in a folder of its own.
class FixtureAtlas {
public:
    FixtureAtlas()
    {
        writeIdMap(m_dir / "A1", 28);
        touch(m_dir / "A1", {"m012.mef", "roads.ttr", "roads_name.thf"});
        touch(m_dir / "packing", {"poi.ttr", "m003.mef"});
        filedriver::VelmArchive::pack(
            (m_dir / "B.mca").wstring(),
            {(m_dir / "packing" / "poi.ttr").wstring(), (m_dir / "packing" / "m003.mef").wstring()}, {},
            {{L"sheet_id", L"B"},
             {L"data_version", L"27"},
             {L"data_vendor_id", L"3"},
             {L"purpose", L"region"},
             {L"boundary", L"1,2,3,4"},
             {L"version", L"202603100"}});
        writeImport(m_dir / "imports" / "shops", L"Shops");
        touch(m_dir / "imports" / "shops", {"import.ttr", "import.mef"});
        writeDescription(m_dir / "atlas.xml",
                         sheet("earth", "<caption>Earth</caption>" +
                                            sheet("A", sheet("A1", "<level>country</level>", m_dir / "A1")) +
                                            sheet("B", "", m_dir / "B.mca")),
                         "<import_digger>__APPPATH__imports</import_digger><mpv_map>__APPPATH__maps\\map.xml</mpv_map>"
                         "<language><id>cs</id><name>Czech</name></language>"
                         "<language><id>en</id><name>English</name></language>");
    }

    std::unique_ptr<AtlasTree> open() const { return std::make_unique<AtlasTree>(description()); }
    filedriver::FilePath description() const { return (m_dir / "atlas.xml").wstring(); }
    const orbisk::test::TempDir& dir() const { return m_dir; }

private:
    orbisk::test::TempDir m_dir;
};

} // namespace atlas_fixture
