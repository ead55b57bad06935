// Pushpins of the open map: where a pushpin made from a database record lands, the ways pushpins
// are made, their display switches, saving them with the map and loading them at the next
// opening; and the pushpin dialog. The map's content is the profile tests' fake map, with a
// finder of entity points and a record-to-entity conversion of this test's own.

#include "atlas/atlas_tree.h"
#include "bss/user_objects_actions.h"
#include "kanagom/effector_data_conversion.h"
#include "kanagom/effector_find.h"
#include "kanagom/usr_object_loose.h"
#include "main/prompts.h"
#include "main/tavila_goto_dlg.h"
#include "main/tavila_map.h"
#include "main/tavila_pushpin_dlg.h"
#include "main/tavila_pushpins.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/main/frame_fixture.h"
#include "tests/profiles/fake_map.h"

#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <map>

using namespace orbisk::test;
using tavila::TavilaPushpinDlg;
using tavila::TavilaPushpins;

namespace {

// The map entities of each database row, and the points of each entity (by entity number).
struct MapData {
    // Keyed by the row number alone, so rows of different tables must not share a number within a
    // test. A row may have several entities, or none.
    std::map<std::uint32_t, std::vector<MpvIds>> entities;
    std::map<std::uint16_t, std::vector<TmPoint<int>>> points;
};
// Global because RowsToEntities and EntityPoints are reached through the tube and get no data
// handed to them. The fixture's constructor empties it, so entries do not pass from one test to
// the next.
MapData g_data;

// Plugged as a template argument into effectorDataConversionOf. It needs no preparation, so it
// always reports itself ready.
struct RowsToEntities {
    void init() {}
    void free() {}
    bool isInited() const { return true; }
    void dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out)
    {
        // Results are appended in the order of the rows, and an unknown row adds nothing. The
        // output can therefore be shorter or longer than the input and cannot be matched to it by
        // index.
        for (const DbsIds& row : in)
            if (const auto found = g_data.entities.find(row.m_row); found != g_data.entities.end())
                out.insert(out.end(), found->second.begin(), found->second.end());
    }
    void mpv2dbs(const std::vector<MpvIdsEx>&, std::vector<DbsIds>&) {}
};

// Answers one question, the points of an entity, from g_data; the other queries report failure.
class EntityPoints : public effectors::EffectorFind {
protected:
    bool _data_meaning(unsigned, unsigned&) override { return false; }
    bool _entity_extend(const MpvIds&, MpvIdsEx&) override { return false; }
    bool _entity_points(const MpvIds& entity, std::vector<TmPoint<int>>& points) override
    {
        // An unknown entity returns false and leaves the caller's vector untouched, while a known
        // one replaces its content.
        const auto found = g_data.points.find(entity.m_entity);
        if (found == g_data.points.end())
            return false;
        points = found->second;
        return true;
    }
    bool _find_nearest(unsigned, std::uint16_t, const TmPoint<int>&, unsigned, unsigned,
                       std::vector<unsigned>&) override
    {
        return false;
    }
};

// Makes y ten times x: {1, 4} becomes (1, 10) and (4, 40). An expected point can then be checked
// in both coordinates at a glance.
std::vector<TmPoint<int>> line(std::initializer_list<int> xs)
{
    std::vector<TmPoint<int>> points;
    for (const int x : xs)
        points.emplace_back(x, 10 * x);
    return points;
}

// Sets up a frame, an atlas and an open map whose content comes from g_data. The constructor's
// argument is a piece of the application settings, and the default lets pushpins be saved with the
// map. Tests that close the map open it again, so every openMap has its closeMap, the last one in
// the destructor.
class Pushpins : public ::testing::Test {
protected:
    explicit Pushpins(const std::string& app = "<saveuserdataonexit>1</saveuserdataonexit>") : frame(app)
    {
        profiles_test::resetRegistries();
        g_data = {};
        atlas_fixture::writeDescription(m_dir / "atlas.xml", atlas_fixture::sheet("earth"),
                                        "<images>" + (m_dir / "images").string() + "/</images>");
        m_atlas = std::make_unique<AtlasTree>(filedriver::FilePath((m_dir / "atlas.xml").wstring()));
        frame.app().setAtlas(m_atlas.get());
        // The dialog keeps OK disabled without a readable picture, and answerDialogs would then
        // reject it; a real file is therefore written and made the default.
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.save(QString::fromStdString((m_dir / "pin.png").string()));
        TavilaPushpinDlg::defaultIconPath() = QString::fromStdString((m_dir / "pin.png").string());
        openMap();
    }
    // The map and the effectors go first, while everything they were registered with still exists.
    // The default picture and the prompts are shared by the whole process and would otherwise
    // reach the next test.
    ~Pushpins() override
    {
        closeMap();
        tavila::resetPrompts();
        TavilaPushpinDlg::defaultIconPath().clear();
        // The application was given a plain pointer. The atlas is declared after the frame and so
        // is destroyed before it, which would leave the pointer dangling.
        frame.app().setAtlas(nullptr);
        profiles_test::resetRegistries();
    }

