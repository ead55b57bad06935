#pragma once

// A map opened the way the map view opens it, over an atlas that the atlas builder makes from an
// OpenStreetMap extract: the atlas tree with its sheet open, the categories, the data provider,
// the packed tables in the table database with the database configuration, the style album with
// its pictures and fonts, the drawer cabinet and the label retriever; and one view over it that
// draws into a Qt image. Shared by the view's picture tests and its benchmark.

#include "atlas/atlas_tree.h"
#include "common/unicode.h"
#include "common/xpath_node.h"
#include "crust/full_retriever.h"
#include "crust/view_core.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "ptolemaios/album.h"
#include "ptolemaios/canvas_qt.h"
#include "ptolemaios/drawer.h"
#include "tie_base/base.h"
#include "tie_deps/dbs_config.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tools/atlas_builder/atlas_builder.h"

#include <cstdio>
#include <memory>
#include <string>

namespace crust_test {

class OpenMap {
public:
    OpenMap(const atlasgen::AtlasReport& report, const std::wstring& scheme)
        : atlas(filedriver::FilePath(report.description.wstring())), provider(categories), driver(atlas, true, true)
    {
        atlas.setInstalledSheets(L"", true);
        atlas.setSheetState(AtlasComposer::SheetClosed);
        atlas.setSheetState(velm::unicode::fromUtf8(report.sheetId), AtlasComposer::SheetOpen);
        const beacon::XPathNode map(atlas.item(L"mpv_map").c_str(), beacon::XPathNode::FromFile);
        categories.configure(atlas, map, true);
        provider.configure(atlas, true);
        driver.setCommonCodeBookPath(atlas.item(L"dbs_codebooks"));
        db.registerDriver(&driver);
        Identity translate;
        config.init(atlas.item(L"dbs_config"), translate, {L"D"}, nullptr);

        album = std::make_unique<ptolemaios::Album>(filedriver::FilePath(atlas.item(L"mpv_style")));
        album->setPicturePath(filedriver::FilePath(atlas.item(L"images")).completeDirectoryName().c_str());
        for (const std::wstring& folder : atlas.item(L"font_path", L"."))
            album->addFontPath(folder);
        album->poluteFonts();
        album->setScheme(scheme);
        cabinet = std::make_unique<ptolemaios::DrawerCabinet>(*album);
        cabinet->configure(atlas, map, true);
        retriever.configure(atlas, &db, &config);

        view = std::make_unique<crust::ViewCore>(provider, canvas, *cabinet);
        char recipe[64];
        std::snprintf(recipe, sizeof recipe, "[Flatten(%lf)]", report.boundary.cty() / 3600000.0);
        view->setMapProjection(recipe, report.boundary);
        view->setMinZoom(1);
        view->useTextPlacing(&retriever);
        view->synchronise(nullptr);
    }
    ~OpenMap()
    {
        view.reset();
        retriever.suspend();
        db.unRegisterDriver(&driver);
    }
    OpenMap(const OpenMap&) = delete;
    OpenMap& operator=(const OpenMap&) = delete;

    // Shows the view of that size at the earth point, zoom (zoom/1000 metres a pixel), rotation
    // and tilt (radians), and draws it.
    void draw(int width, int height, const TmPoint<int>& centre, int zoom, double rotation, double tilt)
    {
        view->resize(width, height);
        TmPoint<int> at = centre;
        view->setView(&at, &zoom, &rotation, &tilt);
        view->updateCanvas();
    }

    AtlasTree atlas;
    magma::CategorySet categories;
    magma::DataProvider provider;
    tie_engine::driverTtr driver;
    tie::base db;
    tie_deps::DbsConfig config;
    std::unique_ptr<ptolemaios::Album> album;
    std::unique_ptr<ptolemaios::DrawerCabinet> cabinet;
    crust::FullRetriever retriever;
    canvas::CanvasQt canvas;
    std::unique_ptr<crust::ViewCore> view;

private:
    class Identity : public tie_deps::TranslateCbk {
    public:
        std::wstring translate(const std::wstring& text) override { return text; }
    };
};

} // namespace crust_test
