/*
 * Checks that effectors turn an operation name and lists of attributes into typed handler calls,
 * and handler results back into output attributes. The recording classes override the protected
 * handlers of EffectorMeat and EffectorFind and log their arguments as text, while the fake
 * converter and lookup stand in as template arguments of the database effectors. The tests go
 * through run, which resolves the name to a code and then calls operation. Much of the checking
 * concerns the edges: null inputs, models wider than 16 bits, failing handlers, and effectors used
 * before init or after free.
 */
#include "kanagom/attribute.h"
#include "kanagom/effector_data_conversion.h"
#include "kanagom/effector_find.h"
#include "kanagom/effector_meat.h"
#include "kanagom/effector_obj_lookup.h"
#include "tests/kanagom/kanagom_fixtures.h"
#include "tie_deps/map_database_effectors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::thrownMessage;

namespace {

// Records each handler called with its arguments as text; every handler succeeds unless told.
class RecordingMeat : public effectors::EffectorMeat {
public:
    std::vector<std::string> m_calls;
    // Shared by the handlers through note; a test sets it to false to see what the base class does
    // with outputs after a failure.
    bool m_succeed = true;

protected:
    // Logs and gives the result in one step, so a handler that is told to fail still shows up in
    // m_calls.
    bool note(std::string call)
    {
        m_calls.push_back(std::move(call));
        return m_succeed;
    }
    static std::string n(unsigned value) { return std::to_string(value); }

