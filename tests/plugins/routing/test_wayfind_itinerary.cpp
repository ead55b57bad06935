// The itinerary rows over a small hand-made route (a border, a waypoint, a restricted edge, long
// names, a road change inside a manoeuvre) against a golden dump and a golden clipboard text; the
// itinerary tab of a computed route: copying, printing to PDF, closing the roads of selected rows;
// and the routes summary's names and cost texts.

#include "wayfind_fixture.h"

#include "rtg_qt/route_itinerary_dlg.h"
#include "rtg_qt/route_itinerary_rows.h"
#include "rtg_qt/routes_summary_dlg.h"

#include "rtg/azimuthor.h"
#include "rtg/route_edge_info.h"

#include "common/data_version.h"
#include "common/unit_convertor.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/profile_templates.h"
#include "rtg/profile_rtg_closed_edges.h"
#include "rtg/route.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using rtg_qt::ItineraryRows;
using rtg_qt::ItinerarySource;
using wayfind_test::messages;
using wayfind_test::WayfindFixture;

namespace {

// A route given edge by edge.
class ListSource : public ItinerarySource {
public:
    // The outer index is the stage, the inner one the edge within it. Tests fill this directly and
    // may change it between calls, so nothing derived from it is stored here.
    std::vector<std::vector<Edge>> stages;

