#pragma once

// Coordinates are multiples of 32 so that they survive the sheets' rounding unchanged.
// A small atlas of two open map sheets with sheet files written by the sheet writer, and an
// entity receiver that records what it is given.
//
//   "monaco_vel" (map rectangle 0..400000 on both axes):
//     mef002.mef icons: plot 0 (floor 1) two towns; plots 1 and 2 (floor 0) a grid of shops west
//       and east of x = 200000, models 0 and 1 alternating.
//     mef001.mef lines, a tree of 7 plots: plot 1 floor 0 (one road), plots 3 and 4 floor 0 (never
//       reached: plot 1 ends the descent), plot 2 absent, plots 5 and 6 floor 0.
//     mef003.mef areas: plot 0 floor 0: one square 100000..200000.
//   "andorra_vel" (map rectangle 2000000..2400000): mef002.mef icons, one shop.
// Category 2 changes band at zoom 5000 ("5" in the map description); 1 and 3 have one band.

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/mef_writer.h"
#include "tests/atlas/atlas_fixture.h"

#include <map>
#include <set>
#include <vector>

namespace entity_fixture {

using P = TmPoint<int>;

inline std::uint16_t sheetA()
{
    return velm::atlasID2Index("monaco_vel");
}
inline std::uint16_t sheetB()
{
    return velm::atlasID2Index("andorra_vel");
}

struct Key {
    int plot, entity;
    bool operator<(const Key& o) const { return plot != o.plot ? plot < o.plot : entity < o.entity; }
    bool operator==(const Key& o) const { return plot == o.plot && entity == o.entity; }
};

class Fixture {
public:
    Fixture()
    {
        const auto a = m_dir / "monaco", b = m_dir / "andorra";
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        writeIcons(a / "mef002.mef");
        writeLines(a / "mef001.mef");
        writeAreas(a / "mef003.mef");
        magma::MefWriter far(dmIcon, 1);
        far.setFloor(0, 0);
        far.addIcon(0, 0, P(2100000, 100000));
        far.write((b / "mef002.mef").wstring());
        writeIdMap(a, "monaco_vel", "0,0,400000,400000");
        writeIdMap(b, "andorra_vel", "2000000,0,2400000,400000");
        atlas_fixture::writeDescription(m_dir / "atlas.xml",
                                        atlas_fixture::sheet("earth", atlas_fixture::sheet("monaco_vel", "", a) +
                                                                          atlas_fixture::sheet("andorra_vel", "", b)));
        m_atlas = std::make_unique<AtlasTree>(
            filedriver::FilePath((m_dir / "atlas.xml").wstring()),
            std::vector<filedriver::FilePath>{(a / "id.map").wstring(), (b / "id.map").wstring()});
        m_atlas->setSheetState(L"monaco_vel", AtlasComposer::SheetOpen);
        m_atlas->setSheetState(L"andorra_vel", AtlasComposer::SheetOpen);
        orbisk::test::writeFile(m_dir / "map.xml",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map><grinder><ordered_categories>"
                                "<category id=\"1\" meaning=\"line\"/>"
                                "<category id=\"2\" meaning=\"icon\"><zooms>5</zooms><cache>4,4096</cache></category>"
                                "<category id=\"3\" meaning=\"area\"/>"
                                "</ordered_categories></grinder></map>\n");
        m_categories.configure(
            *m_atlas, beacon::XPathNode((m_dir / "map.xml").wstring().c_str(), beacon::XPathNode::FromFile), true);
    }

    AtlasTree& atlas() { return *m_atlas; }
    magma::CategorySet& categories() { return m_categories; }
    const orbisk::test::TempDir& dir() const { return m_dir; }

    // Shops of sheet A: point and identifier (plot, entity), model.
    struct Shop {
        P point;
        Key key;
        int model;
    };
    const std::vector<Shop>& shops() const { return m_shops; }
    const std::vector<Key>& towns() const { return m_towns; }
    // Lines by plot: the keys written into plots 1, 3, 4, 5 and 6.
    const std::map<int, std::vector<Key>>& roads() const { return m_roads; }

private:
    static void writeIdMap(const std::filesystem::path& folder, const std::string& id, const std::string& boundary)
    {
        orbisk::test::writeFile(
            folder / "id.map",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map_export><atlas><purpose>region</purpose>"
            "<version>1</version><data_version>28</data_version><sheet><id>" +
                id + "</id><boundary>" + boundary + "</boundary></sheet></atlas></map_export>\n");
    }

