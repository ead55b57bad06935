#pragma once

// A map view over an atlas without sheets: a style album written by the test, a map document
// with map categories, and user categories whose entities the test puts into memory. The view
// draws into a Qt image (QT_QPA_PLATFORM=offscreen).

#include "atlas/atlas_tree.h"
#include "crust/accessor_map_layer.h"
#include "crust/view_core.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "ptolemaios/album.h"
#include "ptolemaios/canvas_qt.h"
#include "ptolemaios/drawer.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace crust_test {

inline const char* kStyle = R"(<?xml version="1.0" encoding="utf-8"?>
<style>
  <all_schemes><scheme><scheme_id>default</scheme_id><name>Day</name></scheme></all_schemes>
  <all_drawers>
    <drawer><id type="line">road</id><props scheme="default">6|1|0|round|round|#FFFFFF|#808080|#808080|solid</props></drawer>
    <drawer><id type="area">park</id><props scheme="default">#C0E0C0|#80A080|#808080|solid</props></drawer>
    <drawer><id type="text">name</id><props scheme="default">DejaVu Sans|Regular|12|8|0|0|#FFFFFF|#000000|#000000|no|no|left|middle|none|0</props></drawer>
    <drawer><id type="overall">all</id><props scheme="default">#F0F0E0|#4080C0</props></drawer>
  </all_drawers>
</style>
)";

// Categories 7 (lines), 12 (texts) and 20 (areas), in that drawing order, and any further ones.
inline std::string mapXml(const std::string& further = {})
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<map><grinder><grinder_main><overall style="all"/></grinder_main><ordered_categories>
<category id="20" meaning="area"><model id="0"><drawer meaning="area" purpose="main" status="visible"><face style="park"/></drawer></model></category>
<category id="7" meaning="line"><model id="0"><drawer meaning="line" purpose="main" status="visible"><face style="road"/></drawer>
<drawer meaning="text" purpose="streetname" status="visible"><face style="name"/></drawer></model></category>
<category id="12" meaning="text"><model id="0"><drawer meaning="text" purpose="main" status="visible"><face style="name"/></drawer></model></category>
)" + further + R"(</ordered_categories></grinder></map>
)";
}

struct ViewWorld {
    orbisk::test::TempDir dir;
    std::unique_ptr<AtlasTree> atlas;
    std::unique_ptr<ptolemaios::Album> album;
    std::unique_ptr<ptolemaios::DrawerCabinet> cabinet;
    magma::CategorySet categories;
    std::unique_ptr<magma::DataProvider> provider;
    canvas::CanvasQt canvas;

    explicit ViewWorld(const std::string& furtherCategories = {})
    {
        orbisk::test::writeFile(dir / "style.xml", kStyle);
        orbisk::test::writeFile(dir / "map.xml", mapXml(furtherCategories));
        orbisk::test::writeFile(dir / "atlas.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description>"
                                                   "<atlas><sheet><id>earth</id></sheet></atlas><app/>"
                                                   "</atlas_description>\n");
        atlas = std::make_unique<AtlasTree>((dir / "atlas.xml").wstring());
        album = std::make_unique<ptolemaios::Album>((dir / "style.xml").wstring());
        album->addFontPath(L"/usr/share/fonts/truetype/dejavu");
        album->poluteFonts();
        album->setScheme(L"default");
        cabinet = std::make_unique<ptolemaios::DrawerCabinet>(*album);
        const beacon::XPathNode map((dir / "map.xml").wstring().c_str(), beacon::XPathNode::FromFile);
        categories.configure(*atlas, map, true);
        cabinet->configure(*atlas, map, true);
        provider = std::make_unique<magma::DataProvider>(categories);
        provider->configure(*atlas, false);
    }

    // A user category in the categories, the provider and the cabinet.
    magma::EntityHolder& userCategory(std::uint16_t id, DataMeaning meaning, int models)
    {
        categories.createCategory(id, meaning, models);
        provider->createCategory(id, meaning, models);
        cabinet->createCategory(id, meaning, models);
        return *provider->categoryHolder(id);
    }

    // A user category of one model whose icons show the picture (saved as a file under that
    // name), with further settings of its drawer; null when the file or a setting fails.
    magma::EntityHolder* userPictures(std::uint16_t id, const QImage& picture, const std::string& name,
                                      std::initializer_list<std::pair<const wchar_t*, std::wstring>> settings)
    {
        const std::filesystem::path file = dir / name;
        if (!picture.save(QString::fromStdString(file.string())))
            return nullptr;
        magma::EntityHolder& holder = userCategory(id, dmIcon, 1);
        if (!cabinet->setModelParam(id, 0, L"filename", file.wstring()))
            return nullptr;
        for (const auto& [key, value] : settings)
            if (!cabinet->setModelParam(id, 0, key, value))
                return nullptr;
        return &holder;
    }
};

// Adds an entity of that shape to a holder; earth units are pixels in the fixture view.
inline void add(magma::EntityHolder& holder, std::uint16_t index, std::uint8_t model, DataMeaning type,
                std::vector<TmPoint<int>> points, const wchar_t* text = nullptr)
{
    magma::MpvData data;
    data.ids = MpvIdsEx(MpvIds(holder.idCategory(), 0, 0, index), model, 0);
    data.type = type;
    data.points = points.data();
    data.count = static_cast<int>(points.size());
    data.text = text;
    holder.addEntity(data, true);
}

} // namespace crust_test
