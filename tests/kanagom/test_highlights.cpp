/*
 * Runs map highlights from building to removal and checks the exact calls that reach the map.
 * HighlightsProfile keeps each highlight as an object in a tube and draws through the EffectorMeat
 * registered there; LoggingMeat writes the calls down as text, so most tests clear the log, act
 * and compare lines. highlightStart opens a highlight and returns its id, highlight() adds a
 * source, and highlightEnd draws the result. Entities are drawn under highlight categories taken
 * from unused_id and given back when their last user goes. The last tests watch the Qt signals of
 * ProfileHighlightsUFO.
 */
#include "bss/profile_highlights_ufo.h"
#include "common/colour.h"
#include "common/xpath_node.h"
#include "kanagom/attribute.h"
#include "kanagom/effector_data_conversion.h"
#include "kanagom/effector_meat.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "kanagom/whole_simple.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::thrownMessage;

namespace {

// Also used for flags: a bool becomes 1 or 0, so true, false, true reads as 101 in the log.
std::string n(unsigned value)
{
    return std::to_string(value);
}

// Logs the highlight operations as text; "unused_id" hands out 100, 101, ...
class LoggingMeat : public effectors::EffectorMeat {
public:
    // Holds the noted calls in order. Tests clear it to look at one step by itself; the category
    // numbers and the block balance carry on.
    std::vector<std::string> m_log;
    unsigned m_next = 100;
    // Open redraw blocks: up by one for on, down by one for off. Blocks nest, and back at 0 each
    // of them has been lifted.
    int m_blocks = 0;

    // The log without the redraw blocks.
    std::vector<std::string> drawing() const
    {
        std::vector<std::string> out;
        // rfind with position 0 can match at the start of the line alone, so a line that merely
        // contains the word is kept.
        for (const auto& line : m_log)
            if (line.rfind("block", 0) != 0)
                out.push_back(line);
        return out;
    }

protected:
    // Returns true so that an override can log its call and report success in one expression.
    bool note(std::string line)
    {
        m_log.push_back(std::move(line));
        return true;
    }
    // Writes an entity as category/entity with a blank in front and leaves out the numbers
    // between: MpvIds(7, 1, 2, 3) becomes " 7/3". Entities that differ in those numbers alone look
    // the same in the log.
    static std::string list(const Entities& e)
    {
        std::string out;
        for (const auto& id : e)
            out += " " + n(id.m_category) + "/" + n(id.m_entity);
        return out;
    }
    // The comma operator runs both parts in order: the number is handed out and the counter moved
    // on, then the line is logged and its true is returned.
    bool _unused_id(unsigned& category) override { return category = m_next++, note("unused_id " + n(category)); }
    // Operations that the highlights here do not need report failure and leave no line, so a call
    // to one of them would not show up in a log comparison.
    bool _count_entity(unsigned, unsigned&) override { return false; }
    bool _block_redraw(bool on) override
    {
        m_blocks += on ? 1 : -1;
        return note(on ? "block on" : "block off");
    }
    bool _add_entity_pict(unsigned, unsigned, const TmPoint<int>&) override { return false; }
    bool _add_entity_line(unsigned, unsigned, const Points&) override { return false; }
    bool _add_entity_area(unsigned, unsigned, const Points&) override { return false; }
    bool _add_entity_text(unsigned, unsigned, const TmPoint<int>&, const std::wstring&) override { return false; }
    bool _add_entities_pict(unsigned, const Numbers&, const Points&) override { return false; }
    bool _add_entities_text(unsigned, const Numbers&, const Points&, const std::vector<std::wstring>&) override
    {
        return false;
    }
    bool _remove_entity(unsigned, unsigned) override { return false; }
    bool _remove_entities(unsigned, const Numbers&) override { return false; }
    bool _add_category(unsigned, unsigned) override { return false; }
    bool _remove_category(unsigned c) override { return note("remove_category " + n(c)); }
    bool _set_model_param(unsigned c, unsigned m, const char* p, const wchar_t* v) override
    {
        // Narrows the text character by character, which is enough for the ASCII values logged
        // here, such as "#102030" and "minimum".
        const std::wstring value(v);
        return note("set_model_param " + n(c) + " " + n(m) + " " + p + " " + std::string(value.begin(), value.end()));
    }
    bool _model_param(unsigned, unsigned, const char*, std::wstring&) override { return false; }
    bool _set_highlight_entities(unsigned c, const Entities& e) override
    {
        return note("set_highlight_entities " + n(c) + list(e));
    }
    bool _set_highlight_route(unsigned c, const Entities& e, unsigned m1, unsigned m2, const Points& t1,
                              const Points& t2) override
    {
        // The tails are logged by their number of points, not by their coordinates.
        return note("set_highlight_route " + n(c) + list(e) + " models " + n(m1) + "," + n(m2) + " tails " +
                    n(t1.size()) + "," + n(t2.size()));
    }
    bool _reset_highlight_entities(unsigned c, const Entities& e) override
    {
        return note("reset_highlight_entities " + n(c) + list(e));
    }
    bool _reset_highlight_route(unsigned c) override { return note("reset_highlight_route " + n(c)); }
    bool _crop_highlight_route(unsigned c, unsigned k) override { return note("crop " + n(c) + " " + n(k)); }
    bool _show_highlight(unsigned c, bool d, bool u, bool m) override
    {
        return note("show_highlight " + n(c) + " " + n(d) + n(u) + n(m));
    }
    bool _show_highlight_partial(unsigned c, bool d, bool u, bool m, const Entities& e) override
    {
        return note("show_highlight_partial " + n(c) + " " + n(d) + n(u) + n(m) + list(e));
    }
};

// Connects a profile to a store that holds the two effectors. A test builds highlights through
// m_profile, runs actions on the stored objects and reads the effect in m_meat.
class Highlights : public ::testing::Test {
protected:
    Highlights()
    {
        m_store.registerEffector(&m_whole);
        m_store.registerEffector(&m_meat);
    }
    // An empty filter matches all objects. Erasing a highlight still draws, since it is hidden and
    // its categories are removed, so this has to happen while the profile and the effectors exist.
    ~Highlights() override { m_store.erase(usrObjectLoose()); }