    void writeIcons(const std::filesystem::path& file)
    {
        magma::MefWriter writer(dmIcon, 2);
        writer.setFloor(0, 1);
        writer.setFloor(1, 0);
        writer.setFloor(2, 0);
        writer.addIcon(0, 0, P(100000, 100000));
        writer.addIcon(0, 0, P(300000, 300000));
        std::vector<std::pair<int, P>> added;
        int n = 0;
        for (int x = 10016; x < 400000; x += 40000)
            for (int y = 10016; y < 400000; y += 40000) {
                const int plot = x < 200000 ? 1 : 2;
                writer.addIcon(plot, static_cast<std::uint8_t>(n % 2), P(x, y));
                added.emplace_back(plot, P(x, y));
                ++n;
            }
        std::vector<std::vector<int>> index;
        writer.write(file.wstring(), &index);
        m_towns = {{0, index[0][0]}, {0, index[0][1]}};
        int k1 = 0, k2 = 0;
        for (std::size_t i = 0; i < added.size(); ++i) {
            const int plot = added[i].first;
            const int at = plot == 1 ? k1++ : k2++;
            m_shops.push_back({added[i].second,
                               {plot, index[static_cast<std::size_t>(plot)][static_cast<std::size_t>(at)]},
                               int(i % 2)});
        }
    }

    void writeLines(const std::filesystem::path& file)
    {
        magma::MefWriter writer(dmLine, 3);
        // Each plot's road lies in its own part of the sheet.
        const std::map<int, std::vector<P>> roads = {
            {1, {P(10016, 10016), P(150016, 150016)}},
            {3, {P(20000, 30016), P(60000, 30016)}},
            {4, {P(120000, 30016), P(160000, 30016)}},
            {5, {P(220000, 300000), P(260000, 300000)}},
            {6, {P(320000, 300000), P(360000, 320000), P(390016, 390016)}},
        };
        for (int plot = 0; plot < 7; ++plot)
            writer.setFloor(plot, plot == 0 ? 1 : 0);
        for (const auto& [plot, points] : roads)
            writer.addShape(plot, 2, 0, points.data(), static_cast<int>(points.size()));
        std::vector<std::vector<int>> index;
        writer.write(file.wstring(), &index);
        for (const auto& [plot, points] : roads)
            m_roads[plot].push_back({plot, index[static_cast<std::size_t>(plot)][0]});
    }

    static void writeAreas(const std::filesystem::path& file)
    {
        magma::MefWriter writer(dmArea, 1);
        writer.setFloor(0, 0);
        const P square[] = {P(100000, 100000), P(200000, 100000), P(200000, 200000), P(100000, 200000)};
        writer.addShape(0, 0, 0, square, 4);
        writer.write(file.wstring());
    }

    orbisk::test::TempDir m_dir;
    std::unique_ptr<AtlasTree> m_atlas;
    magma::CategorySet m_categories;
    std::vector<Shop> m_shops;
    std::vector<Key> m_towns;
    std::map<int, std::vector<Key>> m_roads;
};

// Records every entity it is given, in map units (its projector keeps earth coordinates).
class Recorder : public magma::EntityProcessor {
public:
    Recorder()
    {
        m_projector.setCalculateRecipe("[Null()]");
        m_pProjector = &m_projector;
    }
    void start() override { ++starts; }
    bool pickup() override
    {
        ids.push_back(m_cache.ids);
        points.emplace_back(m_cache.points, m_cache.points + m_cache.count);
        return limit < 0 || static_cast<int>(ids.size()) < limit;
    }
    std::set<Key> keys(std::uint16_t sheet) const
    {
        std::set<Key> out;
        for (const MpvIdsEx& id : ids)
            if (id.m_sheet == sheet)
                out.insert({id.m_plot, id.m_entity});
        return out;
    }

    convertor::PlanarProjector m_projector;
    std::vector<MpvIdsEx> ids;
    std::vector<std::vector<P>> points;
    int starts = 0;
    int limit = -1;
};

} // namespace entity_fixture