    // The stage and edge indices are used unchecked in the accessors below, so a caller has to
    // stay below stageCount() and edgeCount(stage).
    unsigned stageCount() override { return static_cast<unsigned>(stages.size()); }
    unsigned edgeCount(unsigned stage) override { return static_cast<unsigned>(stages[stage].size()); }
    Edge edge(unsigned stage, unsigned index) override { return stages[stage][index]; }
    // Sums the edges strictly before the given one, so the edge's own length is left out: edge
    // (0,0) gives 0, and on the hand-made route (1,0) gives 200 + 100 + 300 + 40 + 50 = 690.
    unsigned distanceFromStart(unsigned stage, unsigned index) override
    {
        unsigned metres = 0;
        walk(stage, index, [&](const Edge& e) { metres += e.metres; });
        return metres;
    }
    // Adds up milliseconds and divides once at the end, so fractions of a second are not lost edge
    // by edge. Before edge (0,4) of the hand-made route that is 179000 ms, hence 179 s.
    unsigned timeFromStart(unsigned stage, unsigned index) override
    {
        unsigned ms = 0;
        walk(stage, index, [&](const Edge& e) { ms += e.milliseconds; });
        return ms / 1000;
    }
    // Asks for the position one stage past the last. This is valid because walk() merely compares
    // the stage number and never indexes with it, so all edges count: 1690 m on the hand-made
    // route.
    unsigned routeLength() override { return distanceFromStart(stageCount(), 0); }
    unsigned routeTime() override { return timeFromStart(stageCount(), 0); }

private:
    // Calls f for the edges before (stage, index) in travel order: all edges of earlier stages,
    // then those of the same stage with a lower index. The bounds come from the stored vectors, so
    // a position past the end is harmless and an empty route calls f for nothing.
    template <class F>
    void walk(unsigned stage, unsigned index, F f)
    {
        for (unsigned s = 0; s < stages.size(); ++s)
            for (unsigned e = 0; e < stages[s].size(); ++e)
                if (s < stage || (s == stage && e < index))
                    f(stages[s][e]);
    }
};

// Builds one edge from plain values; the length is in metres and the time in milliseconds.
ItinerarySource::Edge makeEdge(unsigned map, unsigned metres, unsigned ms, const wchar_t* town, const wchar_t* number,
                           const wchar_t* name, const wchar_t* type, std::uint32_t flags, int manoeuvreType,
                           int parameter, int significance)
{
    ItinerarySource::Edge e;
    e.map = map;
    e.metres = metres;
    e.milliseconds = ms;
    e.settlement = town;
    e.number = number;
    e.name = name;
    e.type = type;
    e.flags = flags;
    // The decided flag follows from the type, so a test marks an edge as having no decided
    // manoeuvre by passing rtg::Undecided; the parameter and significance are then given as 0.
    e.manoeuvreDecided = manoeuvreType != rtg::Undecided;
    e.manoeuvreType = manoeuvreType;
    e.manoeuvreParameter = parameter;
    e.manoeuvreSignificance = significance;
    return e;
}

// Two stages: the first crosses from map 1 to map 2, turns right at a major junction, has a
// restricted edge and names too long to merge; the second runs on an unnamed road.
ListSource handMadeRoute()
{
    using rtg::JoinedFlags;
    ListSource route;
    // The numbers are picked to reach the edge cases of the time texts: 20 s + 59 s makes a row of
    // 79 s, 90 s + 10 s one of 100 s, and the border lies at 179 s, just short of three minutes.
    route.stages = {
        {makeEdge(1, 200, 20000, L"Town A", L"D1", L"Long Street Name Alpha", L"", 0, rtg::Standard,
              rtg::ContinueStraightAhead, rtg::Minor),
         makeEdge(1, 100, 59000, L"Town A", L"D1", L"Brook Road", L"", JoinedFlags::bitUrban, rtg::Standard, rtg::TurnRight,
              rtg::Major),
         makeEdge(1, 300, 90000, L"Town A", L"", L"Hill Road", L"", JoinedFlags::bitRestricted | JoinedFlags::bitCharged,
              rtg::Undecided, 0, 0),
         makeEdge(1, 40, 10000, L"Town A", L"", L"Hill Road", L"", JoinedFlags::bitRoundabout, rtg::Undecided, 0, 0),
         makeEdge(2, 50, 30000, L"Town B", L"", L"Hill Road", L"", JoinedFlags::bitRoundabout, rtg::Roundabout, 3 | 0x40,
              rtg::Major)},
        {makeEdge(2, 1000, 45000, L"", L"", L"", L"", 0, rtg::Keep, 1, rtg::Major)},
    };
    return route;
}

// The distance formatter handed to ItineraryRows. Anything below 1 m becomes an empty text, which
// is why the rows at the very start have a blank distance from start instead of "0 m".
QString metresText(double metres)
{
    return metres >= 1 ? QStringLiteral("%1 m").arg(std::floor(metres)) : QString();
}

// One line per row: its depth, the cells, and "red" for a row shown in red.
QString dump(QTreeWidget& tree)
{
    QStringList lines;
    // The iterator goes depth first, so the sub-rows come directly after their row, in the order
    // the golden text lists them.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        QStringList cells;
        for (int c = 0; c < ItineraryRows::ColumnCount; ++c)
            cells << (*it)->text(c);
        QString line = ((*it)->parent() ? QStringLiteral("  ") : QString()) + cells.join(QStringLiteral(" | "));
        // The colour is read from the name column alone, which stands for the whole row here.
        if ((*it)->foreground(ItineraryRows::ColName).color() == ItineraryRows::kRestrictedColour)
            line += QStringLiteral("  [red]");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Builds the rows from the hand-made route, completes them, and compares the result twice: as a
// tree dump and as clipboard text. Both depend on the same ten rows, so a change to
// handMadeRoute() means new golden text, new line indices and new totals.
TEST(ItineraryRows, HandMadeRouteGivesTheGoldenTreeAndClipboardText)
{
    QTreeWidget tree;
    tree.setColumnCount(ItineraryRows::ColumnCount);
    // The last two arguments are litres per 100 km, first for urban edges and then for the others.
    ItineraryRows rows(tree, metresText, 12.5, 8.1);
    ListSource route = handMadeRoute();
    int asked = 0;
    // The callback is asked during the build and returns true to go on; here it never stops the
    // build.
    ASSERT_TRUE(rows.build(route, [&](int) { return ++asked > 0; }));
    // 100 m urban at 12.5 l/100 km, the other 1590 m at 8.1.
    EXPECT_NEAR(rows.litres(), 100 * 12.5 / 100000 + 1590 * 8.1 / 100000, 1e-9);
    // Completing a row adds the sub-rows for its parts. It needs the source again because the
    // names and lengths of the parts are read from the edges.
    rows.completeAll(&route);

    // A row runs on until a major manoeuvre, a border or the end of a stage. Edges 0 and 1
    // therefore share a row that ends in the right turn, while the border cuts Hill Road after
    // edge 3. Row times are rounded to the nearest minute (100 s gives "2 min"), but times from
    // the start are cut off (179 s gives "2 min"). Exit 3 comes from the parameter 3 | 0x40, so
    // the higher bit does not count towards the exit number.
    const QString golden = QStringLiteral(
        "Route start |  |  |  |  |  |  |  | < 1 min |  | \n"
        "Town A | D1 | Long Street Name Alpha,... | N/A |  | 300 m |  | 1 min | < 1 min | turn right | [0,0]-[0,1]\n"
        "  Town A | D1 | Long Street Name Alpha | N/A |  | 200 m |  | < 1 min | < 1 min | continue straight ahead | "
        "[0,0]-[0,0]\n"
        "  Town A | D1 | Brook Road | N/A |  | 100 m | 200 m | < 1 min | < 1 min | turn right | [0,1]-[0,1]\n"
        "Town A | N/A | Hill Road | N/A | restricted,charged,... | 340 m | 300 m | 2 min | 1 min |  | "
        "[0,2]-[0,3]  [red]\n"
        "Country border crossing |  |  |  |  |  | 640 m |  | 2 min |  | \n"
        "Town B | N/A | Hill Road | N/A | roundabout | 50 m | 640 m | < 1 min | 2 min | take exit 3 | [0,4]-[0,4]\n"
        "Waypoint 1 |  |  |  |  |  | 690 m |  | 3 min |  | \n"
        "N/A | N/A | N/A | N/A |  | 1000 m | 690 m | < 1 min | 3 min | keep right | [1,0]-[1,0]\n"
        "Route end |  |  |  |  |  | 1690 m |  | 4 min |  | ");
    EXPECT_EQ(dump(tree).toStdString(), golden.toStdString());
    EXPECT_EQ(tree.topLevelItem(0)->foreground(0).color(), ItineraryRows::kStartColour);
    // Top-level item 3 is the border crossing: the start and two manoeuvre rows come before it,
    // and sub-rows do not count at this level.
    EXPECT_EQ(tree.topLevelItem(3)->foreground(0).color(), ItineraryRows::kPointColour);
    EXPECT_EQ(tree.topLevelItem(tree.topLevelItemCount() - 1)->foreground(0).color(), ItineraryRows::kEndColour);
    // Sub-rows keep the default colour though their row is red.
    for (int i = 0; i < tree.topLevelItem(1)->childCount(); ++i)
        EXPECT_NE(tree.topLevelItem(1)->child(i)->foreground(0).color(), ItineraryRows::kRestrictedColour);

    // The clipboard text: eleven fields a line, unquoted, a tab before each sub-row.
    const QStringList lines = ItineraryRows::descriptionText(tree).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 11); // ten rows and the empty text after the last line break
    EXPECT_EQ(lines[0], QStringLiteral("Route start,,,,,,,,< 1 min,,"));
    EXPECT_EQ(lines[2], QStringLiteral("\tTown A,D1,Long Street Name Alpha,N/A,,200 m,,< 1 min,< 1 min,"
                                       "continue straight ahead,[0,0]-[0,0]"));
    // The merged comment is not quoted, so its two inner commas look like field separators; a
    // reader of this text cannot split such a line by commas alone.
    EXPECT_EQ(lines[4], QStringLiteral("Town A,N/A,Hill Road,N/A,restricted,charged,...,340 m,300 m,2 min,"
                                       "1 min,,[0,2]-[0,3]"));
    EXPECT_TRUE(lines[10].isEmpty());
    // Before the last field (the range, itself holding commas, or empty) ten fields; merged
    // cells bring commas of their own.
    for (int i = 0; i < 10; ++i)
        if (i != 1 && i != 4)
            EXPECT_EQ(lines[i].section(QLatin1Char(','), 0, 9).count(QLatin1Char(',')), 9) << lines[i].toStdString();
    // section() from field 10 to the end joins the remaining pieces again, so the range comes back
    // whole although it holds commas itself.
    EXPECT_EQ(lines[3].section(QLatin1Char(','), 10), QStringLiteral("[0,1]-[0,1]"));
    EXPECT_EQ(lines[7].section(QLatin1Char(','), 10), QString());
}

// Covers two rules of ItineraryRows: a callback that returns false ends the build with false, and
// completing is done once per row.
TEST(ItineraryRows, ACancelledBuildStopsWithoutCompletingAndRowsCompleteOnce)
{
    QTreeWidget tree;
    tree.setColumnCount(ItineraryRows::ColumnCount);
    ItineraryRows rows(tree, metresText, 12.5, 8.1);
    ListSource route = handMadeRoute();
    int asked = 0;
    // The first three calls return true and the fourth false, so the build is stopped midway with
    // some rows already in the tree.
    EXPECT_FALSE(rows.build(route, [&](int) { return ++asked < 4; }));
    // Stops the test here if there is no second row, because the next check dereferences it.
    ASSERT_GE(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 0);

    // A completed row is not built again, even when its edges would now split it.
    tree.clear();
    // The same ItineraryRows object is used again after the tree was emptied, so a cancelled build
    // must not leave state behind that spoils the next one.
    ASSERT_TRUE(rows.build(route, [](int) { return true; }));
    rows.completeAll(&route);
    const int children = tree.topLevelItem(1)->childCount();
    route.stages[0][0].name = L"Other";
    // The row already has its two sub-rows. If completing were repeated, they would be added a
    // second time and the count would change.
    rows.completeAll(&route);
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), children);
}