    usrObject object(unsigned id)
    {
        usrObjectLoose filter;
        *filter.attp("_id") = id;
        const auto found = m_store.fetch(filter);
        // An id that the store does not hold gives a new, blank object, so a caller sees missing
        // attributes and not a failed lookup.
        return found.empty() ? usrObject() : found.front();
    }
    // Each entity takes ten numbers. Offset 2 is its highlight category and offset 9 holds flags,
    // of which bit 2 means selected; entity 1 thus has its category at 12 and its flags at 19.
    const std::vector<unsigned short>& words(unsigned id) { return object(id).attrc("highlight_data").ushortArray(); }
    // The numbers are positions of sources within a highlight, counted from 0, and not highlight
    // ids: ids({1}) names the second source.
    static usrObjectLoose ids(std::vector<unsigned> sources)
    {
        usrObjectLoose args;
        *args.attp("ids") = sources;
        return args;
    }
    // Each inner vector becomes a source of its own. All sources carry the same name, and the
    // three flags that end up in the show line are all on, which reads as 111.
    unsigned build(const std::vector<std::vector<MpvIds>>& sources, const std::wstring& colour = L"#102030")
    {
        const unsigned id = m_profile.highlightStart(L"group", L"name", colour, true, true, true, false);
        for (const auto& source : sources)
            m_profile.highlight(L"source", source, id);
        m_profile.highlightEnd(id);
        return id;
    }

    // Members are destroyed in reverse order, so the profile goes first, then the store, then the
    // effectors it was given as pointers. Moving the store above them would turn this round.
    wholeSimple m_whole;
    LoggingMeat m_meat;
    tube m_store;
    HighlightsProfile m_profile{&m_store};
};

} // namespace

