// The search and postcode panels over a small map: categories nest under their groups, the
// property table offers what all chosen categories share and remembers what was typed, the choice
// is saved and read back, a search run fills one results tab with a category per searched table
// and ignores a second Search while it runs, the nearest objects are named and sorted; the postcode
// panel completes names as the user types, lists postcodes as they are written and searches only
// with valid input; Return in any field of either panel searches once, after its key press.

#include "beacon/r_operator.h"
#include "bss/an_application.h"
#include "common/data_version.h"
#include "database_search/dbs_sys.h"
#include "database_search/panel_dbs.h"
#include "database_search/panel_pcd.h"
#include "database_search/result_nearest_tab.h"
#include "database_search/result_query_tab.h"
#include "search_world.h"
#include "tie_deps/convert.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using dbs_test::Poi;
using dbs_test::SearchWorld;

std::string column(const char* name, const char* user, bool input = true)
{
    return std::string("<table_column><name>") + name + "</name><user_name>" + user + "</user_name>" +
           (input ? "<input>D</input>" : "") + "<output>D</output><column_type>wchar</column_type></table_column>";
}

std::string category(const char* table, int id, const char* user, const char* group, const std::string& columns)
{
    return std::string("<db_table><name>") + table + "</name><id>" + std::to_string(id) + "</id><user_name>" + user +
           "</user_name><group>" + group + "</group><resultsgroup>" + user + "</resultsgroup><purpose>D</purpose>" +
           columns +
           "<table_column><name>ID</name><output>D</output><visible>0</visible><binding>1</binding>"
           "<column_type>uint</column_type></table_column></db_table>";
}

// Places under A/B, streets under A, lakes at the top; the lakes' columns are spelt otherwise.
const std::string kConfig = "<dbs_config><dbsearch>" +
                            category("poi", 6, "Places", "A/B", column("NAME", "Name") + column("KIND", "Kind") + column("CITY", "City")) +
                            category("streets", 1, "Streets", "A", column("NAME", "Street name") + column("CITY", "Town")) +
                            category("lakes", 7, "Lakes", "", column("name", "Lake") + column("POITYPE", "Type")) +
                            category("name_poststreet", 20, "Postal streets", "", column("NAME", "Name")) +
                            category("db_postcode_detailed", 21, "Postcodes", "", column("NAME", "Postcode")) +
                            "</dbsearch><table_data/></dbs_config>";

dbs_test::Table table(const std::string& sheet, const std::string& name, const std::vector<Poi>& rows)
{
    dbs_test::Table t = dbs_test::poi(sheet, rows);
    t.name = name;
    return t;
}

// The boxes the panels would show, answered with Ok and remembered.
QStringList& shownBoxes()
{
    static QStringList boxes;
    return boxes;
}

int answer(QMessageBox& box)
{
    shownBoxes().append(box.text());
    return QMessageBox::Ok;
}

struct Panels {
    explicit Panels(const std::string& dbs = "<DBS/>")
        : world({dbs_test::poi("austria_vel", {{L"Bridge Inn", L"pub", L"Linz", 1}, {L"Bridge Cafe", L"cafe", L"Graz", 2}}),
                 table("austria_vel", "streets", {{L"Bridge Street", L"", L"Linz", 3}, {L"Mill Lane", L"", L"Graz", 4}}),
                 table("great_britain_vel", "name_poststreet",
                       {{L"High Street", L"", L"", 5}, {L"Hill Road", L"", L"", 6}}),
                 table("great_britain_vel", "db_postcode_detailed", {{L"AB12CD", L"", L"", 8}})},
                kConfig, {{"great_britain_vel", "Britain"}}),
          settings("<settings>" + dbs + "</settings>")
    {
        qRegisterMetaType<QWidget*>();
        world.application.setDocuments(settings.get(), nullptr);
        sys.setObjectName("DBSSYS");
        sys.setMap(world.map.get());
        sys.init();
        sys.xmlDocumentsChanged(true, true, true);
        bss::AnApplication::setMessageAnswerer(answer);
        shownBoxes().clear();
    }
    ~Panels() { bss::AnApplication::setMessageAnswerer(nullptr); }

