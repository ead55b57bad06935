// The search subsystem's windows: result tabs numbered and kept to their limit, the rows of a
// category shown in the detailed or the compact layout, the totals of a finished search, the
// rows copied as text, the nearest objects sorted by distance, what the tabs tell routing, and the
// settings page.

#include "beacon/rw_operator.h"
#include "database_search/category_search_results.h"
#include "database_search/clipboard_text.h"
#include "database_search/dbs_settings.h"
#include "database_search/dbs_sys.h"
#include "database_search/result_nearest_tab.h"
#include "database_search/result_query_tab.h"
#include "search_world.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

using dbs_test::SearchWorld;

namespace {

// Gives the cells of one row from left to right. Hidden columns are among them, so an expected
// list has to include the identifier column too.
QStringList texts(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
        out.append(item->text(c));
    return out;
}

// Collects one column of the top-level rows in the order the tree holds them, so comparing the
// list checks the sort order as well as the values. Child rows are not visited.
QStringList column(const QTreeWidget& tree, int c)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out.append(tree.topLevelItem(i)->text(c));
    return out;
}

// Builds an identifier in the user map: map index, "|", row key, ";", type. The type is fixed at
// 1, so user(77) ends in "|77;1".
QString user(unsigned id)
{
    return QString::number(DbsCore::userIndex()) + "|" + QString::number(id) + ";1";
}

// Same form for a row of the Austrian sheet, with 6 as the type unless another is given:
// austria(9, 3) ends in "|9;3".
QString austria(unsigned row, unsigned type = 6)
{
    return QString::number(SearchWorld::austria()) + "|" + QString::number(row) + ";" + QString::number(type);
}

// The subsystem over the small map, with its limits from a settings document.
struct Subsystem {
    // The argument replaces the whole content of the DBS element, so a test that passes its own
    // text no longer has the limit of two tabs. The search distance of 750 is there in either
    // case.
    explicit Subsystem(const std::string& dbs = "<maxresulttabs>2</maxresulttabs>")
        : settings("<settings><DBS>" + dbs + "</DBS><FND><maxsearchdistance>750</maxsearchdistance></FND></settings>")
    {
        // The settings have to be with the application before the subsystem is opened over the
        // map.
        world.application.setDocuments(settings.get(), nullptr);
        sys.setObjectName("DBSSYS");
        world.open(sys);
    }
    // The order of the members matters: sys is built from world.application, so world must stand
    // above it. Destruction runs the other way and takes sys first.
    SearchWorld world;
    orbisk::test::FixtureDoc settings;
    DbsSys sys{world.application};
};

} // namespace

TEST(DbsSys, IsMadeByItsIdentifier)
{
    orbisk::test::TestApplication application;
    bss::ASubsystem* sys = createSys("DBSSYS", &application);
    EXPECT_NE(dynamic_cast<DbsSys*>(sys), nullptr);
    destroySys(sys);
    // The identifier is compared with its case, so the lower-case spelling makes nothing.
    EXPECT_EQ(createSys("dbssys", &application), nullptr);
}

TEST(DbsSys, ResultTabsAreNumberedAndTheOldestCloseAtTheLimit)
{
    Subsystem s;
    QSignalSpy announced(&s.sys, &bss::ASubsystem::newOutputDialog);
    // A QPointer turns null when its widget is deleted, which lets the test tell a destroyed tab
    // from one that was merely taken off the list.
    QList<QPointer<QWidget>> tabs;
    for (int i = 0; i < 3; ++i)
        tabs.append(s.sys.createResultsTab());
    ASSERT_EQ(announced.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(announced[i][0].toString(), "DBSSYS");
        // Numbers start at 1 and are not reused when a tab closes: the third tab is "Search result
        // 3" although only two remain.
        EXPECT_EQ(announced[i][1].toString(), QString("Search result %1").arg(i + 1));
        EXPECT_EQ(announced[i][2].toInt(), 0);
    }
    EXPECT_TRUE(tabs[0].isNull()) << "the first tab closed when the third opened";
    EXPECT_EQ(s.sys.resultTabs().size(), 2);
    EXPECT_EQ(tabs[1]->objectName(), "Search result 2");

    // Kinds count apart; a lower limit closes the oldest at once.
    s.sys.createNearestTab();
    EXPECT_EQ(announced.last()[1].toString(), "Nearest 1");
    s.sys.createPostcodesTab();
    EXPECT_EQ(announced.last()[1].toString(), "Postcodes 1");
    // The limit is changed in the document itself, and xmlDocumentsChanged then tells the
    // subsystem. The count drops from 2 to 1 without a new tab being opened. The nearest and
    // postcode tabs still open are not counted in resultTabs.
    beacon::RWOperator(s.settings.get(), nullptr).write(L"/DBS/maxresulttabs", 1, std::nothrow);
    s.sys.xmlDocumentsChanged(false, true, false);
    EXPECT_EQ(s.sys.resultTabs().size(), 1);
    beacon::RWOperator(s.settings.get(), nullptr).write(L"/DBS/maxresulttabs", 0, std::nothrow);
    s.sys.xmlDocumentsChanged(false, true, false);
    EXPECT_EQ(s.sys.maxResultTabs(), 1) << "a limit below one is taken as one";
    s.sys.createResultsTab();
    EXPECT_EQ(s.sys.resultTabs().size(), 1);

    s.sys.tieBaseShutDown();
    EXPECT_TRUE(s.sys.resultTabs().isEmpty());
}