TEST_F(Highlights, StartHighlightEndRunsTheExactMapSequence)
{
    const unsigned id = m_profile.highlightStart(L"g", L"h", L"#102030", true, false, true, false);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_profile.currentHighlight(), id);
    // Id 0 stands for the highlight being built. Both entities have category 7 and therefore share
    // one highlight category and one call.
    EXPECT_TRUE(m_profile.highlight(L"a", {MpvIds(7, 1, 2, 3), MpvIds(7, 1, 2, 4)}, 0));
    m_profile.highlightEnd(id);

    // The blocks nest: the inner pair encloses the entities, and the outer one closes after the
    // map has been shown, so the redraw waits for the finished highlight. The frame colour is the
    // given one with each part halved: 10, 20, 30 become 08, 10, 18 in hex. The flags true, false,
    // true end as 101.
    const std::vector<std::string> expected = {
        "block on",
        "block on",
        "unused_id 100",
        "set_highlight_entities 100 7/3 7/4",
        "block off",
        "set_model_param 100 65535 tinge_color #102030",
        "set_model_param 100 65535 fill_color #102030",
        "set_model_param 100 65535 frame_color #081018",
        "set_model_param 100 65535 zoom_min minimum",
        "set_model_param 100 65535 zoom_max maximum",
        "show_highlight_partial 100 101 7/3 7/4",
        "block off",
    };
    EXPECT_EQ(m_meat.m_log, expected);
    EXPECT_EQ(m_meat.m_blocks, 0);
    EXPECT_EQ(m_profile.currentHighlight(), 0u);
    // The current highlight is gone: id 0 names nothing any more.
    EXPECT_FALSE(m_profile.highlight(L"late", {MpvIds(7, 1, 2, 5)}, 0));
    const usrObject stored = object(id);
    EXPECT_EQ(stored.attrc("names").wstringArray(), std::vector<std::wstring>{L"a"});
    EXPECT_TRUE(stored.attrc("visible").value(false));
    EXPECT_EQ(stored.attrc("color").value(0u), 0x102030u);
}

TEST_F(Highlights, AnOpaqueHighlightDrawsEachOfItsCategoriesOpaque)
{
    EXPECT_FALSE(m_profile.highlightOpaque(77)) << "no highlight is being built";
    const unsigned id = m_profile.highlightStart(L"g", L"h", L"#8E24AA", false, false, false, false);
    // Asked for before the first source is added, when the highlight has no category yet. The
    // setting is kept with the highlight and applied to both categories as they are drawn.
    ASSERT_TRUE(m_profile.highlightOpaque(id));
    // Two source categories: two map categories, each opaque after its colours.
    m_profile.highlight(L"a", {MpvIds(7, 1, 2, 3), MpvIds(9, 1, 2, 4)}, id);
    m_profile.highlightEnd(id);
    std::vector<std::string> opacities;
    for (std::size_t i = 0; i < m_meat.m_log.size(); ++i)
        if (m_meat.m_log[i].find("opacity") != std::string::npos) {
            opacities.push_back(m_meat.m_log[i]);
            // The line before an opacity is the last of the colour and zoom settings for that
            // category. Looking back by one is within range because a log starts with a block
            // line.
            EXPECT_NE(m_meat.m_log[i - 1].find("zoom_max"), std::string::npos);
        }
    EXPECT_EQ(opacities, (std::vector<std::string>{"set_model_param 100 65535 opacity 255",
                                                   "set_model_param 101 65535 opacity 255"}));

    // Other highlights stay see-through.
    m_meat.m_log.clear();
    // Built by the same profile without asking for opacity, which shows that the setting belongs
    // to one highlight and does not carry over.
    build({{MpvIds(7, 1, 2, 5)}});
    for (const std::string& line : m_meat.m_log)
        EXPECT_EQ(line.find("opacity"), std::string::npos) << line;
}