    // A map with the fake content in place of the map view's.
    void openMap()
    {
        map = std::make_unique<tavila::TavilaMap>(&frame.window(), frame);
        kanagom::tube* tube = frame.app().tube();
        // Done after the map is built, because the conversion found by name at this point has to
        // give way before this fixture's own is registered.
        tube->releaseEffector(tube->eff("effectorDataConversion"));
        tube->registerEffector(&m_fake.meat());
        tube->registerEffector(&m_points);
        tube->registerEffector(&m_conversion);
    }
    void closeMap()
    {
        // The map goes while its effectors are still registered. These are members of the fixture,
        // so they are released here and not left in the tube past their own lifetime.
        map.reset();
        kanagom::tube* tube = frame.app().tube();
        for (kanagom::effector* effector : std::initializer_list<kanagom::effector*>{&m_fake.meat(), &m_points,
                                                                                    &m_conversion})
            tube->releaseEffector(effector);
    }
    // The object belongs to the map, so a reference or a signal spy from before closeMap must not
    // be used after it.
    TavilaPushpins& pushpins() { return *map->pushpins(); }

    std::vector<kanagom::usrObject> stored()
    {
        // Asks the tube and not the map, so it also works when the map is closed.
        kanagom::usrObjectLoose filter;
        filter.attr("_profile") = "pushpin";
        return frame.app().tube()->fetch(filter);
    }

