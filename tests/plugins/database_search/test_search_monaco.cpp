// The search core over the sample atlas that the atlas builder makes from the Monaco extract at
// test time: streets found by the first letters of their name and by a word inside it are
// exactly the named streets of the extract, read here with libosmium.

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "common/unicode.h"
#include "bss/an_application.h"
#include "database_search/dbs_core.h"
#include "database_search/dbs_sys.h"
#include "database_search/panel_dbs.h"
#include "database_search/panel_pcd.h"
#include "database_search/result_query_tab.h"
#include "search_world.h"
#include "tie_base/base.h"
#include "tie_base/query.h"
#include "tie_deps/convert.h"
#include "tools/atlas_builder/atlas_builder.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The atlas and the names of the extract's ways, made once per run.
struct Monaco {
    orbisk::test::TempDir dir;
    atlasgen::AtlasReport report;
    std::map<std::int64_t, std::wstring> wayNames;
};

class WayNames : public osmium::handler::Handler {
public:
    explicit WayNames(std::map<std::int64_t, std::wstring>& names) : m_names(names) {}
    void way(const osmium::Way& way)
    {
        if (const char* name = way.tags().get_value_by_key("name"))
            m_names[way.id()] = velm::unicode::fromUtf8(name);
    }

private:
    std::map<std::int64_t, std::wstring>& m_names;
};

const Monaco* monaco()
{
    static std::unique_ptr<Monaco> built;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (const auto extract = orbisk::test::sharedData("osm/monaco.osm.pbf")) {
            built = std::make_unique<Monaco>();
            built->report = atlasgen::buildAtlas(*extract, built->dir.path());
            WayNames reader(built->wayNames);
            osmium::io::Reader input(extract->string(), osmium::osm_entity_bits::way);
            osmium::apply(input, reader);
            input.close();
        }
    }
    return built.get();
}

class SameText : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override { return text; }
};

// Lower case without accents, as the search compares.
std::wstring folded(const std::wstring& text)
{
    QString decomposed = QString::fromStdWString(text).toLower().normalized(QString::NormalizationForm_D);
    decomposed.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return decomposed.toStdWString();
}

// Some word of the name begins with the prefix: words split at blanks only (strict), or at any
// character that is no letter or digit (loose).
bool wordBegins(const std::wstring& name, const std::wstring& prefix, bool loose)
{
    const std::wstring text = folded(name);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool start = i == 0 || (loose ? !std::iswalnum(static_cast<wint_t>(text[i - 1])) : text[i - 1] == L' ');
        if (start && text.compare(i, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// The program's map over the atlas: the sheet open, the table database made, the core reading it.
class MonacoSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_monaco = monaco();
        if (m_monaco == nullptr)
            GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
        atlas = std::make_unique<AtlasTree>(filedriver::FilePath(m_monaco->report.description.wstring()));
        atlas->setInstalledSheets(L"", true);
        application.setAtlas(atlas.get());
        SameText translate;
        application.dbsConfig()->init(atlas->item(L"dbs_config"), translate, {L"D"}, nullptr);
        application.openSheets({QString::fromStdString(m_monaco->report.sheetId)});
        application.initTieBase();
        map = std::make_unique<dbs_test::DocMap>(application, mapDocument.get());
        core = std::make_unique<DbsCore>(application);
        core->setMap(map.get());
        core->xmlDocumentsChanged(true, true, true);
    }
    void TearDown() override
    {
        core.reset();
        map.reset();
        application.freeTieBase();
    }

    // The search subsystem as the program starts it over the sample map.
    void start(DbsSys& sys)
    {
        qRegisterMetaType<QWidget*>();
        sys.setObjectName("DBSSYS");
        sys.setMap(map.get());
        sys.init();
        sys.xmlDocumentsChanged(true, true, true);
    }

    // Street row -> source name, through the table's own column of source ids.
    std::map<std::uint32_t, std::wstring> streetNames() const
    {
        const std::string relation = m_monaco->report.sheetId + "/streets";
        tie::query q(application.base(), tie::scheme(tie::_select, {tie::relItem(relation)},
                                                     {tie::projItem(tie::reference(relation, "ROWNO")),
                                                      tie::projItem(tie::reference(relation, "ID"))},
                                                     {}, tie::predItem(tie::trueNode()), tie::_cross));
        std::map<std::uint32_t, std::wstring> names;
        if (q.exec()) {
            while (q.fetch()) {
                const auto found = m_monaco->wayNames.find(q.output()[1].getLongLong());
                if (found != m_monaco->wayNames.end())
                    names[static_cast<std::uint32_t>(q.output()[0].getInt())] = found->second;
            }
        }
        return names;
    }

    // The rows the core finds for the typed name, by the row key of their identifiers.
    std::map<std::uint32_t, QString> search(const std::wstring& typed)
    {
        const int engine = core->searchInit(L"streets", "test");
        EXPECT_GT(engine, 0);
        EXPECT_TRUE(core->searchSetNamedPropertyValue(static_cast<unsigned>(engine), L"Name", typed));
        const dbs_test::Fetched fetched = dbs_test::fetchAll(*core, engine);
        std::map<std::uint32_t, QString> rows;
        const unsigned sheet = velm::atlasID2Index(m_monaco->report.sheetId.c_str());
        for (std::size_t i = 0; i < fetched.rows.size(); ++i) {
            EXPECT_EQ(DbsCore::uoidGetMapIndex(fetched.uoids[static_cast<qsizetype>(i)]), sheet);
            rows[DbsCore::uoidColumn(fetched.uoids[static_cast<qsizetype>(i)], 0).toUInt()] = fetched.rows[i].value(0);
        }
        core->searchFree(static_cast<unsigned>(engine));
        return rows;
    }

    const Monaco* m_monaco = nullptr;
    std::unique_ptr<AtlasTree> atlas;
    orbisk::test::TestApplication application;
    orbisk::test::FixtureDoc mapDocument{"<map/>"};
    std::unique_ptr<dbs_test::DocMap> map;
    std::unique_ptr<DbsCore> core;
};

} // namespace