TEST(DbsSys, MouseModesAndAreaSelections)
{
    Subsystem s;
    QSignalSpy shapes(&s.sys, &DbsSys::createShape);
    // Only the two names ending in "Action" ask for a shape. "dbsMouseCircle" comes close but must
    // be ignored like any unknown mode, hence two signals from four calls.
    for (const char* mode : {"dbsMouseRectangleAction", "dbsMouseCircleAction", "dbsMouseCircle", "other"})
        s.sys.setCursorMode(mode);
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0], (QList<QVariant>{"FNDSYS", "Rectangle"}));
    EXPECT_EQ(shapes[1], (QList<QVariant>{"FNDSYS", "Circle"}));

    QSignalSpy area(&s.sys, &DbsSys::selectedItemIsArea);
    // The signal is sent for both calls, with the answer as its argument, so a receiver also hears
    // when the selection is no area. The comparison heeds case: "area" is one, "Area" is not.
    s.sys.selectedObjectType("x", "area");
    s.sys.selectedObjectType("x", "Area");
    ASSERT_EQ(area.size(), 2);
    EXPECT_TRUE(area[0][0].toBool());
    EXPECT_FALSE(area[1][0].toBool());
}

TEST(CategorySearchResults, KeepsItsRowsToTheLimit)
{
    CategorySearchResults results(L"poi", L"Places", L"", {L"NAME", L"KIND"}, {L"Name", L"Kind"}, 100, {L"ID"});
    // Reaching the limit is not yet truncation. The hundredth row is still accepted, and only the
    // refused one after it sets the flag while the count stays at 100.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(results.addRow({QString::number(i), "k"}, austria(i)));
    EXPECT_FALSE(results.truncated());
    EXPECT_FALSE(results.addRow({"101", "k"}, austria(101)));
    EXPECT_TRUE(results.truncated());
    EXPECT_EQ(results.rowCount(), 100u);
    EXPECT_TRUE(results.addRow({}, "x") == false) << "still full";
    // Positions count the map column as 0, so NAME is 1 and KIND is 2. Identifier columns are
    // looked up apart: ID has no shown position but is the first of its own list.
    EXPECT_EQ(results.columnPosition(L"KIND"), 2);
    EXPECT_EQ(results.columnPosition(L"ID"), -1);
    EXPECT_EQ(results.uoidColumnIndex(L"ID"), 0);
}

TEST(CategorySearchResults, CompactRowsNameTheObjectAndListTheOtherValuesOnce)
{
    Subsystem s;
    QTreeWidget tree;
    // The expected names fit a pass from left to right in which NAME always overwrites and name
    // only fills an empty result. So {"", "A"} under NAME, name gives "A", while {"A", ""} under
    // name, NAME ends empty. Details leave out empty values, repeats and a value equal to the
    // name: A, B, A, "", C becomes "A,B,C".
    const struct {
        std::vector<std::wstring> columns;
        QStringList values;
        QString name;
        QString details;
    } cases[] = {
        {{L"name", L"NAME"}, {"A", "B"}, "B", ""},
        {{L"NAME", L"name"}, {"B", "A"}, "B", ""},
        {{L"NAME", L"name"}, {"", "A"}, "A", ""},
        {{L"name", L"NAME"}, {"A", ""}, "", ""},
        {{L"NAME", L"a", L"b", L"c", L"d", L"e"}, {"N", "A", "B", "A", "", "C"}, "N", "A,B,C"},
        {{L"NAME", L"a"}, {"N", "N"}, "N", ""},
    };
    for (const auto& c : cases) {
        CategorySearchResults results(L"k", L"Kind", L"", c.columns, c.columns, 10, {});
        results.addRow(c.values, austria(1));
        // The last argument is false, so each fill replaces the rows of the case before. With true
        // the rows would pile up and the count of one would fail from the second case on.
        results.fillCompact(tree, s.sys, false);
        ASSERT_EQ(tree.topLevelItemCount(), 1);
        EXPECT_EQ(texts(tree.topLevelItem(0)), (QStringList{"Austria", c.name, "Kind", c.details, austria(1)}))
            << c.values.join('/').toStdString();
    }
    EXPECT_EQ(tree.columnCount(), 5);
    EXPECT_FALSE(tree.isColumnHidden(4));
}

