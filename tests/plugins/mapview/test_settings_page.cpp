// The map view's page of the settings dialog: what it shows, the screen-scale bar stretched with
// "+" and "-", the warning about projections of a limited area, and Apply, which alone writes,
// and writes exactly the keys the page shows.

#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_settings.h"
#include "plugins/mapview/mpv_sys.h"

#include "beacon/r_operator.h"
#include "bss/an_application.h"
#include "common/xpath_node.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <new>

namespace {


// Title and text of the last message box, joined by "|". It is a global because the answerer is a
// plain function and cannot reach the fixture.
QString g_warning;

// Stands in for the person at a message box: it keeps what the box says and presses OK, so no test
// waits for a click.
int answerOk(QMessageBox& box)
{
    g_warning = box.windowTitle() + QStringLiteral("|") + box.text();
    return QMessageBox::Ok;
}

// Holds the settings page as the dialog would get it: the subsystem offers the page through
// addSettingsWidget, and the fixture takes it over and shows it by itself. Tests then work the
// page's widgets and slots directly and compare them with the settings document.
class SettingsPage : public mapview_test::MapViewTest {
protected:
    // Adds one system with a boundary to those already known, for the warning test. The boundary
    // is west, south, east, north in thousandths of an arc second: 26640000 / 3600000 is 7.4
    // degrees east, and the box runs to 7.44 east and from 43.73 to 43.76 north.
    std::string settingsXml() const override
    {
        return "<conversion><id>Grid:Harbour</id><name>Harbour grid</name>"
               "<boundary>26640000,157428000,26784000,157536000</boundary>"
               "<recipe>[Flatten(43.7)]</recipe></conversion>"
               "<projection>Local:Monaco</projection>";
    }
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QObject::connect(mpv, &bss::ASubsystem::addSettingsWidget, [this](QString title, QPixmap icon, QWidget* page) {
            offeredTitle = title;
            offeredIcon = icon;
            // The parameter hides the member of the same name, hence `this->`. From here on the
            // fixture owns the page.
            this->page.reset(static_cast<MpvSettings*>(page));
        });
        // The page arrives during this call, so the connection has to come first; the assertion
        // below catches a page that was never offered.
        mpv->getSettingsWidgets();
        ASSERT_TRUE(page);
        page->resize(560, 480);
        page->show();
        QApplication::processEvents();
        // Later checks for an empty warning rely on starting without one.
        g_warning.clear();
        bss::AnApplication::setMessageAnswerer(answerOk);
    }
    // Runs after a skipped SetUp() too, when `page` is still null and the reset does nothing. The
    // page is deleted before the base fixture is taken down.
    void TearDown() override
    {
        bss::AnApplication::setMessageAnswerer(nullptr);
        page.reset();
        MapViewTest::TearDown();
    }

    // The "/MPV" keys of the settings document with their texts.
    std::map<std::wstring, std::wstring> mpvKeys()
    {
        std::map<std::wstring, std::wstring> keys;
        beacon::ROperator op(session->settings(), nullptr);
        for (const wchar_t* key : {L"panning_area", L"zoom_divider", L"action_square", L"scale_pixel", L"scale_meter",
                                   L"projection", L"coordinate", L"album_scheme", L"status_coord", L"whole_map"}) {
            const std::wstring path = std::wstring(L"/MPV/") + key;
            // A key that is absent is left out of the map instead of being entered as an empty
            // text, so a test can tell "not written" from "written empty", as album_scheme is
            // after Apply.
            if (op.setPath(path.c_str(), std::nothrow))
                keys[key] = op.read(path.c_str(), std::wstring(), std::nothrow);
        }
        return keys;
    }
    // Imitates a button held down with auto-repeat. setDown() emits no signals, so the slot is
    // called by hand once per repeat. The button stays down at the end, which lets a following
    // call carry on at the pace already reached.
    void hold(QToolButton* button, void (MpvSettings::*slot)(), int repeats)
    {
        button->setDown(true);
        for (int i = 0; i < repeats; ++i)
            (page.get()->*slot)();
    }

    // Owned here once offered, null before.
    std::unique_ptr<MpvSettings> page;
    QString offeredTitle;
    QPixmap offeredIcon;
};