TEST(ItineraryRows, MergingTimesAndTexts)
{
    const QString sixteen = QStringLiteral("Sixteen chars ok"), seventeen = QStringLiteral("Seventeen chars!!");
    // The cases in order: an empty side gives the other one; pieces already present are not
    // repeated, whatever their order; a list ending in "..." takes nothing more; an empty piece
    // after a comma is dropped; a piece that does not fit becomes "...". In the last case the text
    // is longer than the limit but stays whole, because nothing came before it.
    const struct {
        QString first, second, merged;
    } merges[] = {
        {QString(), QStringLiteral("A"), QStringLiteral("A")},
        {QStringLiteral("A"), QString(), QStringLiteral("A")},
        {QStringLiteral("A"), QStringLiteral("A,B"), QStringLiteral("A,B")},
        {QStringLiteral("A,B"), QStringLiteral("B,A"), QStringLiteral("A,B")},
        {QStringLiteral("A,..."), QStringLiteral("B"), QStringLiteral("A,...")},
        {QStringLiteral("A"), QStringLiteral("B,"), QStringLiteral("A,B")},
        {sixteen, seventeen, sixteen + QStringLiteral(",...")},
        {QString(), QStringLiteral("A name that is longer than 25"), QStringLiteral("A name that is longer than 25")},
    };
    for (const auto& m : merges)
        EXPECT_EQ(ItineraryRows::mergeCommaDelimitedStrings(m.first, m.second, 25), m.merged)
            << m.first.toStdString() << " + " << m.second.toStdString();

    using rtg::JoinedFlags;
    // The order of the words is fixed by flagsString(). With bitRestrictedShown, "restricted"
    // comes after "charged"; with bitRestricted, as in the golden tree, it comes before.
    EXPECT_EQ(ItineraryRows::flagsString(JoinedFlags::bitSliproad | JoinedFlags::bitRestrictedShown |
                                         JoinedFlags::bitCharged | JoinedFlags::bitRoundabout),
              QStringLiteral("roundabout,charged,restricted,sliproad"));
    EXPECT_EQ(ItineraryRows::manoeuvreString(rtg::Standard, rtg::TurnSharpLeft), QStringLiteral("turn sharp left"));
    EXPECT_EQ(ItineraryRows::manoeuvreString(rtg::Sliproad, 0), QStringLiteral("take sliproad left"));
    // 0x25 is 0x20 | 5, and the text names exit 5: the exit number sits in the low bits and the
    // rest must be masked off.
    EXPECT_EQ(ItineraryRows::manoeuvreString(rtg::Roundabout, 0x25), QStringLiteral("take exit 5"));
    // Without a manoeuvre the text is empty whatever the parameter holds.
    EXPECT_EQ(ItineraryRows::manoeuvreString(rtg::NoManoeuvre, 2), QString());

    // Row times: 59 s, 90 s and nothing.
    QTreeWidget tree;
    tree.setColumnCount(ItineraryRows::ColumnCount);
    ItineraryRows rows(tree, metresText, 0, 0);
    ListSource route;
    // The first two edges end in major turns and the third ends the route, so each edge gets a row
    // of its own, at items 1 to 3 after the start row.
    route.stages = {{makeEdge(1, 10, 59000, L"", L"", L"a", L"", 0, rtg::Standard, rtg::TurnLeft, rtg::Major),
                     makeEdge(1, 10, 90000, L"", L"", L"b", L"", 0, rtg::Standard, rtg::TurnLeft, rtg::Major),
                     makeEdge(1, 10, 0, L"", L"", L"c", L"", 0, rtg::NoManoeuvre, 0, 0)}};
    ASSERT_TRUE(rows.build(route, [](int) { return true; }));
    EXPECT_EQ(tree.topLevelItem(1)->text(ItineraryRows::ColTime), QStringLiteral("< 1 min"));
    // 90 s is halfway between one and two minutes and rounds up.
    EXPECT_EQ(tree.topLevelItem(2)->text(ItineraryRows::ColTime), QStringLiteral("2 min"));
    // A row time of zero leaves the cell empty, unlike the time from start, where zero reads "< 1
    // min".
    EXPECT_EQ(tree.topLevelItem(3)->text(ItineraryRows::ColTime), QString());
}