    // The comma operator writes the output before note decides the result. The value is therefore
    // set even on failure, and it is up to the base class not to copy it into the caller's
    // attribute.
    bool _unused_id(unsigned& category) override { return category = 77, note("unused_id"); }
    bool _count_entity(unsigned category, unsigned& count) override { return count = 5, note("count " + n(category)); }
    bool _block_redraw(bool on) override { return note(on ? "block on" : "block off"); }
    bool _add_entity_pict(unsigned c, unsigned e, const TmPoint<int>& p) override
    {
        return note("pict " + n(c) + " " + n(e) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    bool _add_entity_line(unsigned c, unsigned, const Points& p) override
    {
        return note("line " + n(c) + " " + n(p.size()));
    }
    bool _add_entity_area(unsigned c, unsigned, const Points& p) override
    {
        return note("area " + n(c) + " " + n(p.size()));
    }
    bool _add_entity_text(unsigned, unsigned, const TmPoint<int>&, const std::wstring& t) override
    {
        return note("text " + n(t.size()));
    }
    bool _add_entities_pict(unsigned, const Numbers& e, const Points&) override { return note("picts " + n(e.size())); }
    bool _add_entities_text(unsigned, const Numbers&, const Points&, const std::vector<std::wstring>& t) override
    {
        return note("texts " + n(t.size()));
    }
    bool _remove_entity(unsigned c, unsigned e) override { return note("remove " + n(c) + " " + n(e)); }
    bool _remove_entities(unsigned, const Numbers& e) override { return note("removes " + n(e.size())); }
    bool _add_category(unsigned c, unsigned m) override { return note("category " + n(c) + " " + n(m)); }
    bool _remove_category(unsigned c) override { return note("uncategory " + n(c)); }
    // Logs the length of the value, not its text. Building a std::wstring requires a non-null
    // pointer, so a null input has to arrive here as an empty string.
    bool _set_model_param(unsigned c, unsigned m, const char* p, const wchar_t* v) override
    {
        return note("set_param " + n(c) + " " + n(m) + " " + p + " " + n(std::wstring(v).size()));
    }
    bool _model_param(unsigned c, unsigned m, const char* p, std::wstring& v) override
    {
        v = L"red";
        return note("param " + n(c) + " " + n(m) + " " + p);
    }
    bool _set_highlight_entities(unsigned, const Entities& e) override { return note("highlight " + n(e.size())); }
    bool _set_highlight_route(unsigned, const Entities&, unsigned m1, unsigned m2, const Points&,
                              const Points&) override
    {
        return note("route " + n(m1) + " " + n(m2));
    }
    bool _reset_highlight_entities(unsigned, const Entities& e) override { return note("unhighlight " + n(e.size())); }
    bool _reset_highlight_route(unsigned c) override { return note("unroute " + n(c)); }
    bool _crop_highlight_route(unsigned, unsigned k) override { return note("crop " + n(k)); }
    // The three flags become three digits in parameter order, so false, true, false reads as 010.
    bool _show_highlight(unsigned, bool d, bool u, bool m) override
    {
        return note(std::string("show ") + (d ? "1" : "0") + (u ? "1" : "0") + (m ? "1" : "0"));
    }
    bool _show_highlight_partial(unsigned, bool d, bool u, bool m, const Entities& e) override
    {
        return note(std::string("show_partial ") + (d ? "1" : "0") + (u ? "1" : "0") + (m ? "1" : "0") + " " +
                    n(e.size()));
    }
};

// Only data_meaning and find_nearest are logged; the two entity handlers are checked through their
// outputs and through m_found.
class RecordingFind : public effectors::EffectorFind {
public:
    std::vector<std::string> m_calls;
    bool m_found = true;

protected:
    bool _data_meaning(unsigned category, unsigned& meaning) override
    {
        meaning = 3;
        m_calls.push_back("meaning " + std::to_string(category));
        return true;
    }
    // Fills extended even when it reports failure, so the test can see that the result of a failed
    // call is discarded.
    bool _entity_extend(const MpvIds& entity, MpvIdsEx& extended) override
    {
        extended = MpvIdsEx(entity, 4, 1);
        return m_found;
    }
    bool _entity_points(const MpvIds&, std::vector<TmPoint<int>>& points) override
    {
        if (m_found)
            points.emplace_back(1, 2);
        return m_found;
    }
    // The model parameter has 16 bits, so the conversion from the caller's wider number has
    // already happened when it is logged.
    bool _find_nearest(unsigned category, std::uint16_t model, const TmPoint<int>& point, unsigned hits,
                       unsigned distance, std::vector<unsigned>& found) override
    {
        m_calls.push_back("nearest " + std::to_string(category) + " " + std::to_string(model) + " " +
                          std::to_string(point.x) + "," + std::to_string(point.y) + " " + std::to_string(hits) + " " +
                          std::to_string(distance));
        // Gives six numbers whatever hits asks for. The caller below asks for 3 and still receives
        // 6, which shows that the effector passes the list on without trimming it.
        found.assign(6, 1);
        return true;
    }
};

// Calls by name as a user of the effector would, with a null cursor. ASSERT macros need a function
// returning void, so an unknown name is reported by EXPECT and the call still goes on with code
// -1.
bool run(effector& engine, const char* operation, const std::vector<const attribute*>& in,
         const std::vector<attribute*>& out = {})
{
    _posCursor* unused = nullptr;
    const int code = engine.opCode(operation);
    EXPECT_GE(code, 0) << operation;
    return engine.operation(code, unused, in, out);
}

} // namespace

// Every operation with null inputs reaches its own handler with the defaults of its inputs.
TEST(EffectorMeat, EachOperationReachesItsHandlerWithDefaultsForNullInputs)
{
    // The order matters: the position of each row is also the expected operation code. Empty texts
    // leave bare spaces in the log, as in the two parameter rows. The show flags default to true,
    // while block_redraw defaults to off.
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"unused_id", "unused_id"},
        {"entity_count", "count 0"},
        {"block_redraw", "block off"},
        {"add_entity_pict", "pict 0 0 0,0"},
        {"add_entity_line", "line 0 0"},
        {"add_entity_area", "area 0 0"},
        {"add_entity_text", "text 0"},
        {"add_entities_pict", "picts 0"},
        {"add_entities_text", "texts 0"},
        {"remove_entity", "remove 0 0"},
        {"remove_entities", "removes 0"},
        {"add_category", "category 0 0"},
        {"remove_category", "uncategory 0"},
        {"model_param", "param 0 0 "},
        {"set_model_param", "set_param 0 0  0"},
        {"set_highlight_entities", "highlight 0"},
        {"set_highlight_route", "route 0 0"},
        {"reset_highlight_entities", "unhighlight 0"},
        {"reset_highlight_route", "unroute 0"},
        {"crop_highlight_route", "crop 0"},
        {"show_highlight", "show 111"},
        {"show_highlight_partial", "show_partial 111 0"},
    };
    RecordingMeat meat;
    ASSERT_EQ(meat.numOfOperations(), 22);
    // Default-constructed attributes hold null. Six are enough for the longest list, that of
    // set_highlight_route, and shorter operations ignore the extra ones.
    const std::vector<attribute> nulls(6);
    const std::vector<const attribute*> in = {&nulls[0], &nulls[1], &nulls[2], &nulls[3], &nulls[4], &nulls[5]};
    for (std::size_t code = 0; code < expected.size(); ++code) {
        EXPECT_EQ(meat.opCode(expected[code].first), static_cast<int>(code)) << expected[code].first;
        attribute out;
        EXPECT_TRUE(run(meat, expected[code].first, in, {&out}));
        EXPECT_EQ(meat.m_calls.back(), expected[code].second);
    }
    _posCursor* unused = nullptr;
    // The 22 operations have the codes 0 to 21. Code 22 is reported as unavailable, and calling it
    // anyway returns false and leaves the output alone.
    EXPECT_TRUE(meat.isOperationAvailable(21, unused));
    EXPECT_FALSE(meat.isOperationAvailable(22, unused));
    attribute untouched(5u);
    EXPECT_FALSE(meat.operation(22, unused, in, {&untouched}));
    EXPECT_EQ(untouched.value(0u), 5u);
}