    // The pushpin dialog, answered with these texts.
    static void answerDialogs(const QString& name, const QString& description)
    {
        // Static, because the handler runs long after this function has returned. A second call
        // replaces the texts for the dialogs that follow.
        static QString s_name, s_description;
        s_name = name;
        s_description = description;
        tavila::prompts().dialog = [](QDialog& shown) {
            // The cast is unchecked: these answers fit only tests in which the pushpin dialog is
            // the one shown.
            auto& dialog = static_cast<TavilaPushpinDlg&>(shown);
            // A disabled field is left as the program filled it, as a user could not type there
            // either.
            if (dialog.m_nameLineEdit->isEnabled())
                dialog.m_nameLineEdit->setText(s_name);
            if (dialog.m_descriptionLineEdit->isEnabled())
                dialog.m_descriptionLineEdit->setText(s_description);
            // Follows the state of the OK button, so a dialog that a user could not confirm counts
            // as cancelled.
            return dialog.m_okPushButton->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // Declared first and so destroyed last: the atlas description and the pin picture lie in this
    // folder.
    TempDir m_dir;
    FrameFixture frame;
    std::unique_ptr<AtlasTree> m_atlas;
    profiles_test::FakeMap m_fake;
    EntityPoints m_points;
    kanagom::effectorDataConversionOf<RowsToEntities> m_conversion;
    std::unique_ptr<tavila::TavilaMap> map;
};

TEST_F(Pushpins, ARecordsPointIsItsPointTheMiddleVertexOfALineOrTheCentreOfAnArea)
{
    // The expected vertex of an open line is the one at index count / 2: five points give index 2,
    // x = 3, and four points give index 2 again, the later of the two middle ones.
    const struct {
        const char* what;
        std::vector<std::vector<TmPoint<int>>> entities;
        // For the line of two, the means are 2.5 and 25, and 2.5 is expected as 3. For the area, x
        // is (0 + 4 + 8 + 0 + 20 + 24) / 6 = 9.33, expected as 9, and y is 560 / 6 = 93.33,
        // expected as 93.
        TmPoint<int> expected;
    } rows[] = {
        {"a point", {{TmPoint<int>(7, 8)}}, TmPoint<int>(7, 8)},
        {"an open line of five", {line({1, 2, 3, 4, 5})}, TmPoint<int>(3, 30)},
        {"an open line of four", {line({1, 2, 3, 4})}, TmPoint<int>(3, 30)},
        {"a line of two: their midpoint", {line({1, 4})}, TmPoint<int>(3, 25)},
        {"an area with a line: the mean of all points, the closing one twice",
         {line({0, 4, 8, 0}), line({20, 24})},
         TmPoint<int>(9, 93)},
        {"no entity", {}, TmPoint<int>::invalid()},
    };
    std::uint32_t row = 0;
    for (const auto& r : rows) {
        ++row;
        // The lookup creates the row, so the last case is a known row with an empty list, while
        // row 99 in the next test is absent altogether.
        std::vector<MpvIds>& entities = g_data.entities[row];
        for (const std::vector<TmPoint<int>>& points : r.entities) {
            // Row 5 with two entities gets the numbers 500 and 501. g_data keeps the earlier rows
            // during the loop, so a reused number would overwrite their points.
            const auto number = static_cast<std::uint16_t>(100 * row + entities.size());
            entities.emplace_back(5, 10, 0, number);
            g_data.points[number] = points;
        }
        kanagom::usrObject object;
        object.attr("source_dbs_data") = DbsIds(3, 10, row);
        EXPECT_EQ(pushpins().profile()->sourcePosition(object), r.expected) << r.what;
    }
}

// One name belongs to three values. The row without an entity must yield no pushpin, not one at an
// invalid place.
TEST_F(Pushpins, ThreeValuesPerRecordMakeAPushpinWhereTheRecordLies)
{
    g_data.entities[42] = {MpvIds(5, 10, 0, 1)};
    g_data.points[1] = line({1, 2, 3, 4, 5});
    // A pushpin made from a record takes its name from the call; had a dialog supplied it,
    // "ignored" would show up in the checks below.
    answerDialogs(QStringLiteral("ignored"), QStringLiteral("ignored"));
    QSignalSpy added(&pushpins(), &TavilaPushpins::userObjectChanged);

    pushpins().addPushpin(QStringLiteral("somethingElse"), {QStringLiteral("Quay")}, {10, 42, 3});
    EXPECT_TRUE(stored().empty()) << "another wire's records are not for the pushpins";

    // Eight values: two records (the last two values are ignored); the second has no entity.
    pushpins().addPushpin(QStringLiteral("setPushpinDBS"), {QStringLiteral("Quay"), QStringLiteral("Nowhere")},
                          {10, 42, 3, 10, 99, 3, 1, 2});
    const std::vector<kanagom::usrObject> pins = stored();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(user_entity::read(&pins[0], "position", TmPoint<int>()), TmPoint<int>(3, 30));
    EXPECT_EQ(user_entity::read(&pins[0], "name", std::wstring()), L"Quay");
    EXPECT_EQ(user_entity::read(&pins[0], "description", std::wstring(L"x")), L"");
    // The order differs between the two forms: the values 10, 42, 3 are kept as DbsIds(3, 10, 42).
    EXPECT_EQ(pins[0].attrc("source_dbs_data").dbsConstValue(), DbsIds(3, 10, 42));
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added[0][0].value<std::string>(), "pushpin");
    EXPECT_EQ(added[0][1].toUInt(), user_entity::read(&pins[0], "_id", 0u));
    EXPECT_TRUE(added[0][2].toBool());
}

// Creates pushpins in three ways, two placed by a given point and one by a database record, then
// saves, closes, reopens and loads, and compares the result.
TEST_F(Pushpins, PushpinsAndTheirSwitchesSurviveASaveAndTheNextOpening)
{
    g_data.entities[42] = {MpvIds(5, 10, 0, 1)};
    g_data.points[1] = line({1, 2, 3, 4, 5});
    answerDialogs(QStringLiteral("Harbour"), QStringLiteral("Berth 4"));
    pushpins().addPushpin(QStringLiteral("mpvAddPushpin"), Point32bit(26000, 157000));
    answerDialogs(QStringLiteral("Post office"), QStringLiteral("Berth 4"));
    pushpins().addPushpin(QStringLiteral("setPushpinPostcode"), Point32bit(26100, 157100));
    // Makes use of the given name and no dialog text, which is why Quay is expected to have an
    // empty description although the last answer was "Berth 4".
    pushpins().addPushpin(QStringLiteral("setPushpinDBS"), {QStringLiteral("Quay")}, {10, 42, 3});
    pushpins().showNames(false);
    ASSERT_EQ(stored().size(), 3u);

    // Must come before closeMap, since closing removes the pushpins from the tube and nothing
    // would be left to save.
    pushpins().savePushpins();
    closeMap();
    EXPECT_TRUE(stored().empty()) << "the pushpins go with their map";
    EXPECT_NE(frame.settingsText().find("<pushpinnamesvisible>0</pushpinnamesvisible>"), std::string::npos);

    openMap();
    // New spies on the new map's object, connected before the load so that its signals are
    // counted.
    QSignalSpy names(&pushpins(), &TavilaPushpins::pushpinsNamesVisible);
    QSignalSpy many(&pushpins(), &TavilaPushpins::userObjectsChanged);
    QSignalSpy one(&pushpins(), &TavilaPushpins::userObjectChanged);
    pushpins().loadPushpins();
    ASSERT_EQ(names.size(), 1);
    EXPECT_FALSE(names[0][0].toBool());
    EXPECT_EQ(many.size(), 1);
    EXPECT_EQ(one.size(), 0) << "a load tells once for all";
    std::vector<kanagom::usrObject> pins = stored();
    ASSERT_EQ(pins.size(), 3u);
    // Collected by name, so the check does not depend on the order in which the pushpins come
    // back.
    std::map<std::wstring, TmPoint<int>> points;
    for (const kanagom::usrObject& pin : pins)
        points[user_entity::read(&pin, "name", std::wstring())] = user_entity::read(&pin, "position", TmPoint<int>());
    EXPECT_EQ(points[L"Quay"], TmPoint<int>(3, 30)) << "a record's pushpin keeps its point";
    EXPECT_EQ(points[L"Harbour"], TmPoint<int>(26000, 157000));
    EXPECT_EQ(points[L"Post office"], TmPoint<int>(26100, 157100));
    for (const kanagom::usrObject& pin : pins) {
        EXPECT_EQ(user_entity::read(&pin, "conversion", std::string()), "") << "not saved";
        EXPECT_EQ(user_entity::read(&pin, "description", std::wstring()),
                  user_entity::read(&pin, "name", std::wstring()) == L"Quay" ? L"" : L"Berth 4");
    }
}

// Each of the two switches is expected to send the block state twice, 33 and then 32, and to
// announce the change once for all pushpins: four block signals and two announcements.
TEST_F(Pushpins, DisplaySwitchesReachEveryPushpinWithTheMapHeld)
{
    answerDialogs(QStringLiteral("A"), QString());
    pushpins().addPushpin(QStringLiteral("mpvAddPushpin"), Point32bit(1, 2));
    QSignalSpy blocks(&pushpins(), &TavilaPushpins::setBlockState);
    QSignalSpy many(&pushpins(), &TavilaPushpins::userObjectsChanged);
    pushpins().showPushpins(false);
    // The stored attribute is the reverse of the switch: showing false means hidden true. The
    // fallback is false, so a missing attribute fails the check. The vector is a temporary that
    // lives until the end of this expression, long enough for the read.
    EXPECT_TRUE(user_entity::read(&stored()[0], "hidden", false));
    EXPECT_FALSE(pushpins().pushpinsShown());
    pushpins().showDescriptions();
    EXPECT_TRUE(pushpins().descriptionsShown());
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0][0].toInt(), 33);
    EXPECT_EQ(blocks[1][0].toInt(), 32);
    EXPECT_EQ(many.size(), 2);
}

