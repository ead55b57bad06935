// The embedded map control: the host's numbers for the categories it makes, and a map window of
// the control placed in the host's own widget, showing the map.

#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_ocx.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"

#include "magma/category_set.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace {


// Looks at the map control from its host's side. The fixture fetches the MPVOCX companion over the
// base fixture's session and initialises it before a test touches it. One test then works purely
// in numbers and names through the wrapper; the other makes a window over the session's map
// document, lays it out in a widget of its own and reads back the signals and the painted pixels.
class EmbeddedControl : public mapview_test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before the companion is fetched.
        if (IsSkipped() || HasFatalFailure())
            return;
        ocx = static_cast<MpvOcx*>(companion("MPVOCX"));
        ASSERT_NE(ocx, nullptr);
        ocx->init();
    }

    MpvOcx* ocx = nullptr;
};

TEST_F(EmbeddedControl, TheWrapperGivesStableCategoryNumbers)
{
    OcxWrapper& w = ocx->ocxWrapper();
    // Read before the wrapper is asked for anything, because the later expectations compare with
    // this number.
    const unsigned short free = ocx->meatHolder().getCategorySet().unusedId();
    ASSERT_NE(free, 0);

    EXPECT_EQ(w.idCategory(0x12ABu, true), free);
    EXPECT_EQ(w.id2name(0x12AB), L"Model@!#000012ab");
    EXPECT_EQ(w.idCategory(0x12ABu, true), free) << "asked again, the same id";
    EXPECT_EQ(w.idModel(free), 0x12ABu);

    EXPECT_EQ(w.idCategory(L"lorries", false), 0) << "nothing is made without create";
    EXPECT_EQ(w.name2id(L"lorries"), OcxWrapper::kNone);
    // No category has been added to the set meanwhile, so the name gets the same number as the
    // model above.
    EXPECT_EQ(w.idCategory(L"lorries", true), free) << "the id is reserved only when the host makes the category";
    const unsigned lorries = w.name2id(L"lorries");
    EXPECT_NE(lorries, OcxWrapper::kNone);
    EXPECT_EQ(w.idCategory(L"lorries", false), free);

    w.erase(lorries);
    EXPECT_EQ(w.name2id(L"lorries"), OcxWrapper::kNone);
    EXPECT_EQ(w.idCategory(lorries, false), 0);
    w.erase(L"nobody");
    w.erase(0x12AB);
    EXPECT_EQ(w.idModel(free), OcxWrapper::kNone);

    // The plot index fills the upper sixteen bits and the meat index the lower: 3 * 65536 + 7 =
    // 196615.
    EXPECT_EQ(OcxWrapper::idEntity(3, 7), 196615u);
    EXPECT_EQ(OcxWrapper::idxPlot(196615), 3);
    EXPECT_EQ(OcxWrapper::idxMeat(196615), 7);
}

TEST_F(EmbeddedControl, AWindowOfTheControlShowsTheMapInTheHostsWidget)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    ViewCoreQt* view = ocx->dataCore().createView(session->mapDoc(), nullptr);
    ASSERT_NE(view, nullptr);
    // The layout makes the view a child of host, which deletes it at the end of the test, before
    // TearDown.
    layout->addWidget(view);
    host.resize(480, 360);
    host.show();
    ocx->dataCore().adaptView(mapview_test::monteCarlo(), 1000, 0);
    QApplication::processEvents();
    EXPECT_EQ(ocx->meatHolder().viewList().current(), view);
    EXPECT_EQ(view->parentWidget(), &host);

    // Only the operation names reach the host; the control has no mouse signals.
    QSignalSpy cursor(ocx, &MpvOcx::changeCursorMode);
    ocx->setCursorMode(QStringLiteral("toolsMouseGrabberAction"));
    ocx->setCursorMode(QStringLiteral("toolsMeasureDistance"));
    ASSERT_EQ(cursor.count(), 1);
    EXPECT_EQ(cursor.at(0).at(0).toString(), QStringLiteral("toolsMouseGrabberAction"));

    const QImage shot = host.grab().toImage();
    QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
    shot.save(QStringLiteral(MAPVIEW_SCREENSHOTS "/embedded_control.png"));
    std::set<QRgb> colours;
    // Every seventh pixel is enough: 480 by 360 gives 69 * 52 = 3588 samples, while an unpainted
    // window would give very few colours.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "a map, not an empty window";
}

} // namespace