TEST_F(Highlights, AnEmptyHighlightLeavesNothingAndUnblocks)
{
    const unsigned id = m_profile.highlightStart(L"g", L"h", L"nonsense", true, true, true, false);
    // The vector type is spelled out because empty braces would not say whether MpvIds, RtgIds or
    // DbsIds are meant.
    EXPECT_FALSE(m_profile.highlight(L"none", std::vector<MpvIds>{}, id));
    // A colour that cannot be read gives the fallback (208, 80, 32). This has to be checked before
    // highlightEnd, which discards a highlight without entities.
    EXPECT_EQ(object(id).attrc("color").value(0u), velm::Colour(208, 80, 32).value());
    m_profile.highlightEnd(id);
    EXPECT_TRUE(m_store.fetch(usrObjectLoose()).empty());
    EXPECT_EQ(m_meat.m_blocks, 0);

    // A store with no EffectorMeat has no map to draw on. highlightStart then returns 0, the value
    // that no real highlight has, and stores nothing.
    tube bare;
    wholeSimple whole;
    bare.registerEffector(&whole);
    HighlightsProfile withoutMeat(&bare);
    EXPECT_EQ(withoutMeat.highlightStart(L"g", L"h", L"red", true, true, true, false), 0u);
    EXPECT_TRUE(bare.fetch(usrObjectLoose()).empty());
}

TEST_F(Highlights, BatchesFlushOnCategoryOrColourAndSourcesShareCategories)
{
    // Two sources with category 7 share one highlight category; category 8 gets its own.
    const unsigned id = build({{MpvIds(7, 1, 0, 1), MpvIds(7, 1, 0, 2)}, {MpvIds(7, 1, 0, 3), MpvIds(8, 1, 0, 4)}});
    const auto drawn = m_meat.drawing();
    EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 4),
              (std::vector<std::string>{"unused_id 100", "set_highlight_entities 100 7/1 7/2 7/3", "unused_id 101",
                                        "set_highlight_entities 101 8/4"}));

    // Recolouring source 1 gives its category-7 entity a new colour and thus a new category.
    m_meat.m_log.clear();
    usrObjectLoose args = ids({1});
    *args.attp("color") = 0x00FF00u;
    ASSERT_TRUE(object(id).apply("recolor", &args));
    // Entities 0 and 1 come from source 0, entities 2 and 3 from source 1. Category and colour
    // together decide the highlight category, so the recoloured pair moves to 102 and 103 although
    // their own categories are still 7 and 8. Index 2 * 10 + 2 is the category field of entity 2.
    // Category 100 drops from three users to two and stays on the map.
    const auto& data = words(id);
    EXPECT_EQ(data[2 * 10 + 2], 102u);
    EXPECT_EQ(data[3 * 10 + 2], 103u);
    EXPECT_EQ(data[0 * 10 + 2], 100u);
    EXPECT_EQ(m_profile.categoryUsers(id, 100), 2u);
    // The old category 101 lost its only user and went off the map.
    EXPECT_NE(std::find(m_meat.m_log.begin(), m_meat.m_log.end(), "remove_category 101"), m_meat.m_log.end());
    EXPECT_EQ(m_meat.m_blocks, 0);

    // A full show now flushes at each change of category or colour.
    m_meat.m_log.clear();
    // Without arguments the action covers all sources. Four entities make three calls, because the
    // first two share category 100 and the other two have one each.
    ASSERT_TRUE(object(id).apply("hide"));
    EXPECT_EQ(m_meat.drawing(),
              (std::vector<std::string>{"reset_highlight_entities 100 7/1 7/2", "reset_highlight_entities 102 7/3",
                                        "reset_highlight_entities 103 8/4"}));
}

TEST_F(Highlights, HideAndShowReuseTheirCategories)
{
    const unsigned id = build({{MpvIds(7, 1, 0, 1)}, {MpvIds(8, 1, 0, 2)}});
    m_meat.m_log.clear();
    usrObject stored = object(id);
    // Null arguments mean the whole highlight, which is not the same as an argument object that
    // lacks "ids".
    ASSERT_TRUE(stored.apply("hide", nullptr));
    EXPECT_FALSE(stored.attrc("visible").value(true));
    ASSERT_TRUE(stored.apply("show", nullptr));
    // Hiding takes the entities off the map but keeps their categories. No unused_id,
    // remove_category or colour line appears, so showing again needs neither new numbers nor new
    // colours.
    EXPECT_EQ(m_meat.drawing(),
              (std::vector<std::string>{"reset_highlight_entities 100 7/1", "reset_highlight_entities 101 8/2",
                                        "set_highlight_entities 100 7/1", "set_highlight_entities 101 8/2"}));
    // Showing what is shown draws nothing; an empty "ids" is refused; a missing one throws.
    m_meat.m_log.clear();
    ASSERT_TRUE(stored.apply("show", nullptr));
    EXPECT_TRUE(m_meat.drawing().empty());
    const usrObjectLoose none = ids({});
    EXPECT_FALSE(stored.apply("show", &none));
    const usrObjectLoose empty;
    EXPECT_EQ(thrownMessage([&] { stored.apply("hide", &empty); }),
              "usrObject::attpByName cannot find attribute by name (ids)");
}