// The selection here begins with a pushpin, so the signal that would offer a copy must stay silent
// while the menu is filled.
TEST_F(Pushpins, OnlyASelectionThatStartsWithAnotherKindOffersTheCopy)
{
    answerDialogs(QStringLiteral("A"), QString());
    pushpins().addPushpin(QStringLiteral("mpvAddPushpin"), Point32bit(1, 2));
    const unsigned pin = user_entity::read(&stored()[0], "_id", 0u);
    QSignalSpy offered(&pushpins(), &TavilaPushpins::newUserObjectsCopyMenu);
    QMenu menu;
    frame.app().userObjectsActions()->populateActionList(QString(), &menu, {pin});
    EXPECT_EQ(offered.size(), 0);
}

// Follows one go-to from the typed grid coordinates through the centring signal to the mark,
// repeats it, and then closes the map.
TEST_F(Pushpins, GoingToCoordinatesCentresTheViewAndMarksThePlaceUntilTheMapCloses)
{
    QWidget window;
    frame.window().workspace()->addSubWindow(&window);
    // The list holds the frame that addSubWindow put around the widget, and that frame is what can
    // be made active.
    frame.window().workspace()->setActiveSubWindow(frame.window().workspace()->subWindowList().at(0));
    // Positions are degrees times 3,600,000: 51.5007 becomes about 185,402,520. Even 180 degrees,
    // 648,000,000, fits a 32-bit integer.
    const Point32bit london(int(-0.1246 * 3600000), int(51.5007 * 3600000));
    // The signal asks a question through its pointers, and the lambda, called directly, writes the
    // answer before the emitting code goes on.
    QObject::connect(map.get(), &tavila::TavilaMap::cbkViewParam,
                     [&](Point32bit* centre, int*, int*) { *centre = london; });
    QList<Point32bit> shown;
    QObject::connect(map.get(), qOverload<Point32bit, int, int>(&tavila::TavilaMap::adaptView),
                     [&](Point32bit centre, int zoom, int) {
                         shown << centre;
                         EXPECT_EQ(zoom, INT_MAX) << "the zoom stays";
                     });
    tavila::prompts().dialog = [](QDialog& shownDialog) {
        auto& dialog = static_cast<tavila::TavilaGotoDlg&>(shownDialog);
        // The projection is chosen before the entries are fetched, so that the fields filled in
        // are those of the grid. They take an easting of 530268 and a northing of 179640 metres, a
        // point in London.
        dialog.projectionSelected(QStringLiteral("Great Britain - National Grid"));
        const auto entries = dialog.editEntries();
        static_cast<QLineEdit*>(entries.at(1).first)->setText(QStringLiteral("530268"));
        static_cast<QLineEdit*>(entries.at(3).first)->setText(QStringLiteral("179640"));
        // Goes through the button, so the dialog's own handling of the input decides the result.
        dialog.m_pGoToPushButton->click();
        return dialog.result();
    };
    writeFile(m_dir / "map.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map/>\n");
    FixtureDoc circuits("<cir><feature><id>OPENMAP-CIR</id></feature><feature><id>MPVSYS-CIR</id></feature>"
                        "<feature><id>MPVAUX-CIR</id></feature><feature><id>EXTENDMAP-CIR</id></feature>"
                        "<feature><id>DATABASE-CIR</id></feature><feature><id>ROUTING-CIR</id></feature></cir>");
    map->open(QString::fromStdString((m_dir / "map.xml").string()), circuits.get(), false);
    // Connected after the map is open, so that only signals of the go-to are counted.
    QSignalSpy added(map.get(), &tavila::TavilaMap::userObjectChanged);
    map->gotoCoordinates();

    ASSERT_EQ(shown.size(), 1);
    // Dividing by 3,600,000 gives degrees back. The tolerance of 0.001 degrees is roughly 110
    // metres on the ground.
    EXPECT_NEAR(shown[0].y / 3600000.0, 51.50073, 0.001);
    kanagom::usrObjectLoose filter;
    filter.attr("_profile") = "user_entity_goto_icon";
    {
        // Handles to the icons go before their profile does.
        const std::vector<kanagom::usrObject> icons = frame.app().tube()->fetch(filter);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(user_entity::read(&icons[0], "position", TmPoint<int>()), shown[0]);
        // The program's own picture, beside its other pictures.
        EXPECT_TRUE(user_entity::read(&icons[0], "icon_file_path", std::wstring()).ends_with(L"/orbisk/goto.png"));
    }
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].value<std::string>(), "user_entity_goto_icon");

    // A second go-to moves the one mark: marks do not pile up.
    map->gotoCoordinates();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(frame.app().tube()->fetch(filter).size(), 1u);

    // The map is closed but its object still exists, so the mark must go with the closing and not
    // with the destructor.
    map->close();
    EXPECT_TRUE(frame.app().tube()->fetch(filter).empty()) << "no go-to icon outlives its map";
    // The widget lives on this function's stack, so it is taken out of the workspace before it is
    // destroyed.
    frame.window().workspace()->removeSubWindow(&window);
}