TEST(CategorySearchResults, DetailedRowsShowEveryColumnAndHideTheUoid)
{
    Subsystem s;
    QTreeWidget tree;
    CategorySearchResults results(L"poi", L"Places", L"", {L"NAME", L"NOTE"}, {L"Name", L"Note"}, 10, {L"ID"});
    // The two lengths lie on either side of the cut: 501 characters are shortened to 500 with
    // "..." added, while exactly 500 stay whole.
    results.addRow({QString(501, 'x'), QString(500, 'y')}, austria(1));
    results.fillDetailed(tree, s.sys, false, true);
    // Map, type, the two value columns and the identifier make five; the identifier comes last and
    // is the hidden one.
    ASSERT_EQ(tree.columnCount(), 5);
    EXPECT_EQ(tree.headerItem()->text(1), "Type");
    EXPECT_TRUE(tree.isColumnHidden(4));
    const QTreeWidgetItem* row = tree.topLevelItem(0);
    EXPECT_EQ(row->text(2), QString(500, 'x') + "...");
    EXPECT_EQ(row->text(3), QString(500, 'y'));
    results.fillDetailed(tree, s.sys, true, true);
    EXPECT_EQ(tree.topLevelItemCount(), 2) << "appended below, the header left alone";

    CategorySearchResults bare(L"b", L"Bare", L"", {}, {}, 10, {});
    bare.addRow({}, austria(2));
    // Filling afresh without the type column rebuilds the header, so the hidden column has to move
    // from 4 to 1 and the map column must stay visible.
    bare.fillDetailed(tree, s.sys, false, false);
    EXPECT_EQ(tree.columnCount(), 2) << "map and the hidden UOID";
    EXPECT_TRUE(tree.isColumnHidden(1));
    EXPECT_FALSE(tree.isColumnHidden(0));
}