// Runs one computed route through the itinerary tab step by step. The steps share the tab, the
// tree selection and the stored objects, so their order matters: later counts build on the roads
// closed earlier.
TEST(Itinerary, ComputedRouteIsCopiedPrintedAndItsRoadsClosed)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    // The departure has to be set before the second click, which computes the route from it to the
    // clicked place.
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    fixture.view().click(QStringLiteral("computeRouteToMPV"), WayfindFixture::between(3, 3, 3, 2));
    ASSERT_EQ(routing.routeTabs().size(), 1u);
    auto* tab = dynamic_cast<rtg_qt::RouteItineraryDlg*>(routing.routeTabs().begin()->second);
    ASSERT_NE(tab, nullptr);
    QTreeWidget* tree = tab->m_pRouteItineraryTreeWidget;
    const int count = tree->topLevelItemCount();
    // The least a route can show is a start row, one manoeuvre row and an end row; item 1 is used
    // throughout below.
    ASSERT_GE(count, 3) << tab->routeDescriptionText().toStdString();
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Route start"));
    EXPECT_EQ(tree->topLevelItem(count - 1)->text(0), QStringLiteral("Route end"));
    EXPECT_TRUE(tab->m_pRouteInfoTextLabel->text().startsWith(tab->currentRouteName() + QStringLiteral(" (")));
    // Stage 0 is demanded on both sides because the route has no waypoint. A border or waypoint
    // row, having no range, would fail here too.
    const QRegularExpression range(QStringLiteral("^\\[0,\\d+\\]-\\[0,\\d+\\]$"));
    for (int i = 1; i < count - 1; ++i) {
        EXPECT_TRUE(range.match(tree->topLevelItem(i)->text(ItineraryRows::ColFromTo)).hasMatch());
        EXPECT_NE(tree->topLevelItem(i)->text(ItineraryRows::ColName), QStringLiteral("N/A"));
    }
    // The corner is no major manoeuvre: one row, split where the road changes.
    EXPECT_GE(tree->topLevelItem(1)->childCount(), 2);

    // Another unit system re-formats the rows of the same route without announcing it again.
    {
        const unsigned id = tab->currentRouteID();
        const QString metric = tree->topLevelItem(count - 1)->text(ItineraryRows::ColDistance);
        // newRoute is overloaded, so the signal to watch has to be picked by its argument type.
        QSignalSpy announced(tab, qOverload<const QString&>(&rtg_qt::RouteItineraryDlg::newRoute));
        // The convertor is exchanged first and the tab told afterwards, so that the rows are
        // formatted with the new units.
        fixture.application().initUnitsConvertor(velm::UnitConvertor::Imperial);
        tab->unitsSystemChanged();
        EXPECT_EQ(announced.count(), 0);
        EXPECT_EQ(tab->currentRouteID(), id);
        ASSERT_EQ(tree->topLevelItemCount(), count);
        EXPECT_NE(tree->topLevelItem(count - 1)->text(ItineraryRows::ColDistance), metric);
        // Switching back restores the metric texts for the steps that follow and shows that the
        // change can be undone without loss.
        fixture.application().initUnitsConvertor(velm::UnitConvertor::Metric);
        tab->unitsSystemChanged();
        EXPECT_EQ(tree->topLevelItem(count - 1)->text(ItineraryRows::ColDistance), metric);
    }

    // Copy puts the whole text on the clipboard.
    tab->m_pCopyToClipboardToolButton->click();
    const QString copied = QApplication::clipboard()->text(QClipboard::Clipboard);
    EXPECT_EQ(copied, tab->routeDescriptionText());
    int lines = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++lines;
    // Each row and sub-row ends in one line break, the last included, so breaks and tree items
    // match in number.
    EXPECT_EQ(copied.count(QStringLiteral("\r\n")), lines);
    // A tab after a line break marks a sub-row. The equality holds because item 1 is the one row
    // of this route that has sub-rows.
    EXPECT_EQ(copied.count(QStringLiteral("\r\n\t")), tree->topLevelItem(1)->childCount());

    // Printed on small pages: the header repeats with its page number; Type and Comment stay out.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        // A missing tool counts as a failure but does not end the test, so the closing and
        // highlighting steps still run.
        ADD_FAILURE() << "pdftotext is missing (poppler-utils)";
    } else {
        QTemporaryDir dir;
        QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("itinerary.pdf")));
        // Pages 40 mm high are too low for the whole table, which forces the second page that the
        // checks below look for.
        printer.setPageSize(QPageSize(QSizeF(260, 40), QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        ASSERT_TRUE(tab->printRouteDescription(printer));
        QProcess text;
        // The "-" as output name sends the text to standard output, where it is read from the
        // process; -layout keeps the table cells of a line together.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printer.outputFileName(), QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        // QFile::copy() does not overwrite an existing file, so a picture from an earlier run has
        // to go first. The copy is needed because the temporary directory is deleted at the end of
        // this block.
        QFile::remove(QStringLiteral(ORBISK_SCREENSHOT_DIR "/route_itinerary_print.pdf"));
        QFile::copy(printer.outputFileName(), QStringLiteral(ORBISK_SCREENSHOT_DIR "/route_itinerary_print.pdf"));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(printed.contains(tab->currentRouteName() + QStringLiteral(" (page 1)"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(tab->currentRouteName() + QStringLiteral(" (page 2)"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("Instruction")));
        EXPECT_TRUE(printed.contains(QStringLiteral("Route end")));
        EXPECT_FALSE(printed.contains(QStringLiteral("Comment")));
        EXPECT_FALSE(printed.contains(QStringLiteral("Type")));
        EXPECT_FALSE(printed.contains(QStringLiteral("From-To")));
    }

    // Closing the roads of a manoeuvre row and the route start: one closed road per engine edge
    // of the row; the start row has none.
    kanagom::usrObjectLoose filter;
    filter.attr("_profile") = routing.rtgClosedEdgesProfile()->name();
    const std::size_t closedBefore = routing.tube().fetch(filter).size();
    tree->topLevelItem(0)->setSelected(true);
    tree->topLevelItem(1)->setSelected(true);
    if (tree->topLevelItem(1)->childCount() > 0)
        tree->topLevelItem(1)->child(0)->setSelected(true);
    unsigned stage = 0, first = 0, last = 0;
    ASSERT_TRUE(ItineraryRows::edgeRange(tree->topLevelItem(1), stage, first, last));
    std::size_t engineEdges = 0;
    // The range is inclusive, and one itinerary edge can stand for several engine edges, so the
    // sizes are added up instead of counting indices.
    for (unsigned i = first; i <= last; ++i)
        engineEdges += (*routing.route(tab->currentRouteID())->routeStage(stage).edges())[i].size();
    // Three items are selected, but the sub-row lies within its selected row and is counted with
    // it, leaving the start row and item 1.
    EXPECT_EQ(tab->uniqueSelectedItems().size(), 2);
    // Remembers the ids present before closing, so that the objects written by this step can be
    // told apart afterwards.
    std::set<unsigned> earlier;
    for (const kanagom::usrObject& object : routing.tube().fetch(filter))
        earlier.insert(user_entity::read(&object, "_id", 0u));
    // Emptied so that the comparison below sees the messages of this closing alone; one message is
    // expected however many roads are closed.
    messages().shown.clear();
    tab->closeSelectedEdges();
    EXPECT_EQ(routing.tube().fetch(filter).size(), closedBefore + engineEdges);
    EXPECT_EQ(messages().shown, QStringList{QStringLiteral("Route closed")});
    // The objects written name the row's engine edges, each once, under the row's street.
    {
        using Edge = std::tuple<std::string, unsigned, unsigned>;
        std::vector<Edge> expected, written;
        // The sheet index is converted to the map's id, since the stored object names its map by
        // text and not by index.
        for (unsigned i = first; i <= last; ++i)
            for (const RtgIdsExInfo& edge : (*routing.route(tab->currentRouteID())->routeStage(stage).edges())[i])
                expected.emplace_back(velm::atlasIndex2ID(edge.m_sheet), edge.m_plot, edge.m_entity);
        for (const kanagom::usrObject& object : routing.tube().fetch(filter)) {
            if (earlier.count(user_entity::read(&object, "_id", 0u)))
                continue;
            written.emplace_back(user_entity::read(&object, "edge_map_name", std::string()),
                                 user_entity::read(&object, "edge_parcell_id", 0u),
                                 user_entity::read(&object, "edge_edge_id", 0u));
            if (const QString street = tree->topLevelItem(1)->text(ItineraryRows::ColName); !street.isEmpty())
                EXPECT_EQ(QString::fromStdWString(user_entity::read(&object, "name", std::wstring())), street);
        }
        // Both lists are sorted because the order of fetching is not part of the check. They are
        // vectors and not sets, so an edge written twice would still show up as a difference.
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected);
    }

    // The closed roads are drawn as one highlight of their edges, made once the batch is in, and
    // it goes with the last of them.
    const auto closedRoadsHighlights = [&] {
        // Fetches anew on each call, because the highlight object is created and removed while the
        // test runs.
        kanagom::usrObjectLoose named;
        named.attr("highlight_name") = std::wstring(L"Closed roads");
        return routing.tube().fetch(named);
    };
    // The highlight is made from the event loop and not inside closeSelectedEdges(), so pending
    // events must be handled before it can be looked for. The same goes for its removal below.
    QCoreApplication::processEvents();
    ASSERT_EQ(closedRoadsHighlights().size(), 1u);
    EXPECT_EQ(user_entity::read(&closedRoadsHighlights().front(), "_id", 0u), routing.closedRoadsHighlightId());
    // Each closed edge takes ten values in the data, so three closed roads would give 30; roads
    // closed earlier are part of the same highlight.
    EXPECT_EQ(user_entity::read(&closedRoadsHighlights().front(), "highlight_data", std::vector<unsigned short>()).size(),
              10 * (closedBefore + engineEdges));
    routing.rtgClosedEdgesProfile()->deleteAllUserObjects();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closedRoadsHighlights().empty());
    // An id of 0 means that there is no such highlight at present.
    EXPECT_EQ(routing.closedRoadsHighlightId(), 0u);

    // The selected manoeuvre row, whose first edge is drawn through the stage's first-part line,
    // becomes one highlight named after the route; a second highlighting replaces it.
    HighlightsProfile* highlights = routing.highlightsProfile();
    ASSERT_NE(highlights, nullptr);
    const auto selectionHighlights = [&] {
        kanagom::usrObjectLoose named;
        named.attr("highlight_name") =
            (QStringLiteral("Selected maneuvres (") + tab->currentRouteName() + QLatin1Char(')')).toStdWString();
        return routing.tube().fetch(named);
    };
    // The start row and a sub-row are still selected from the closing step and would otherwise be
    // part of the highlight.
    tree->clearSelection();
    tree->topLevelItem(1)->setSelected(true);
    tab->highlightSelectedEdgesOnMap();
    ASSERT_EQ(selectionHighlights().size(), 1u);
    const unsigned firstHighlight = user_entity::read(&selectionHighlights().front(), "_id", 0u);
    tab->highlightSelectedEdgesOnMap();
    ASSERT_EQ(selectionHighlights().size(), 1u);
    // The count stays at one while the id changes, which shows that the old object was replaced
    // and not kept or added to.
    EXPECT_NE(user_entity::read(&selectionHighlights().front(), "_id", 0u), firstHighlight);

    // Made again here because the earlier call is skipped when pdftotext is missing.
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    tree->clearSelection();
    tree->expandAll();
    tab->resize(900, 260);
    tab->grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/route_itinerary.png"));
    routing.summaryDlg()->resize(640, 160);
    routing.summaryDlg()->grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/routes_summary.png"));
}

// Uses summary dialogs of their own, fed by hand through newRoute(), so names, ids and litres are
// known exactly and no route has to be computed.
TEST(RoutesSummary, NamesAreMadeUniqueAndCostsFollowTheFuelPrice)
{
    if (!wayfind_test::haveGraphBuilder())
        GTEST_SKIP() << "the graph builder was not built (libosmium)";
    {
        // Without a fuel price the consumption stays and the cost says why it is missing.
        WayfindFixture unpriced("<maxresulttabs>3</maxresulttabs><fuelcost>0</fuelcost>");
        ASSERT_TRUE(unpriced.ready());
        rtg_qt::RoutesSummaryDlg unpricedSummary(unpriced.routing());
        // The values after the optimisation are 12000 m, 900 s, 1.5 litres and the route id.
        unpricedSummary.newRoute(QStringLiteral("A-B"), routing::ARouting::omCheapestTransit, 12000, 900, 1.5, 1);
        QTreeWidgetItem* row = unpricedSummary.m_pRoutesSummaryTreeWidget->topLevelItem(0);
        EXPECT_EQ(row->text(rtg_qt::RoutesSummaryDlg::ColCosts), QStringLiteral("Fuel price not specified"));
        EXPECT_FALSE(row->text(rtg_qt::RoutesSummaryDlg::ColConsumption).isEmpty());
    }
    WayfindFixture fixture("<maxresulttabs>3</maxresulttabs><fuelcost>1.2</fuelcost><consumption_urban>12.5"
                           "</consumption_urban>");
    ASSERT_TRUE(fixture.ready());
    rtg_qt::RoutesSummaryDlg summary(fixture.routing());
    QTreeWidget* tree = summary.m_pRoutesSummaryTreeWidget;
    QString name = QStringLiteral("Here-There");
    // The name is changed in place. It is compared with the rows present and not reserved, so it
    // counts as taken once newRoute() has added it.
    summary.makeRouteNameUnique(name);
    EXPECT_EQ(name, QStringLiteral("Here-There"));
    // 12 km on urban edges at 12.5 l/100 km: 1.5 litres, at 1.2 a litre.
    summary.newRoute(name, routing::ARouting::omShortestTransit, 12000, 900, 1.5, 4);
    // Each pass must add its route before the next one asks; otherwise "(2)" would be offered
    // twice.
    for (const char* expected : {"Here-There (2)", "Here-There (3)"}) {
        QString next = QStringLiteral("Here-There");
        summary.makeRouteNameUnique(next);
        EXPECT_EQ(next, QLatin1String(expected));
        summary.newRoute(next, routing::ARouting::omFastestTransit, 12000, 900, 1.5, 5);
    }
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // The exact match leaves out the names with a number. value(0) gives a null pointer for an
    // empty result, which the next line catches.
    QTreeWidgetItem* row = tree->findItems(QStringLiteral("Here-There"), Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    // 1.5 litres at 1.2 make 1.8, written as currency in the default locale so that the check does
    // not depend on the machine's settings.
    EXPECT_EQ(row->text(rtg_qt::RoutesSummaryDlg::ColCosts), QLocale().toCurrencyString(1.8));
    EXPECT_TRUE(row->text(rtg_qt::RoutesSummaryDlg::ColConsumption).startsWith(QStringLiteral("1.5")));
    EXPECT_EQ(row->text(rtg_qt::RoutesSummaryDlg::ColType), QStringLiteral("shortest"));
    EXPECT_EQ(row->text(rtg_qt::RoutesSummaryDlg::ColTime), QStringLiteral("15 min"));

    // A deleted route frees its name; an unknown id changes nothing.
    summary.routeDeleted(99);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    // Id 4 is the row with the plain name. The numbered rows stay, so the plain name must be
    // offered again and not "(4)".
    summary.routeDeleted(4);
    name = QStringLiteral("Here-There");
    summary.makeRouteNameUnique(name);
    EXPECT_EQ(name, QStringLiteral("Here-There"));
}