TEST_F(Highlights, RemovingEntitiesReleasesTheirCategories)
{
    const unsigned id = build({{MpvIds(7, 1, 0, 1), MpvIds(7, 1, 0, 2)}, {MpvIds(8, 1, 0, 3)}});
    m_meat.m_log.clear();
    usrObject stored = object(id);
    const usrObjectLoose second = ids({1});
    // Source 1 was the one user of category 101, so the category is removed after its entity is
    // reset. Two entities of ten numbers each remain.
    ASSERT_TRUE(stored.apply("remove", &second));
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"reset_highlight_entities 101 8/3", "remove_category 101"}));
    EXPECT_EQ(words(id).size(), 20u);

    m_meat.m_log.clear();
    // Removes by entity and not by source, so a source can lose a part of its entities. Entity 7/2
    // still uses category 100, which therefore stays with one user.
    usrObjectLoose listed;
    *listed.attp("source_mpv_data") = std::vector<MpvIds>{MpvIds(7, 1, 0, 1)};
    ASSERT_TRUE(stored.apply("remove_source_data", &listed));
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"reset_highlight_entities 100 7/1"}));
    EXPECT_EQ(m_profile.categoryUsers(id, 100), 1u);
    EXPECT_EQ(words(id).size(), 10u);
    EXPECT_EQ(m_meat.m_blocks, 0);

    // Erasing the highlight hides the rest and gives back the last category.
    m_meat.m_log.clear();
    // Gives up the handle of the test first, so that it does not hold on to the object while the
    // store erases it.
    stored = usrObject();
    EXPECT_EQ(m_store.erase(usrObjectLoose()), 1u);
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"reset_highlight_entities 100 7/2", "remove_category 100"}));
}

TEST_F(Highlights, SchemesRotateTheirColoursAndLimitTheFlags)
{
    // Builds a scheme in memory. Its id is what callers pass to highlightStart in place of a
    // colour, and its colours are handed out in document order.
    beacon::XPathNode document(L"UFO", beacon::XPathNode::NewDocument);
    beacon::XPathNode root = document.evaluate(L"/UFO").front();
    beacon::XPathNode scheme = root.addChild(L"selection_set");
    scheme.addChild(L"name").setValue(L"Search");
    scheme.addChild(L"move_map").setValue(L"0");
    for (const wchar_t* colour : {L"#0000AA", L"#0000BB", L"#0000CC"})
        scheme.addChild(L"color").setValue(colour);
    scheme.addChild(L"id").setValue(L"search");
    m_profile.readHighlightSchemes(document, L"/UFO/selection_set");
    ASSERT_EQ(m_profile.schemes().size(), 1u);

    std::vector<unsigned> colours;
    // One round more than there are colours: the fourth highlight starts over with 0xAA.
    for (int i = 0; i < 4; ++i) {
        const unsigned id = build({{MpvIds(7, 1, 0, 1)}}, L"search");
        colours.push_back(object(id).attrc("color").value(0u));
    }
    EXPECT_EQ(colours, (std::vector<unsigned>{0xAA, 0xBB, 0xCC, 0xAA}));
    // move_map 0 turns the last flag off whatever the caller asked.
    EXPECT_EQ(m_meat.m_log[m_meat.m_log.size() - 2], "show_highlight_partial 103 110 7/1");

    // The document now holds the valid scheme and one without an id. Reading it fails, and the
    // count below shows that the schemes read earlier stay in use.
    root.addChild(L"selection_set").addChild(L"name").setValue(L"no id");
    EXPECT_NE(thrownMessage([&] { m_profile.readHighlightSchemes(document, L"/UFO/selection_set"); }),
              "<nothing thrown>");
    EXPECT_EQ(m_profile.schemes().size(), 1u);
}