TEST(ResultQueryTab, TotalsOfAGroupWithATruncatedCategory)
{
    Subsystem s{"<maxcategoryresults>100</maxcategoryresults>"};
    ResultQueryTab* tab = s.sys.createResultsTab();
    // Streets and towns share the group "Map" and become one entry in the category tree. Places
    // has an empty group and gets an entry of its own.
    tab->addCategory(L"streets", L"Streets", L"Map", {L"NAME"}, {L"Name"}, 100, {L"ROWNO"});
    tab->addCategory(L"towns", L"Towns", L"Map", {L"NAME"}, {L"Name"}, 100, {L"ROWNO"});
    tab->addCategory(L"poi", L"Places", L"", {L"NAME", L"KIND"}, {L"Name", L"Kind"}, 100, {L"ID"});
    // One row more than the category takes: 100 streets are kept and the last is refused. With
    // three towns that makes 103, shown as ">103" because a member of the group was truncated.
    for (int i = 0; i < 101; ++i)
        tab->addRow(L"streets", {QString("Street %1").arg(i)}, austria(i, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tab->addRow(L"towns", {QString("Town %1").arg(i)}, austria(i, 2)));
    tab->finishSearch("near Monaco");

    EXPECT_EQ(column(*tab->m_pCategoriesTreeWidget, 0), (QStringList{"Map (>103)", "Places (0)"}));
    // The second column holds the keys behind an entry. A group lists its categories with "|"
    // after each one, a single category has its bare key.
    EXPECT_EQ(column(*tab->m_pCategoriesTreeWidget, 1), (QStringList{"streets|towns|", "poi"}));
    EXPECT_EQ(tab->m_CaptionTextLabel->text(), "Total matches > 103  (near Monaco)");
    // The group is selected and shows both categories, same columns: a type column, sorted by name.
    ASSERT_EQ(tab->m_pSearchResultsTreeWidget->topLevelItemCount(), 103);
    EXPECT_EQ(tab->m_pSearchResultsTreeWidget->headerItem()->text(1), "Type");
    EXPECT_EQ(tab->m_pSearchResultsTreeWidget->topLevelItem(0)->text(2), "Street 0");

    ResultQueryTab* empty = s.sys.createResultsTab();
    empty->finishSearch(QString());
    EXPECT_EQ(empty->m_CaptionTextLabel->text(), "No matches found");
    EXPECT_TRUE(empty->m_pCategoriesTreeWidget->selectedItems().isEmpty());
}

TEST(ResultQueryTab, CopiesTheRowsWithTheirIdentifiers)
{
    Subsystem s;
    ResultQueryTab* tab = s.sys.createResultsTab();
    tab->addCategory(L"poi", L"Places", L"", {L"NAME", L"KIND"}, {L"Name", L"Kind"}, 100, {L"ID"});
    // Added against the order of their names, so the copied text also shows that rows leave in the
    // sorted order of the tree.
    tab->addRow(L"poi", {"Café de Paris", "cafe, bar"}, austria(2));
    tab->addRow(L"poi", {"Bar \"Nord\"", "bar"}, austria(1));
    tab->finishSearch(QString());
    tab->copyResultsToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "Austria,\"Bar \"\"Nord\"\"\",bar," + austria(1) + "\r\n" +
                                                     "Austria,Café de Paris,\"cafe, bar\"," + austria(2) + "\r\n")
        << "every row, the hidden UOID included; values with commas or quotes quoted";
    tab->m_pSearchResultsTreeWidget->topLevelItem(1)->setSelected(true);
    // With a row selected only that row is given, and the 2 keeps just its first two columns, map
    // and name.
    EXPECT_EQ(clipboardText(*tab->m_pSearchResultsTreeWidget, 2), "Austria,Café de Paris\r\n");
}

TEST(ResultQueryTab, SelectedObjectsGoToRoutingByTheirKind)
{
    Subsystem s;
    ResultQueryTab* tab = s.sys.createResultsTab();
    tab->addCategory(L"poi", L"Places", L"", {L"NAME"}, {L"Name"}, 100, {L"ID"});
    tab->addRow(L"poi", {"Pin"}, user(77));
    tab->addRow(L"poi", {"Casino"}, austria(5));
    tab->addRow(L"poi", {"Opera"}, austria(9, 3));
    tab->finishSearch(QString());
    // The tab has to be shown, since a hidden one does not answer getSelectedObjects.
    tab->show();
    tab->m_pSearchResultsTreeWidget->selectAll();

    QSignalSpy objects(tab, &ResultQueryTab::selectedObjects);
    QSignalSpy userObjects(tab, &ResultQueryTab::copySingleUserObjectAsRtgPoint);
    // One request splits the selection: the user object goes out by its own signal with the kind
    // of point and its row key, and the map objects go together in selectedObjects.
    tab->getSelectedObjects("setWaypointDBS");
    ASSERT_EQ(userObjects.size(), 1);
    EXPECT_STREQ(userObjects[0][0].value<const char*>(), "waypoint");
    EXPECT_EQ(userObjects[0][1].toUInt(), 77u);
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0][1].toStringList(), (QStringList{"Casino", "Opera"}));
    // The numbers are a flat run of three per object, map index, row key and type, in the same
    // order as the names.
    const std::vector<uint> data = objects[0][2].value<std::vector<uint>>();
    EXPECT_EQ(data, (std::vector<uint>{SearchWorld::austria(), 5, 6, SearchWorld::austria(), 9, 3}));

    tab->getSelectedObjects("closeEdgeDBS");
    EXPECT_EQ(userObjects.size(), 1) << "no routing point of a user object for other wires";
    EXPECT_EQ(objects.size(), 2);

    tab->m_pSearchResultsTreeWidget->clearSelection();
    tab->m_pSearchResultsTreeWidget->topLevelItem(2)->setSelected(true); // the pin, sorted last
    tab->getSelectedObjects("setWaypointDBS");
    EXPECT_EQ(objects.size(), 2) << "user objects alone give no selectedObjects";

    tab->hide();
    tab->getSelectedObjects("setWaypointDBS");
    // The two signals come from the first request and from the one with the pin alone; the request
    // to the hidden tab adds none.
    EXPECT_EQ(userObjects.size(), 2) << "a hidden tab does not answer";
}