TEST_F(SettingsPage, ShowsTheSettingsAndApplyWritesExactlyItsKeys)
{
    EXPECT_EQ(offeredTitle, QStringLiteral("Map"));
    EXPECT_FALSE(offeredIcon.isNull());
    EXPECT_EQ(page->m_AdjustText->width(), 341);
    // The scale's defaults are 341 pixels for 0.1 m of screen; the bar is as wide as the first and
    // is labelled with the second.
    EXPECT_EQ(page->m_AdjustText->text(), QStringLiteral("100 mm")) << "the unit system's round text for 0.1 m";
    EXPECT_EQ(page->m_Projection->currentData().toString(), QStringLiteral("Local:Monaco"));
    EXPECT_EQ(page->m_Projection->findData(QStringLiteral("Format:ddd")), -1) << "not a projection";
    EXPECT_NE(page->m_Coordinate->findData(QStringLiteral("Format:ddd")), -1);
    EXPECT_GT(page->m_Scheme->count(), 0);
    EXPECT_EQ(page->m_Scheme->findData(QStringLiteral("default")), -1) << "the pool's default is never listed";
    EXPECT_EQ(page->m_Panning->value(), 10);
    EXPECT_EQ(page->m_Divider->value(), 1);

    QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
    page->grab().save(QStringLiteral(MAPVIEW_SCREENSHOTS "/settings_page.png"));

    // Taken before the edit, so the comparison shows that changing a widget leaves the document
    // alone.
    const auto before = mpvKeys();
    page->m_Panning->setValue(20);
    EXPECT_EQ(mpvKeys(), before) << "nothing is stored before Apply";

    page->applyChanges();
    const auto after = mpvKeys();
    EXPECT_EQ(after.at(L"panning_area"), L"20");
    EXPECT_EQ(after.at(L"scale_pixel"), L"341");
    // Compared exactly: the length has to survive being written as text and read back.
    EXPECT_EQ(std::stod(after.at(L"scale_meter")), 0.1);
    EXPECT_EQ(after.at(L"projection"), L"Local:Monaco");
    EXPECT_EQ(after.at(L"zoom_divider"), L"1");
    EXPECT_EQ(after.at(L"action_square"), L"4");
    EXPECT_EQ(after.count(L"coordinate"), 1u);
    EXPECT_EQ(after.at(L"album_scheme"), L"") << "the default scheme is kept, not replaced by the first listed";
    EXPECT_EQ(after.count(L"status_coord"), 0u) << "a key the page does not show stays unwritten";
    EXPECT_EQ(after.count(L"whole_map"), 0u);
    // mpvKeys() looks for ten keys; without status_coord and whole_map, eight remain.
    EXPECT_EQ(after.size(), 8u);

    // The subsystem reloads the settings and the page keeps its scale.
    mpv->xmlDocumentsChanged(false, true, false);
    // The value has gone the whole way round: from the page to the document and from there into
    // the subsystem's own settings.
    EXPECT_EQ(mpv->meatHolder().panningArea(), 20);
    EXPECT_EQ(page->m_AdjustText->width(), 341);
}

TEST_F(SettingsPage, HoldingPlusStretchesFasterAndPassingTheEndHalvesTheLength)
{
    // The pace grows with the number of repeats: three steps of 1 pixel lead from 341 to 344,
    // three of 2 to 350, and four of 3 to 362.
    hold(page->m_AdjustIncrement, &MpvSettings::pressedIncr, 3);
    EXPECT_EQ(page->m_AdjustText->width(), 344) << "a pixel per step at first";
    EXPECT_EQ(page->speed(), 2);
    hold(page->m_AdjustIncrement, &MpvSettings::pressedIncr, 3);
    EXPECT_EQ(page->m_AdjustText->width(), 350);
    EXPECT_EQ(page->speed(), 3);
    hold(page->m_AdjustIncrement, &MpvSettings::pressedIncr, 4);
    EXPECT_EQ(page->m_AdjustText->width(), 362);
    EXPECT_EQ(page->speed(), 5);
    EXPECT_EQ(page->shownDistance(), 0.1) << "stretching changes the scale, not the length";

    // An auto-repeat release while the button is down keeps the pace; the real one ends it.
    page->releasedIncr();
    EXPECT_EQ(page->speed(), 5);
    page->m_AdjustIncrement->setDown(false);
    page->releasedIncr();
    EXPECT_EQ(page->speed(), 0);

    page->m_AdjustIncrement->setDown(true);
    // The bound of 100 ends the loop even if the length never changes; the check after it would
    // then fail instead of the test hanging.
    for (int i = 0; i < 100 && page->shownDistance() == 0.1; ++i)
        page->pressedIncr();
    page->m_AdjustIncrement->setDown(false);
    page->releasedIncr();
    EXPECT_EQ(page->shownDistance(), 0.05) << "past the end the bar shows the next smaller round length";
    EXPECT_EQ(page->m_AdjustText->text(), QStringLiteral("50 mm"));
    // Halving the length at the same scale takes about half the pixels, so the bar drops well
    // below the width it had reached.
    EXPECT_LT(page->m_AdjustText->width(), 300);

    // Far more steps than the bar has room to shrink, so it must pass the lower limit and change
    // to a longer length.
    hold(page->m_AdjustDecrement, &MpvSettings::pressedDecr, 400);
    EXPECT_GT(page->shownDistance(), 0.05) << "shrunk below a quarter, the bar grows to a larger length";
}

TEST_F(SettingsPage, OnlyProjectionsOfALimitedAreaAreWarnedAbout)
{
    // The argument is the name shown in the list, not the id. The silent case has to come first,
    // because g_warning keeps the last message and is not cleared between the two calls.
    page->testProjection(QStringLiteral("Monaco plane"));
    EXPECT_TRUE(g_warning.isEmpty()) << "a system for the whole earth";
    // This is the system from settingsXml(), the one with a boundary.
    page->testProjection(QStringLiteral("Harbour grid"));
    EXPECT_TRUE(g_warning.startsWith(
        QStringLiteral("Projection|The selected projection can only be used to display a limited area:\n   ")))
        << g_warning.toStdString();
    EXPECT_TRUE(g_warning.contains(QStringLiteral("  <  latitude  <  ")));
    EXPECT_TRUE(g_warning.contains(QStringLiteral("  <  longitude  <  ")));
}

} // namespace