TEST_F(MonacoSearch, StreetsByTheirFirstLettersAndByAWordInside)
{
    const std::map<std::uint32_t, std::wstring> streets = streetNames();
    ASSERT_GT(streets.size(), 100u);
    // The commonest first word and the commonest later word of the street names, cut to four letters.
    std::map<std::wstring, int> firstWords;
    std::map<std::wstring, int> laterWords;
    for (const auto& [row, name] : streets) {
        const std::wstring text = folded(name);
        std::size_t start = 0;
        for (bool first = true; start < text.size(); first = false) {
            const std::size_t end = std::min(text.find(L' ', start), text.size());
            if (end - start >= 4 && std::iswalpha(static_cast<wint_t>(text[start])))
                ++(first ? firstWords : laterWords)[text.substr(start, 4)];
            start = end + 1;
        }
    }
    const auto commonest = [](const std::map<std::wstring, int>& counts) {
        return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    };

    for (const std::wstring& prefix : {commonest(firstWords), commonest(laterWords)}) {
        SCOPED_TRACE(velm::unicode::toUtf8(prefix));
        const std::map<std::uint32_t, QString> found = search(prefix);
        std::size_t expected = 0;
        for (const auto& [row, name] : streets) {
            if (wordBegins(name, prefix, false)) {
                ++expected;
                EXPECT_EQ(found.count(row), 1u) << "missing " << velm::unicode::toUtf8(name);
            }
        }
        EXPECT_GE(expected, 5u) << "the prefix names several streets";
        for (const auto& [row, name] : found) {
            ASSERT_EQ(streets.count(row), 1u) << name.toStdString();
            EXPECT_EQ(name.toStdWString(), streets.at(row)) << "the name shown is the source's";
            EXPECT_TRUE(wordBegins(streets.at(row), prefix, true)) << "not asked for: " << name.toStdString();
        }
    }
    EXPECT_TRUE(search(L"zzzq").empty());
}