TEST(EffectorMeat, ArgumentsAndOutputs)
{
    RecordingMeat meat;
    const attribute category(9u), model(70000u), name("width"), value(L"3", atWstring), flag(false);

    // The two parameter operations reach their own handlers although these are declared the
    // other way round; a model past 16 bits means every model.
    attribute out(1u);
    EXPECT_TRUE(run(meat, "model_param", {&category, &model, &name}, {&out}));
    EXPECT_EQ(meat.m_calls.back(), "param 9 70000 width");
    EXPECT_EQ(out.type(), atWstring);
    EXPECT_EQ(out.value(L""), L"red");
    // The same 70000 that model_param handed on unchanged arrives here as 65535, the largest
    // 16-bit number. The trailing 1 is the length of the value "3".
    EXPECT_TRUE(run(meat, "set_model_param", {&category, &model, &name, &value}));
    EXPECT_EQ(meat.m_calls.back(), "set_param 9 65535 width 1");

    // A null pointer in the list counts like an attribute holding null, so the middle flag takes
    // its default true between two given false ones.
    EXPECT_TRUE(run(meat, "show_highlight", {&category, &flag, nullptr, &flag}));
    EXPECT_EQ(meat.m_calls.back(), "show 010");
    const attribute points(std::vector<TmPoint<int>>{{1, 1}, {2, 2}});
    EXPECT_TRUE(run(meat, "add_entity_line", {&category, &category, &points}));
    EXPECT_EQ(meat.m_calls.back(), "line 9 2");

    // Failing handlers leave the outputs as they were.
    meat.m_succeed = false;
    // The three handlers fill their result before failing, for example 77 in unused_id, yet the
    // attribute must keep both its text and its type.
    for (const char* operation : {"unused_id", "entity_count", "model_param"}) {
        attribute kept(L"kept", atWstring);
        EXPECT_FALSE(run(meat, operation, {&category, &category, &name}, {&kept}));
        EXPECT_EQ(kept.value(L""), L"kept") << operation;
    }
    meat.m_succeed = true;
    attribute count;
    // Counterpart to the failing case: the same operation now succeeds and its 5 reaches the
    // output.
    EXPECT_TRUE(run(meat, "entity_count", {&category}, {&count}));
    EXPECT_EQ(count.value(0u), 5u);

    // An input of another type than the row declares is the caller's fault.
    EXPECT_EQ(thrownMessage([&] { run(meat, "remove_entity", {&name, &category}); }).rfind("attribute::value", 0), 0u);
}