TEST_F(Highlights, RouteStagesDrawTheirEdgesAndTails)
{
    const TmPoint<int> mark(2147483647, 2147483647);
    // Stage 1: two edges, both tails; stage 2: one edge, tail 2 empty; a third stage's counts are
    // cut short and the tails end without their last marker.
    const std::vector<unsigned> info = {2, 4, 5, 1, 6, 7, 9};
    // Each mark closes a tail, and two tails belong to a stage. Stage 1 gets (1,1) and then (2,2),
    // (3,3), logged as 1,2. Stage 2 gets (4,4) and an empty tail, because its marks follow each
    // other directly, logged as 1,0. The point (5,5) has no closing mark and no stage, and is not
    // drawn.
    const std::vector<TmPoint<int>> tails = {{1, 1}, mark, {2, 2}, {3, 3}, mark, {4, 4}, mark, mark, {5, 5}};
    const unsigned id = m_profile.highlightStart(L"route", L"r", L"#FF0000", true, true, true, false, info, tails);
    // Stages take edges in order: 11 and 12 go to the first, 13 to the second. Both are drawn
    // under the same highlight category.
    EXPECT_TRUE(m_profile.highlight(L"edges", std::vector<RtgIds>{{1, 0, 11}, {1, 0, 12}, {1, 0, 13}}, 0));
    m_profile.highlightEnd(id);
    EXPECT_EQ(m_meat.drawing(),
              (std::vector<std::string>{
                  "unused_id 100", "set_highlight_route 100 1/11 1/12 models 4,5 tails 1,2",
                  "set_highlight_route 100 1/13 models 6,7 tails 1,0", "set_model_param 100 65535 tinge_color #FF0000",
                  "set_model_param 100 65535 fill_color #FF0000", "set_model_param 100 65535 frame_color #7F0000",
                  "set_model_param 100 65535 zoom_min minimum", "set_model_param 100 65535 zoom_max maximum",
                  "show_highlight 100 111"}));
    EXPECT_EQ(m_profile.routeHighlightCategory(id), 100u);

    m_meat.m_log.clear();
    // Cropping by 0 succeeds without a single call to the map, not even a redraw block.
    EXPECT_TRUE(m_profile.unhighlightLine(0, id, 1));
    EXPECT_TRUE(m_meat.m_log.empty());
    EXPECT_TRUE(m_profile.unhighlightLine(3, id, 1));
    EXPECT_FALSE(m_profile.unhighlightLine(3, id, 2));
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"crop 100 3"}));
    EXPECT_EQ(m_meat.m_blocks, 0);

    // Hidden and shown again, the route keeps one use of its category, which erasing frees.
    ASSERT_TRUE(object(id).apply("hide"));
    ASSERT_TRUE(object(id).apply("show"));
    // Showing again does not count a second use. With a count of two, the erase below would leave
    // the category on the map.
    EXPECT_EQ(m_profile.categoryUsers(id, 100), 1u);
    m_meat.m_log.clear();
    m_store.erase(usrObjectLoose());
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"reset_highlight_route 100", "remove_category 100"}));
}