TEST(ResultNearestTab, SortedByDistanceWhateverTheTexts)
{
    Subsystem s;
    ResultNearestTab* tab = s.sys.createNearestTab();
    // The distance is in metres. After the map index come the type and then the row key, whereas
    // selectedObjects sends the row key before the type: 6, 3 here comes out as 3, 6.
    tab->addNearestObject("Cafe", "Far", "", 20000, SearchWorld::austria(), 6, 3);
    tab->addNearestObject("Cafe", "Middle", "", 1500, SearchWorld::austria(), 6, 2);
    tab->addNearestObject("Cafe", "Near", "", 200, SearchWorld::austria(), 6, 1);
    tab->finishFill();
    QTreeWidget& tree = *tab->m_pSearchResultsTreeWidget;
    EXPECT_EQ(column(tree, 1), (QStringList{"Near", "Middle", "Far"}));
    // Sorted as text these would run "1.5 km", "20 km", "200 m", putting Near last, so the order
    // must come from the number behind the text.
    EXPECT_EQ(column(tree, 3), (QStringList{"200 m", "1.5 km", "20 km"}));
    tree.sortItems(5, Qt::AscendingOrder);
    EXPECT_EQ(column(tree, 1), (QStringList{"Near", "Middle", "Far"})) << "the hidden columns give no order";

    QApplication::clipboard()->setText("kept");
    s.sys.copyResultsToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept") << "no tab is visible";
    tab->show();
    s.sys.copyResultsToClipboard();
    // Only the four visible columns are copied here; the hidden ones stay out, unlike the
    // identifier in a results tab.
    EXPECT_EQ(QApplication::clipboard()->text(), "Cafe,Near,,200 m\r\nCafe,Middle,,1.5 km\r\nCafe,Far,,20 km\r\n");

    QSignalSpy objects(tab, &ResultNearestTab::selectedObjects);
    tab->getSelectedObjects("setDestinationDBS");
    EXPECT_TRUE(objects.isEmpty()) << "nothing selected";
    tree.topLevelItem(0)->setSelected(true);
    tree.topLevelItem(2)->setSelected(true);
    tab->getSelectedObjects("setDestinationDBS");
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0][2].value<std::vector<uint>>(),
              (std::vector<uint>{SearchWorld::austria(), 1, 6, SearchWorld::austria(), 3, 6}));
}

TEST(DbsSettings, ApplyWritesWhatThePageShows)
{
    Subsystem s;
    QSignalSpy pages(&s.sys, &bss::ASubsystem::addSettingsWidget);
    s.sys.getSettingsWidgets();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0][0].toString(), "Search");
    DbsSettings* page = s.sys.settingsPage();
    ASSERT_NE(page, nullptr);
    // Only the tab limit and the distance stand in the document. The 100 and the 3 are what the
    // page shows when a setting is absent.
    EXPECT_EQ(page->m_maxResultsTabs->value(), 2);
    EXPECT_EQ(page->m_maxResultsForCategory->value(), 100);
    EXPECT_EQ(page->m_maxNearestForCategory->value(), 3);
    EXPECT_DOUBLE_EQ(page->m_maxDistanceFromRoute->value(), 750.0);
    EXPECT_EQ(page->m_maxResultsTabs->maximum(), 99);

    page->m_maxResultsForCategory->setValue(250);
    page->m_maxDistanceFromRoute->setValue(999.9, 2);
    page->applyChanges();
    const beacon::ROperator settings(s.settings.get(), nullptr);
    // Untouched fields are written too: nearest_objects_count was not in the document before and
    // now holds the 3 the page showed.
    EXPECT_EQ(settings.read(L"/DBS/maxresulttabs", std::nothrow), L"2");
    EXPECT_EQ(settings.read(L"/DBS/maxcategoryresults", std::nothrow), L"250");
    EXPECT_EQ(settings.read(L"/DBS/nearest_objects_count", std::nothrow), L"3");
    EXPECT_EQ(settings.read(L"/FND/maxsearchdistance", std::nothrow), L"999") << "cut towards zero";
    // The subsystem is told of the changed document before its own limit is checked against the
    // new 250.
    s.sys.xmlDocumentsChanged(false, true, true);
    EXPECT_EQ(s.sys.getMaxSearchResults(), 250u);

    delete page;
    // The page may be deleted from outside; the subsystem must then give null instead of a pointer
    // to the dead widget.
    EXPECT_EQ(s.sys.settingsPage(), nullptr);
}