TEST(EffectorFind, OperationsDefaultsAndOutputs)
{
    RecordingFind find;
    _posCursor* unused = nullptr;
    // Four operations, with codes 0 to 3.
    EXPECT_TRUE(find.isOperationAvailable(3, unused));
    EXPECT_FALSE(find.isOperationAvailable(4, unused));

    const attribute category(20u), nothing, big(70000u), point(TmPoint<int>(5, 6)), hits(3u);
    attribute out;
    // A null model becomes 65535 here, whereas the null inputs of EffectorMeat give model 0. The
    // null point and distance fall back to zeros.
    EXPECT_TRUE(run(find, "find_nearest", {&category, &nothing, &nothing, &hits, &nothing}, {&out}));
    EXPECT_EQ(find.m_calls.back(), "nearest 20 65535 0,0 3 0") << "a null model is every model";
    EXPECT_EQ(out.uintArray().size(), 6u);
    // 70000 - 65536 = 4464: the upper bits are dropped, where set_model_param limits the number to
    // 65535.
    EXPECT_TRUE(run(find, "find_nearest", {&category, &big, &point, &hits, &hits}, {&out}));
    EXPECT_EQ(find.m_calls.back(), "nearest 20 4464 5,6 3 3") << "the model is cut to 16 bits";

    EXPECT_TRUE(run(find, "data_meaning", {&category}, {&out}));
    EXPECT_EQ(out.value(0u), 3u);

    const attribute entity(MpvIds(20, 1, 2, 3));
    EXPECT_TRUE(run(find, "entity_points", {&entity}, {&out}));
    EXPECT_EQ(out.coordArray().size(), 1u);
    find.m_found = false;
    // Starts with a point in it, so an empty list afterwards proves that the output was
    // overwritten although the operation failed.
    attribute points(std::vector<TmPoint<int>>{{7, 7}});
    EXPECT_FALSE(run(find, "entity_points", {&entity}, {&points}));
    EXPECT_EQ(points.type(), atCoordArray);
    EXPECT_TRUE(points.coordArray().empty()) << "a missing entity leaves an empty point list";
    // Here failure leaves the output untouched, unlike entity_points. The handler did fill its
    // result, so the old 1 shows that it was not copied.
    attribute extended(1u);
    EXPECT_FALSE(run(find, "entity_extend", {&entity}, {&extended}));
    EXPECT_EQ(extended.value(0u), 1u);
}

namespace {

// Offers the calls that effectorDataConversionOf makes on its converter, without a database. The
// flag set by init and cleared by free decides whether the operations are available.
struct FakeConverter {
    bool inited = false;
    void init(int) { inited = true; }
    void free() { inited = false; }
    bool isInited() const { return inited; }
    // Appends to out without clearing it, so the caller has to pass an empty list. The row becomes
    // the entity number and is cut to 16 bits.
    void dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out)
    {
        for (const DbsIds& id : in)
            out.emplace_back(id.m_category, 0, 0, static_cast<std::uint16_t>(id.m_row));
    }
    // The reverse mapping: the entity number becomes the row, so category 4 with entity 8 gives
    // DbsIds(4, 0, 8).
    void mpv2dbs(const std::vector<MpvIdsEx>& in, std::vector<DbsIds>& out)
    {
        for (const MpvIdsEx& id : in)
            out.emplace_back(id.m_category, 0, id.m_entity);
    }
};

// Knows just the categories given to init. An unknown one yields an empty id and empty lists,
// never an exception, which lets the tests see what the effector adds itself.
struct FakeLookup {
    std::map<unsigned, std::wstring> ids;
    std::wstring selector;
    void init(const std::map<unsigned, std::wstring>& given, const wchar_t* select)
    {
        ids = given;
        selector = select;
    }
    // Empties the categories but keeps the selector, so size drops to 0.
    void free() { ids.clear(); }
    std::size_t size() const { return ids.size(); }
    std::vector<std::wstring> info(const DbsIds&) const { return {L"info"}; }
    std::wstring id(unsigned n) const { return ids.count(n) ? ids.at(n) : std::wstring(); }
    std::vector<std::wstring> columns(unsigned n) const
    {
        return ids.count(n) ? std::vector<std::wstring>{L"NAME"} : std::vector<std::wstring>();
    }
    std::vector<std::wstring> names(unsigned n) const
    {
        return ids.count(n) ? std::vector<std::wstring>{L"Name"} : std::vector<std::wstring>();
    }
};

} // namespace