TEST_F(Highlights, ActionsDispatchOverBothLevels)
{
    const unsigned id = build({{MpvIds(7, 1, 0, 1)}, {MpvIds(7, 1, 0, 2)}});
    usrObject stored = object(id);
    ASSERT_EQ(m_profile.numOfActions(), 10);
    EXPECT_EQ(m_profile.actName(9), "zoom_selected_objects");
    // An object action with index -1 is refused, but 10, one past the last index 9, reports true.
    // A true result is therefore no proof that a known action ran.
    EXPECT_FALSE(m_profile.actionDo(stored, -1, nullptr));
    EXPECT_TRUE(m_profile.actionDo(stored, 10, nullptr));
    EXPECT_FALSE(m_profile.actionDo(1, nullptr));
    EXPECT_TRUE(m_profile.actionDo(12, nullptr));
    EXPECT_TRUE(m_profile.actIsEnabled(stored, m_profile.actIdx("show")));
    EXPECT_TRUE(m_profile.actIsEnabled(stored, m_profile.actIdx("zoom_selected_objects")));
    EXPECT_FALSE(m_profile.actIsEnabled(stored, -1));

    const usrObjectLoose second = ids({1});
    ASSERT_TRUE(stored.apply("select", &second));
    // Index 19 is the flag field of entity 1, which came from source 1, and index 9 that of entity
    // 0. Selecting a source marks its own entities and leaves the others alone.
    EXPECT_EQ(words(id)[19] & 2, 2);
    EXPECT_EQ(words(id)[9] & 2, 0);
    m_meat.m_log.clear();
    EXPECT_TRUE(m_profile.actionDo(m_profile.actIdx("zoom_selected_objects"), nullptr));
    // Both entities share category 100, yet the zoom names the selected one alone; "zoom" further
    // down names both, with nothing selected.
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"show_highlight_partial 100 111 7/2"}));
    ASSERT_TRUE(stored.apply("unselect", nullptr));
    EXPECT_EQ(words(id)[19] & 2, 0);

    m_meat.m_log.clear();
    EXPECT_TRUE(stored.apply("zoom", nullptr));
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"show_highlight_partial 100 111 7/1 7/2"}));
}

TEST_F(Highlights, ClosedSheetsDropTheirHighlights)
{
    const unsigned open = build({{MpvIds(7, 1, 0, 1)}});
    const unsigned user = build({{MpvIds(7, 9, 0, 1)}});
    const unsigned closed = build({{MpvIds(7, 1, 0, 1), MpvIds(7, 2, 0, 1)}});
    // Gives sheet 9 an atlas id and the other sheets an empty one. Sheets with an id do not count
    // as closed, even when they are missing from the list of open ones.
    m_profile.setSheetAtlasId([](unsigned sheet) { return sheet == 9 ? std::wstring(L"user") : std::wstring(); });
    m_profile.updateSheetsStatesChanged({1});
    EXPECT_TRUE(object(open).attrExists("highlight_data"));
    EXPECT_TRUE(object(user).attrExists("highlight_data"));
    // One closed sheet is enough: the entity on sheet 1 is still open, but the one on sheet 2
    // takes the whole highlight down. If the object has been erased, object() returns a blank one,
    // which has no such attribute either.
    EXPECT_FALSE(object(closed).attrExists("highlight_data"));
}

namespace {

// Each row becomes the entity (category, sheet, 0, row).
struct RowConverter {
    // There is nothing to load, so the converter is ready from the start.
    void init() {}
    void free() {}
    bool isInited() const { return true; }
    void dbs2mpv(const std::vector<DbsIds>& rows, std::vector<MpvIds>& out) const
    {
        // The cast keeps the low 16 bits of the row number. The rows used here, 40 and 41, fit;
        // two rows 65536 apart would become the same entity.
        for (const DbsIds& row : rows)
            out.emplace_back(row.m_category, row.m_sheet, 0, static_cast<std::uint16_t>(row.m_row));
    }
    void mpv2dbs(const std::vector<MpvIdsEx>&, std::vector<DbsIds>&) const {}
};

} // namespace

TEST_F(Highlights, DatabaseRowsAreConvertedOrRefused)
{
    const std::vector<DbsIds> rows = {DbsIds(5, 1, 40), DbsIds(5, 1, 41)};
    const unsigned id = m_profile.highlightStart(L"g", L"h", L"#102030", true, true, true, false);
    // Without a conversion effector the rows cannot become map entities. The refusal leaves the
    // highlight open, so the same id takes them once a converter is registered.
    EXPECT_FALSE(m_profile.highlight(L"rows", rows, id));

    effectorDataConversionOf<RowConverter> conversion;
    m_store.registerEffector(&conversion);
    EXPECT_TRUE(m_profile.highlight(L"rows", rows, id));
    m_profile.highlightEnd(id);
    // The converter is local to this test and the store outlives it, so it has to be taken out
    // before it is destroyed.
    m_store.releaseEffector(&conversion);
    EXPECT_EQ(m_meat.drawing()[1], "set_highlight_entities 100 5/40 5/41");
    // The name appears once, so the refused attempt has left no source behind.
    EXPECT_EQ(object(id).attrc("names").wstringArray(), std::vector<std::wstring>{L"rows"});
}