    PanelDbs& panel() { return *sys.searchPanel(); }
    QTreeWidgetItem* leaf(const QString& name)
    {
        const auto found = panel().m_categoriesTreeWidget->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Only the named categories checked.
    void choose(const QStringList& names)
    {
        for (const char* name : {"Places", "Streets", "Lakes", "Postal streets", "Postcodes"})
            if (QTreeWidgetItem* item = leaf(name))
                item->setCheckState(0, names.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    QStringList rows() const
    {
        QStringList texts;
        QExTableWidget& t = *sys.searchPanel()->m_pSearchTableWidget;
        for (int row = 0; row < t.rowCount(); ++row)
            texts << t.tableCellText(row, 0) + "|" + t.tableCellText(row, 2);
        return texts;
    }

    SearchWorld world;
    orbisk::test::FixtureDoc settings;
    DbsSys sys{world.application};
};

void screenshot(QWidget& widget, const QString& name)
{
    widget.show();
    QDir().mkpath(ORBISK_SCREENSHOT_DIR);
    widget.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/%1.png").arg(name));
}

QString setting(Panels& p, const wchar_t* path)
{
    return QString::fromStdWString(beacon::ROperator(p.settings.get(), nullptr).read(path, std::nothrow));
}

} // namespace

TEST(PanelDbs, CategoriesNestUnderTheirGroups)
{
    Panels p;
    ASSERT_NE(p.sys.searchPanel(), nullptr);
    QTreeWidgetItem* root = p.panel().m_categoriesTreeWidget->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem* places = p.leaf("Places");
    QTreeWidgetItem* streets = p.leaf("Streets");
    ASSERT_TRUE(places && streets && p.leaf("Lakes"));
    EXPECT_EQ(streets->parent()->text(0), "A");
    EXPECT_EQ(places->parent()->text(0), "B");
    EXPECT_EQ(places->parent()->parent(), streets->parent()) << "A/B lies under the one A";
    EXPECT_EQ(p.leaf("Lakes")->parent(), root);
    EXPECT_EQ(p.leaf("Postcodes"), nullptr) << "postcodes have a panel of their own";
    p.panel().resize(353, 595);
    screenshot(p.panel(), "search_panel");

    // Unchecking one leaf shows the selection in the page title; checking it again clears it.
    places->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(p.panel().m_pToolBox->itemText(0), "Select categories (selection)");
    places->setCheckState(0, Qt::Checked);
    EXPECT_EQ(p.panel().m_pToolBox->itemText(0), "Select categories");
}

TEST(PanelDbs, ThePropertyTableOffersWhatTheChosenCategoriesShare)
{
    Panels p;
    p.choose({"Places"});
    EXPECT_EQ(p.rows(), (QStringList{"Name|NAME", "Kind|KIND", "City|CITY"}));
    p.choose({"Places", "Streets"});
    EXPECT_EQ(p.rows(), (QStringList{"Street name|NAME", "Town|CITY"})) << "the later category's names";
    p.choose({"Places", "Streets", "Lakes"});
    EXPECT_EQ(p.rows(), (QStringList{"Lake|name"})) << "ids meet without regard to case, named as the first spells them";

    // A typed value comes back after a rebuild; an emptied cell brings the older value back.
    p.choose({"Places"});
    QExTableWidget& t = *p.panel().m_pSearchTableWidget;
    t.item(2, 1)->setText("Linz");
    p.choose({"Streets"});
    EXPECT_EQ(t.tableCellText(1, 1), "Linz");
    t.item(1, 1)->setText("");
    p.choose({"Places"});
    EXPECT_EQ(t.tableCellText(2, 1), "Linz");

    // Criteria: the first row always, later rows only with a value.
    t.item(0, 1)->setText("  ");
    t.item(1, 1)->setText("");
    t.item(2, 1)->setText(" Bridge ");
    EXPECT_EQ(p.panel().criteriaText(), "Name='', City='Bridge'");

    p.choose({});
    EXPECT_FALSE(t.isEnabled());
    EXPECT_EQ(t.rowCount(), 0);
}

TEST(PanelDbs, TheChoiceIsSavedAndReadBack)
{
    Panels p("<DBS><search_categories>gone,1;lakes,0</search_categories><search_maps>great_britain_vel</search_maps></DBS>");
    EXPECT_EQ(p.leaf("Lakes")->checkState(0), Qt::Unchecked);
    p.leaf("Places")->setCheckState(0, Qt::Unchecked);
    p.sys.xmlDocumentsChanged(false, false, true);
    EXPECT_EQ(setting(p, L"/DBS/search_categories"),
              "lakes,0;name_poststreet,1;poi,0;streets,1;gone,1") << "unknown entries kept after the tree's own";
    EXPECT_EQ(p.leaf("Places")->checkState(0), Qt::Unchecked);

    // Countries: only the saved ones are checked, and only they are searched.
    QTreeWidgetItem* maps = p.panel().m_mapsTreeWidget->topLevelItem(0);
    ASSERT_EQ(maps->childCount(), 2);
    EXPECT_EQ(maps->child(0)->text(0), "Austria");
    EXPECT_EQ(maps->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(maps->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(p.panel().selectedMaps(), std::vector<unsigned>{velm::atlasID2Index("great_britain_vel")});
    maps->child(0)->setCheckState(0, Qt::Checked);
    QSignalSpy gone(&p.sys, &DbsSys::isDBSSearchDlg);
    delete p.sys.searchPanel();
    EXPECT_EQ(setting(p, L"/DBS/search_maps"), "austria_vel;great_britain_vel");
    ASSERT_EQ(gone.size(), 1);
    EXPECT_FALSE(gone[0][0].toBool());
    p.sys.newSearchArea("Old town", 3);
}

TEST(PanelDbs, SearchAreasArriveCheckedUnlessHyphenated)
{
    Panels p;
    p.sys.newSearchArea("Old town", 3);
    p.sys.newSearchArea("Route A-B", 4);
    QListWidget& areas = *p.panel().m_areasAndRoutesListWidget;
    ASSERT_EQ(areas.count(), 2);
    EXPECT_EQ(areas.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(areas.item(1)->checkState(), Qt::Unchecked);
    p.sys.destroySearchArea(3);
    EXPECT_EQ(areas.count(), 1);
    EXPECT_EQ(areas.item(0)->text(), "Route A-B");
}

TEST(PanelDbs, ASearchFillsOneTabAndASecondSearchMeanwhileIsIgnored)
{
    Panels p;
    QSignalSpy tabs(&p.sys, &bss::ASubsystem::newOutputDialog);
    p.choose({"Places", "Streets"});
    // Values typed in earlier panels come back: this search asks for the name alone.
    for (int row = 0; row < p.panel().m_pSearchTableWidget->rowCount(); ++row)
        p.panel().m_pSearchTableWidget->item(row, 1)->setText("");
    p.panel().m_pSearchTableWidget->item(0, 1)->setText("bri");
    bool busyMeanwhile = false;
    QTimer::singleShot(0, &p.panel(), [&] {
        busyMeanwhile = p.panel().busy();
        p.panel().search();
    });
    p.panel().search();
    EXPECT_TRUE(busyMeanwhile);
    ASSERT_EQ(tabs.size(), 1) << "one run, one tab";
    EXPECT_FALSE(p.panel().busy());
    EXPECT_TRUE(p.panel().m_searchPushButton->isEnabled());
    auto* tab = qobject_cast<ResultQueryTab*>(tabs[0][3].value<QWidget*>());
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->results().size(), 2);
    EXPECT_TRUE(tab->results().contains(L"poi"));
    EXPECT_TRUE(tab->results().contains(L"streets"));
    EXPECT_TRUE(tab->m_CaptionTextLabel->text().contains("Street name='bri'")) << tab->m_CaptionTextLabel->text().toStdString();
    EXPECT_TRUE(shownBoxes().isEmpty());
    tab->resize(640, 240);
    screenshot(*tab, "search_run_tab");

    p.panel().m_pSearchTableWidget->item(0, 1)->setText("zzz");
    p.panel().search();
    EXPECT_EQ(tabs.size(), 1);
    EXPECT_EQ(shownBoxes(), QStringList{"No database record matched your criteria"});
    p.choose({});
    p.panel().search();
    EXPECT_EQ(shownBoxes().last(), "You must select at least one category to search in");
}

TEST(PanelDbs, NearestObjectsAreNamedAndListed)
{
    Panels p("<DBS><nearest_objects_count>2</nearest_objects_count></DBS>");
    int asked = 0;
    // The map as the atlas builder makes it: its points of interest in their category, cafés (model
    // 7) and shops (model 11), named ones, one without a name and one without a row, the unnamed
    // ones nearest; a street in another category. Only the two nearest named ones of a model are
    // listed.
    struct Object {
        std::uint16_t category, model, entity;
        std::int32_t distance;
        const char* name;
        const char* type;
    };
    const Object objects[] = {{tie_deps::kPointsOfInterestCategory, 7, 1, 1500, "Far", "Cafe"},
                              {tie_deps::kPointsOfInterestCategory, 7, 2, 200, "Near", "Cafe"},
                              {tie_deps::kPointsOfInterestCategory, 7, 3, 20, "(N/A)", "Cafe"},
                              {tie_deps::kPointsOfInterestCategory, 7, 4, 30, "Unlisted", "Cafe"},
                              {tie_deps::kPointsOfInterestCategory, 7, 5, 9000, "Farthest", "Cafe"},
                              {tie_deps::kPointsOfInterestCategory, 11, 6, 350, "Boulangerie", "Shop"},
                              {tie_deps::kRoadCategory, 7, 7, 10, "Rue Grimaldi", "Street"}};
    const auto objectOf = [&](const MpvIdsEx& ids) {
        return std::find_if(std::begin(objects), std::end(objects),
                            [&](const Object& o) { return o.category == ids.m_category && o.entity == ids.m_entity; });
    };
    QObject::connect(
        &p.panel(), &PanelDbs::cbkFindNearest, &p.panel(),
        [&](Point32bit, uint category, uint model, uint howMany, uint howFar, vector<MpvDistance>& found) {
            ++asked;
            EXPECT_GE(howMany, 4u);
            EXPECT_EQ(howFar, 10000u);
            for (const Object& o : objects)
                if (o.category == category && o.model == model && o.distance <= std::int32_t(howFar))
                    found.push_back({MpvIdsEx(MpvIds(o.category, 28, 0, o.entity), o.model, 0), o.distance});
        });
    QObject::connect(&p.panel(), &PanelDbs::translateMpv, &p.panel(),
                     [&](MpvIdsEx ids, QString& name, QString& type, QString&, int& typeId, int& objectId) {
                         const auto o = objectOf(ids);
                         name = o->name;
                         type = o->type;
                         typeId = o->entity == 4 ? -1 : o->model;
                         objectId = o->entity == 4 ? -1 : o->entity;
                     });
    QSignalSpy tabs(&p.sys, &bss::ASubsystem::newOutputDialog);
    p.sys.setAllowedName(true, "MPVSYS", "findNearest(const QString&, const Point32bit&)");
    p.sys.findNearest("MPVSYS", Point32bit(1, 2));
    EXPECT_EQ(asked, 63);
    ASSERT_EQ(tabs.size(), 1);
    auto* tab = qobject_cast<ResultNearestTab*>(tabs[0][3].value<QWidget*>());
    ASSERT_NE(tab, nullptr);
    // Type, name and distance of each, nearest first.
    QStringList listed;
    for (int row = 0; row < tab->m_pSearchResultsTreeWidget->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tab->m_pSearchResultsTreeWidget->topLevelItem(row);
        listed << item->text(0) + " " + item->text(1) + " " + item->text(ResultNearestTab::DistanceText);
    }
    EXPECT_EQ(listed, (QStringList{"Cafe Near 200 m", "Shop Boulangerie 350 m", "Cafe Far 1.5 km"}))
        << listed.join(", ").toStdString();

    // A name the circuit does not allow asks nothing; nothing found says so.
    p.sys.findNearest("OTHER", Point32bit(1, 2));
    EXPECT_EQ(asked, 63);
    QObject::disconnect(&p.panel(), &PanelDbs::cbkFindNearest, nullptr, nullptr);
    p.sys.findNearest("MPVSYS", Point32bit(1, 2));
    EXPECT_EQ(shownBoxes(), QStringList{"No objects found near specified location"});
}

// ---------------------------------------------------------------------------------------------
// The postcode panel

TEST(PanelPcd, PostcodesAreListedAsTheyAreWritten)
{
    const std::pair<const char*, const char*> cases[] = {{"AB12CD", "AB1 2CD"}, {"W1A1AA", "W1A 1AA"}, {"AB", "AB"}, {"ABC", " ABC"}};
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(PanelPcd::spacedPostcode(value), shown) << value;

    Panels p;
    PanelPcd* panel = p.sys.postcodePanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->countries().size(), 1u);
    EXPECT_EQ(panel->m_CountrySelection->itemText(0), "Britain - ADDRESSES");
    EXPECT_FALSE(panel->m_FindPushButton->isEnabled());
    panel->m_PostcodeLineEdit->setText(" AB12CD12 ");
    EXPECT_TRUE(panel->m_FindPushButton->isEnabled()) << "eight characters";
    panel->m_PostcodeLineEdit->setText("AB12CD123");
    EXPECT_FALSE(panel->m_FindPushButton->isEnabled()) << "nine";

    QSignalSpy tabs(&p.sys, &bss::ASubsystem::newOutputDialog);
    panel->m_PostcodeLineEdit->setText("AB1");
    QTest::mouseClick(panel->m_FindPushButton, Qt::LeftButton);
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0][1].toString(), "Postcodes 1");
    auto* tab = qobject_cast<ResultQueryTab*>(tabs[0][3].value<QWidget*>());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->m_pSearchResultsTreeWidget->topLevelItem(0)->text(tab->m_pSearchResultsTreeWidget->columnCount() > 1 ? 1 : 0)
                  .contains("AB1 2CD") ||
                  tab->m_pSearchResultsTreeWidget->topLevelItem(0)->text(0) == "AB1 2CD",
              true);
}