// Replaces the default settings text: saveuserdataonexit is not given here, and the one switch
// present has the value 2.
class PushpinsWithoutSwitches : public Pushpins {
protected:
    PushpinsWithoutSwitches() : Pushpins("<pushpinsvisible>2</pushpinsvisible>") {}
};

TEST_F(PushpinsWithoutSwitches, MissingSwitchesKeepTheirInitialValuesAndTwoReadsAsHidden)
{
    pushpins().loadPushpins();
    EXPECT_FALSE(pushpins().pushpinsShown()) << "only 1 shows";
    EXPECT_TRUE(pushpins().namesShown());
    EXPECT_FALSE(pushpins().descriptionsShown());
    // User data are not to be saved: the switches are written, the pushpins are not.
    answerDialogs(QStringLiteral("A"), QString());
    pushpins().addPushpin(QStringLiteral("mpvAddPushpin"), Point32bit(1, 2));
    pushpins().savePushpins();
    EXPECT_NE(frame.settingsText().find("<pushpindecriptionsvisible>0</pushpindecriptionsvisible>"), std::string::npos);
    closeMap();
    openMap();
    pushpins().loadPushpins();
    // A new map loads nothing, which shows that the save above wrote the switches without the
    // pushpin. In the base fixture the same steps bring the pushpins back.
    EXPECT_TRUE(stored().empty());
}