namespace {

// Wired like Highlights, but with the profile that sends Qt signals. build() takes the group and
// name that the signals report, and its single entity gives each highlight a category of its own,
// counted from 100.
class HighlightsUfo : public ::testing::Test {
protected:
    HighlightsUfo()
    {
        m_store.registerEffector(&m_whole);
        m_store.registerEffector(&m_meat);
    }

    unsigned build(const wchar_t* group, const wchar_t* name)
    {
        const unsigned id = m_profile.highlightStart(group, name, L"#102030", true, true, true, false);
        m_profile.highlight(L"source", {MpvIds(7, 1, 0, 1)}, id);
        m_profile.highlightEnd(id);
        return id;
    }

    wholeSimple m_whole;
    LoggingMeat m_meat;
    tube m_store;
    bss::ProfileHighlightsUFO m_profile{&m_store};
};

} // namespace

TEST_F(HighlightsUfo, AnnouncesNewHighlightsAndVisibility)
{
    // A spy records what is sent after it has been made, so both exist before the first highlight
    // is built.
    QSignalSpy created(&m_profile, &bss::ProfileHighlightsUFO::newHighlight);
    QSignalSpy visibility(&m_profile, &bss::ProfileHighlightsUFO::highlightVisibilityChanged);
    const unsigned id = build(L"Search", L"Shops");
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created[0][0].toString(), "Search");
    EXPECT_EQ(created[0][1].toString(), "Shops");
    // An id the store does not hold is not announced.
    m_profile.highlightEnd(id + 1000);
    EXPECT_EQ(created.count(), 1);

    m_meat.m_log.clear();
    m_profile.show(id, false);
    EXPECT_EQ(m_meat.drawing(), (std::vector<std::string>{"reset_highlight_entities 100 7/1"}));
    ASSERT_EQ(visibility.count(), 1);
    // The third argument of the signal carries the new visibility.
    EXPECT_EQ(visibility[0][2].toBool(), false);
    m_profile.show(id + 1000, true);
    EXPECT_EQ(visibility.count(), 1);

    // The lookup by class name returns an untyped pointer to that base. The static_cast gives the
    // same base address, which can differ from the address of the whole object.
    EXPECT_EQ(m_profile.qt_metacast("HighlightsProfile"), static_cast<HighlightsProfile*>(&m_profile));
}

TEST_F(HighlightsUfo, AnnouncesDeletionsInOrder)
{
    const unsigned first = build(L"Search", L"Shops");
    build(L"Route", L"Home");
    // Both lambdas append to the same list, so it records the order across the two signals: for
    // one highlight, group and name come first and the id after them. qOverload is needed because
    // the signals share a name.
    std::vector<QString> deleted;
    QObject::connect(&m_profile, qOverload<QString, QString>(&bss::ProfileHighlightsUFO::highlightDeleted),
                     [&deleted](const QString& group, const QString& name) { deleted.push_back(group + "/" + name); });
    QObject::connect(&m_profile, qOverload<uint>(&bss::ProfileHighlightsUFO::highlightDeleted),
                     [&deleted](uint id) { deleted.push_back(QString::number(id)); });

    EXPECT_FALSE(m_profile.erase(first + 1000));
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(m_profile.erase(first));
    EXPECT_EQ(deleted, (std::vector<QString>{"Search/Shops", QString::number(first)}));
    // Its category went with it.
    EXPECT_NE(std::find(m_meat.m_log.begin(), m_meat.m_log.end(), "remove_category 100"), m_meat.m_log.end());

    m_profile.deleteAllUserObjects();
    // Two signals for each of the two highlights make four. The second call finds an empty store
    // and announces nothing.
    EXPECT_EQ(deleted.size(), 4u);
    EXPECT_TRUE(m_store.fetch(usrObjectLoose()).empty());
    m_profile.deleteAllUserObjects();
    EXPECT_EQ(deleted.size(), 4u);
}