TEST(PanelPcd, NamesAreProposedAsTheUserTypes)
{
    Panels p;
    PanelPcd* panel = p.sys.postcodePanel();
    ASSERT_NE(panel, nullptr);
    panel->show();
    QLineEdit* street = panel->m_StreetLineEdit->lineEdit();

    QTest::keyClick(street, Qt::Key_H);
    ASSERT_GE(panel->m_StreetLineEdit->count(), 1);
    const QString proposal = panel->m_StreetLineEdit->itemText(0).toUpper();
    EXPECT_EQ(street->text(), proposal);
    EXPECT_EQ(street->selectedText(), proposal.mid(1)) << "the rest after the typed letter is selected";
    EXPECT_EQ(panel->streetId(), panel->m_StreetLineEdit->itemData(0).toUInt());
    EXPECT_TRUE(panel->m_FindPushButton->isEnabled());
    screenshot(*panel, "postcode_panel");

    QTest::keyClick(street, Qt::Key_I);
    EXPECT_TRUE(street->text().startsWith("HI")) << street->text().toStdString();
    EXPECT_EQ(street->selectedText(), street->text().mid(2));
    QTest::keyClick(street, Qt::Key_G);
    EXPECT_EQ(street->text(), "HIGH STREET");
    EXPECT_EQ(panel->m_StreetLineEdit->count(), 1);
    EXPECT_EQ(panel->streetId(), 5u);

    // Backspace takes the proposal away and one typed letter, and proposes again for what is left.
    QTest::keyClick(street, Qt::Key_Backspace);
    EXPECT_EQ(street->text().left(2), "HI");
    EXPECT_EQ(panel->m_StreetLineEdit->count(), 2) << "High Street and Hill Road again";

    // A name nobody proposes cannot be searched for.
    QTest::keyClicks(street, "xq");
    EXPECT_EQ(panel->streetId(), 0u);
    EXPECT_FALSE(panel->m_FindPushButton->isEnabled());
    panel->m_ClearPushButton->click();
    EXPECT_TRUE(street->text().isEmpty());
    EXPECT_FALSE(panel->m_FindPushButton->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Return, as a person presses it in each field of the two panels

namespace {

// Makes the widget's window active, as a click of the user would, and waits until it is.
bool activate(QWidget& widget)
{
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// The key as the window system delivers it to the widget that has the focus, from within the
// running event loop. True when that widget was deleted while its own key press still ran: the
// key handler then goes on in freed memory (a crash outside a test).
bool pressDeletes(QWidget* widget, Qt::Key key)
{
    bool pressing = false;
    bool deletedWhilePressing = false;
    const QMetaObject::Connection watch =
        QObject::connect(widget, &QObject::destroyed, [&] { deletedWhilePressing = pressing; });
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
        pressing = true;
        QApplication::sendEvent(widget, &press);
        pressing = false;
        if (!deletedWhilePressing) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : widget, &release);
        }
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(watch);
    return deletedWhilePressing;
}

// Lets the queued work of a key press run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(PanelDbs, ReturnInAnyFieldSearchesOnceAndNeverUnderTheFieldsOwnKeyPress)
{
    Panels p;
    p.choose({"Places", "Streets"});
    QExTableWidget& table = *p.panel().m_pSearchTableWidget;
    for (int row = 0; row < table.rowCount(); ++row)
        table.item(row, 1)->setText("");
    p.panel().resize(353, 595);
    ASSERT_TRUE(activate(p.panel()));
    QSignalSpy tabs(&p.sys, &bss::ASubsystem::newOutputDialog);

    // Each row: a click opens its editor, the user types and presses Return. The search takes
    // the focus, which closes the editor: inside the editor's key press that deletes it under
    // the running handler.
    const QStringList typed{"bri", "linz"};
    for (int row = 0; row < table.rowCount(); ++row) {
        const QRect cell = table.visualItemRect(table.item(row, 1));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "row " << row << ": the click opens the value's editor";
        QTest::keyClicks(editor, typed[row]);
        EXPECT_FALSE(pressDeletes(editor, Qt::Key_Return)) << "row " << row << ": the search deleted the editor";
        settle();
        ASSERT_EQ(tabs.size(), row + 1) << "row " << row << ": Return searches once";
        EXPECT_EQ(table.tableCellText(row, 1), typed[row]) << "what was typed is searched for";
        auto* tab = qobject_cast<ResultQueryTab*>(tabs.last()[3].value<QWidget*>());
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->m_CaptionTextLabel->text().contains(typed[row])) << tab->m_CaptionTextLabel->text().toStdString();
        ASSERT_TRUE(activate(p.panel()));
    }
    screenshot(*qobject_cast<ResultQueryTab*>(tabs.last()[3].value<QWidget*>()), "search_after_return");

    // Return where no editor is open: on the category tree and on the table itself.
    for (QWidget* field : {static_cast<QWidget*>(p.panel().m_categoriesTreeWidget), static_cast<QWidget*>(&table)}) {
        const qsizetype before = tabs.size();
        field->setFocus();
        EXPECT_FALSE(pressDeletes(field, Qt::Key_Return));
        settle();
        EXPECT_EQ(tabs.size(), before + 1) << field->objectName().toStdString();
        ASSERT_TRUE(activate(p.panel()));
    }
    EXPECT_TRUE(shownBoxes().isEmpty()) << shownBoxes().join('\n').toStdString();
}

TEST(PanelPcd, ReturnInAnyFieldFinds)
{
    Panels p;
    PanelPcd* panel = p.sys.postcodePanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(activate(*panel));
    QSignalSpy tabs(&p.sys, &bss::ASubsystem::newOutputDialog);

    // The postcode, then a street taken from the proposals.
    QTest::keyClicks(panel->m_PostcodeLineEdit, "AB1");
    EXPECT_FALSE(pressDeletes(panel->m_PostcodeLineEdit, Qt::Key_Return));
    settle();
    EXPECT_EQ(tabs.size(), 1);
    ASSERT_TRUE(activate(*panel));
    panel->m_PostcodeLineEdit->clear();
    QLineEdit* street = panel->m_StreetLineEdit->lineEdit();
    street->setFocus();
    QTest::keyClicks(street, "hig");
    ASSERT_EQ(panel->streetId(), 5u);
    shownBoxes().clear();
    EXPECT_FALSE(pressDeletes(street, Qt::Key_Return));
    settle();
    EXPECT_EQ(tabs.size() + shownBoxes().size(), 2) << "a search ran: a tab, or the box that nothing was found";
    EXPECT_EQ(street->text(), "HIGH STREET");
    EXPECT_EQ(panel->streetId(), 5u);
}