TEST(DatabaseEffectors, ConversionFollowsTheConverter)
{
    effectorDataConversionOf<FakeConverter> conversion;
    _posCursor* unused = nullptr;
    EXPECT_FALSE(conversion.isOperationAvailable(0, unused));
    conversion.init(1);
    EXPECT_TRUE(conversion.isOperationAvailable(1, unused));

    // An empty list is still a valid input: the operation succeeds and turns the null output into
    // an empty array of the result type.
    const attribute none(std::vector<DbsIds>{});
    attribute out;
    EXPECT_TRUE(run(conversion, "dbs2mpv", {&none}, {&out}));
    EXPECT_EQ(out.type(), atMpvIdsArray);
    EXPECT_TRUE(out.mpvArray().empty());
    const attribute entities(std::vector<MpvIdsEx>{MpvIdsEx(MpvIds(4, 0, 0, 8), 0, 0)});
    EXPECT_TRUE(run(conversion, "mpv2dbs", {&entities}, {&out}));
    EXPECT_EQ(out.dbsArray(), std::vector<DbsIds>{DbsIds(4, 0, 8)});
    // Only the codes 0 and 1 exist, so 2 is refused even while the converter is initialised.
    EXPECT_FALSE(conversion.operation(2, unused, {&none}, {&out}));
    conversion.free();
    EXPECT_FALSE(conversion.isOperationAvailable(0, unused));
}

TEST(DatabaseEffectors, LookupTextsOfKnownAndUnknownCategories)
{
    effectorObjLookupOf<FakeLookup> lookup;
    _posCursor* unused = nullptr;
    EXPECT_FALSE(lookup.isOperationAvailable(0, unused));
    lookup.init(std::map<unsigned, std::wstring>{{3, L"poi"}});
    // init was called with the categories alone, so this selector is supplied by the effector.
    EXPECT_EQ(lookup.lookup().selector, L"L");
    EXPECT_TRUE(lookup.isOperationAvailable(2, unused));

    const attribute known(3u), unknown(8u);
    attribute out;
    // The answer is the id of the category followed by its column names: L"poi" from init and
    // L"NAME" from columns.
    EXPECT_TRUE(run(lookup, "dbs2ids", {&known}, {&out}));
    EXPECT_EQ(out.wstringArray(), (std::vector<std::wstring>{L"poi", L"NAME"}));
    // With no columns to add, the unknown category still gives one entry, the empty id, so callers
    // do not get an empty list.
    EXPECT_TRUE(run(lookup, "dbs2ids", {&unknown}, {&out}));
    EXPECT_EQ(out.wstringArray(), std::vector<std::wstring>{L""});
    // The first heading, Type, comes from the effector itself, since the fake returns no names for
    // category 8.
    EXPECT_TRUE(run(lookup, "dbs2names", {&unknown}, {&out}));
    EXPECT_EQ(out.wstringArray(), std::vector<std::wstring>{L"Type"});
    // dbs2info takes a whole row identifier, where the other two operations take only the category
    // number.
    const attribute row(DbsIds(3, 0, 1));
    EXPECT_TRUE(run(lookup, "dbs2info", {&row}, {&out}));
    EXPECT_EQ(out.wstringArray(), std::vector<std::wstring>{L"info"});
}

TEST(DatabaseEffectors, TheMapDatabaseConversionAnswersNothingUntilInitialised)
{
    // The application's effector over the real converter of the map database.
    effectorDataConversion conversion;
    _posCursor* unused = nullptr;
    EXPECT_EQ(conversion.name(), "effectorDataConversion");
    EXPECT_FALSE(conversion.isOperationAvailable(0, unused));
    // Calling free without an earlier init is accepted and leaves the operations unavailable.
    conversion.free();
    EXPECT_FALSE(conversion.isOperationAvailable(1, unused));
}