// The search panel over the sample map: the streets of a word, found by a search run, in the tab
// the user sees.
TEST_F(MonacoSearch, ASearchRunShowsTheStreetsInAResultsTab)
{
    orbisk::test::FixtureDoc settings("<settings><DBS/></settings>");
    application.setDocuments(settings.get(), nullptr);
    bss::AnApplication::setMessageAnswerer([](QMessageBox&) { return int(QMessageBox::Ok); });
    DbsSys sys(application);
    start(sys);
    PanelDbs* panel = sys.searchPanel();
    ASSERT_NE(panel, nullptr);
    for (QTreeWidgetItem* item : panel->m_categoriesTreeWidget->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
        if (item->childCount() == 0 && item->parent() != nullptr)
            item->setCheckState(0, item->text(1) == "streets" ? Qt::Checked : Qt::Unchecked);
    }
    QExTableWidget& table = *panel->m_pSearchTableWidget;
    ASSERT_GE(table.rowCount(), 1);
    for (int row = 0; row < table.rowCount(); ++row)
        table.item(row, 1)->setText(table.tableCellText(row, 2) == "NAME" ? "bou" : "");
    QSignalSpy tabs(&sys, &bss::ASubsystem::newOutputDialog);
    panel->search();
    bss::AnApplication::setMessageAnswerer(nullptr);
    ASSERT_EQ(tabs.size(), 1);
    auto* tab = qobject_cast<ResultQueryTab*>(tabs[0][3].value<QWidget*>());
    ASSERT_NE(tab, nullptr);
    const std::map<std::uint32_t, QString> expected = search(L"bou");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(tab->m_pSearchResultsTreeWidget->topLevelItemCount(), static_cast<int>(expected.size()));
    tab->resize(720, 300);
    tab->show();
    QDir().mkpath(ORBISK_SCREENSHOT_DIR);
    tab->grab().save(ORBISK_SCREENSHOT_DIR "/monaco_results_tab.png");
    sys.free();
}

// The postcode panel over the sample map: Monaco's postcode areas are offered, a postcode typed
// and Find list it in a results tab whose row leads to the map points of the objects that carry
// it; a postcode the map lacks finds nothing.
TEST_F(MonacoSearch, APostcodeIsFoundInItsArea)
{
    orbisk::test::FixtureDoc settings("<settings><DBS/></settings>");
    application.setDocuments(settings.get(), nullptr);
    static QStringList boxes;
    boxes.clear();
    bss::AnApplication::setMessageAnswerer([](QMessageBox& box) {
        boxes << box.text();
        return int(QMessageBox::Ok);
    });
    DbsSys sys(application);
    start(sys);
    PanelPcd* panel = sys.postcodePanel();
    ASSERT_NE(panel, nullptr) << "the sample map holds postcodes";
    ASSERT_EQ(panel->m_CountrySelection->count(), 1);
    EXPECT_EQ(panel->m_CountrySelection->itemText(0), QStringLiteral("Monaco - postcode areas"));
    EXPECT_TRUE(panel->m_StreetLineEdit->isHidden());

    QSignalSpy tabs(&sys, &bss::ASubsystem::newOutputDialog);
    panel->show();
    QTest::keyClicks(panel->m_PostcodeLineEdit, "98000");
    QTest::mouseClick(panel->m_FindPushButton, Qt::LeftButton);
    ASSERT_EQ(tabs.size(), 1) << boxes.join('|').toStdString();
    auto* tab = qobject_cast<ResultQueryTab*>(tabs[0][3].value<QWidget*>());
    ASSERT_NE(tab, nullptr);
    QTreeWidget* tree = tab->m_pSearchResultsTreeWidget;
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(1);
    EXPECT_TRUE(texts.contains(QStringLiteral("98000"))) << texts.join('|').toStdString();
    // The row's identifier leads to the points of the postcode's objects, all in Monaco.
    const int engine = core->searchInit(L"pcd_area", "D");
    ASSERT_GT(engine, 0);
    EXPECT_TRUE(core->searchSetPropertyValue(static_cast<unsigned>(engine), L"NAME", L"98000"));
    const dbs_test::Fetched fetched = dbs_test::fetchAll(*core, engine);
    core->searchFree(static_cast<unsigned>(engine));
    ASSERT_EQ(fetched.rows.size(), 1u);
    tie_deps::Convert convert;
    convert.init(*atlas);
    std::vector<MpvIds> points;
    convert.dbs2mpv({DbsIds(33, DbsCore::uoidGetMapIndex(fetched.uoids[0]),
                            DbsCore::uoidColumn(fetched.uoids[0], 0).toUInt())},
                    points);
    EXPECT_GE(points.size(), 10u);

    panel->m_PostcodeLineEdit->setText(QStringLiteral("12345"));
    QTest::mouseClick(panel->m_FindPushButton, Qt::LeftButton);
    EXPECT_EQ(tabs.size(), 1);
    EXPECT_TRUE(boxes.contains(QStringLiteral("No database record matched your criteria")));
    bss::AnApplication::setMessageAnswerer(nullptr);
    sys.free();
}