// The dialog

TEST(PushpinDialog, OkWaitsForAReadablePictureAndTheChosenOneIsOfferedNextTime)
{
    TempDir dir;
    // The remembered picture is shared by all dialogs of the process. It is cleared here and
    // between the steps below so that the search of the folder decides what is offered.
    TavilaPushpinDlg::defaultIconPath().clear();
    TavilaPushpinDlg empty(nullptr, QString::fromStdString((dir / "sign.mca").string()) + QLatin1Char('/'));
    EXPECT_TRUE(empty.iconPath().isEmpty()) << "no pictures: nothing offered";
    EXPECT_FALSE(empty.m_okPushButton->isEnabled());

    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    picture.save(QString::fromStdString((dir / "pushpin_blue.png").string()));
    static QString s_chosen;
    // Assigned apart from the declaration, because a static is initialised once, while the folder
    // is new each time the test is repeated in one process.
    s_chosen = QString::fromStdString((dir / "pushpin_blue.png").string());
    // Yields the file only if the dialog asks for these picture types; with another filter the
    // choice counts as cancelled and OK stays disabled.
    tavila::prompts().openFileName = [](QWidget*, const QString&, const QString&, const QString& filter) {
        return filter.contains(QStringLiteral("*.png *.ico")) ? s_chosen : QString();
    };
    empty.browseIconPath();
    EXPECT_TRUE(empty.m_okPushButton->isEnabled()) << "name and description may stay empty";
    FrameFixture::screenshot(empty, QStringLiteral("pushpin_dialog"));

    TavilaPushpinDlg next(nullptr, QString::fromStdString(dir.path().string()) + QLatin1Char('/'));
    EXPECT_EQ(next.iconPath(), s_chosen);
    tavila::prompts().openFileName = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    next.browseIconPath();
    EXPECT_TRUE(next.iconPath().isEmpty()) << "a cancelled choice empties the picture";
    EXPECT_FALSE(next.m_okPushButton->isEnabled());
    // Cancelling empties this dialog's picture but must not erase the one remembered for the next
    // dialog.
    EXPECT_EQ(TavilaPushpinDlg::defaultIconPath(), s_chosen);
    tavila::resetPrompts();
    TavilaPushpinDlg::defaultIconPath().clear();

    // The first picture of the folder whose name starts with "pushpin" is offered.
    TavilaPushpinDlg found(nullptr, QString::fromStdString(dir.path().string()) + QLatin1Char('/'));
    EXPECT_EQ(found.iconPath(), s_chosen);
    TavilaPushpinDlg::defaultIconPath().clear();

    // An atlas without sign pictures: the program's own pin beside them.
    std::filesystem::create_directories(dir / "orbisk");
    // The image inside is still the blue one; only its path matters to the check.
    picture.save(QString::fromStdString((dir / "orbisk" / "pushpin_red.png").string()));
    TavilaPushpinDlg own(nullptr, QString::fromStdString((dir / "sign.mca").string()) + QLatin1Char('/'));
    // The expected pin lies in the orbisk folder next to the absent sign.mca folder. The blue one
    // directly in the parent folder must not be taken.
    EXPECT_EQ(own.iconPath(), QString::fromStdString((dir / "orbisk" / "pushpin_red.png").string()));
    EXPECT_TRUE(own.m_okPushButton->isEnabled());
    TavilaPushpinDlg::defaultIconPath().clear();
}

} // namespace
