/*
 * Exercises the database object through memory drivers that write the calls they receive into a
 * journal. A test calls the base, the base calls the overridden driver methods, and these append a
 * line and, for creating relations and shutting down, pass the call on to the real memory driver.
 * The tests then compare the journal, so both the calls and their order count. Drivers and journal
 * have to outlive the base, because its destructor still shuts the registered drivers down.
 */
#include "throw_check.h"
#include "tree_notation.h"

#include "tie_base/base.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/pred_item.h"
#include "tie_base/relation.h"
#include "tie_base/rewrite.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using tie_engine::driverMem1;

namespace {

using Journal = std::vector<std::string>;

// A memory driver under any name that notes every call the database object makes.
class NotingDriver : public driverMem1 {
public:
    // The journal is held by reference, so several drivers can write into one list and show the
    // order of calls between them.
    NotingDriver(std::string name, Journal& journal) : m_name(std::move(name)), m_journal(journal) {}
    ~NotingDriver() override = default;

    std::string name() const override { return m_name; }
    // Comparing getBase() with the argument at this moment shows whether the base pointer was
    // already set when setup ran; checking it later could not prove the order.
    void setup(tie::base* db) override
    {
        m_journal.push_back(m_name + (getBase() == db ? " setup with its base" : " setup without base"));
    }
    void freshAir() override { m_journal.push_back(m_name + " freshAir"); }
    // The call must go on to driverMem1, which gives up its relations; a test expects the driver
    // to be empty afterwards.
    void shutdown() override
    {
        m_journal.push_back(m_name + " shutdown");
        driverMem1::shutdown();
    }
    // The note is written before the call is passed on, so an attempt that throws in the memory
    // driver still shows in the journal.
    tie_engine::relation* createRelation(const std::string& name, const std::vector<attrInfo>& columns,
                                         const wchar_t* userName) override
    {
        m_journal.push_back(m_name + " createRelation " + name);
        return driverMem1::createRelation(name, columns, userName);
    }

private:
    std::string m_name;
    Journal& m_journal;
};

const std::vector<attrInfo> kColumns = {attrInfo("UNID", _int), attrInfo("NAME", _wstring)};

// A base with a "ttr" and a "mem1" driver, registered in that order; the journal starts empty.
class TwoDrivers : public ::testing::Test {
protected:
    // Registering writes setup lines into the journal; they are cleared so that tests see only
    // what they cause themselves.
    TwoDrivers()
    {
        db.registerDriver(&ttr);
        db.registerDriver(&mem);
        journal.clear();
    }

    // The order of these members matters: they are destroyed in reverse, so db goes first and its
    // shutdown calls still find both drivers and the journal alive.
    Journal journal;
    NotingDriver ttr{"ttr", journal};
    NotingDriver mem{"mem1", journal};
    base db;
};

} // namespace

TEST(Base, RegisteringGivesTheDriverItsBaseBeforeSetup)
{
    Journal journal;
    NotingDriver mem("mem1", journal);
    base db;
    db.registerDriver(&mem);
    EXPECT_EQ(journal, Journal{"mem1 setup with its base"});
    EXPECT_EQ(db.drv("mem1"), &mem);
    EXPECT_EQ(db.drv("ttr"), nullptr);
    db.unRegisterDriver(&mem);
    EXPECT_EQ(db.drv("mem1"), nullptr);
}

// "ttr" is registered first and also gets its relation first, yet "mem1" answers first because it
// sorts before it. Each drop removes the relation that a look-up would find, which uncovers the
// one of the next driver.
TEST_F(TwoDrivers, DriversAnswerInNameOrder)
{
    tie_engine::relation* packed = db.createRelation("ttr", "poi", kColumns, nullptr);
    tie_engine::relation* memory = db.createRelation("mem1", "poi", kColumns, L"Points");
    EXPECT_EQ(db.rel("poi"), memory);
    // A name with a leading path part finds the same relation as the bare name.
    EXPECT_EQ(db.rel("sheet/poi"), memory);
    EXPECT_EQ(db.rel("nowhere"), nullptr);

    db.dropRelation("poi");
    EXPECT_EQ(db.rel("poi"), packed);
    db.dropRelation("poi");
    EXPECT_EQ(db.rel("poi"), nullptr);

    journal.clear();
    db.freshAir();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(journal, (Journal{"mem1 freshAir", "ttr freshAir"}));
}

TEST(Base, TheBaseShutsEveryDriverDownWhenItDies)
{
    Journal journal;
    NotingDriver ttr("ttr", journal);
    NotingDriver mem("mem1", journal);
    {
        // The inner scope ends the base while both drivers are still alive to be inspected.
        base db;
        db.registerDriver(&ttr);
        db.registerDriver(&mem);
        db.createRelation("mem1", "poi", kColumns, nullptr);
        journal.clear();
    }
    EXPECT_EQ(journal, (Journal{"mem1 shutdown", "ttr shutdown"}));
    EXPECT_TRUE(mem.isEmpty());
}

TEST(Base, ASecondDriverOfTheSameNameIsRefusedAndTheFirstStays)
{
    Journal journal;
    NotingDriver first("mem1", journal);
    NotingDriver second("mem1", journal);
    base db;
    db.registerDriver(&first);
    journal.clear();
    const auto [message, log] = tie_test::failure([&] { db.registerDriver(&second); });
    EXPECT_EQ(message, "base::registerDriver cannot register driver name='mem1': a driver of that name is registered");
    EXPECT_TRUE(tie_test::isThrowLine(log, "base")) << log;
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty journal.
    EXPECT_TRUE(journal.empty()) << "the refused driver was set up: " << journal.front();
    EXPECT_EQ(db.drv("mem1"), &first);

    // The same driver again changes nothing.
    db.registerDriver(&first);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(db.drv("mem1"), &first);
    db.unRegisterDriver(&first);
    EXPECT_EQ(journal, Journal{"mem1 shutdown"});
    EXPECT_EQ(db.drv("mem1"), nullptr);
}

TEST_F(TwoDrivers, IndexNamesAreUniqueAndLeaveWithTheirDriver)
{
    db.createRelation("mem1", "poi", kColumns, nullptr);
    db.createRelation("ttr", "roads", kColumns, nullptr);
    db.createIndex("poi_name", "poi", {"NAME"}, "");
    // registerIndex takes the relation itself, while createIndex looks it up by name; both kinds
    // of names land in the same set.
    db.registerIndex(db.rel("roads"), "roads_name");
    EXPECT_TRUE(db.indexExists("poi_name"));
    EXPECT_TRUE(db.indexExists("roads_name"));

    db.unRegisterDriver(&mem);
    EXPECT_FALSE(db.indexExists("poi_name"));
    EXPECT_TRUE(db.indexExists("roads_name"));
    db.dropIndex("roads_name");
    EXPECT_FALSE(db.indexExists("roads_name"));
}

TEST_F(TwoDrivers, FailuresNameWhatWasWrongAndChangeNothing)
{
    db.createRelation("mem1", "poi", kColumns, nullptr);
    db.createIndex("poi_name", "poi", {"NAME"}, "");
    journal.clear();

    // The actions run one after another on the same base, so each also relies on the ones before
    // it having left no trace. The repeated column 'a' is not next to its twin, so comparing
    // neighbours would miss it.
    const struct {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { db.createRelation("ttb2w", "poi", kColumns, nullptr); },
         "base::createRelation cannot find driver name='ttb2w'"},
        {[&] {
             db.createRelation("mem1", "twice", {attrInfo("a", _int), attrInfo("b", _int), attrInfo("a", _double)},
                               nullptr);
         },
         "base::createRelation attribute 'a' detected twice in relation 'twice'"},
        {[&] { db.dropRelation("roads"); }, "base::dropRelation cannot find relation name='roads'"},
        {[&] { db.createIndex("poi_name", "poi", {"UNID"}, ""); }, "base::createIndex index name='poi_name' already exists"},
        {[&] { db.registerIndex(db.rel("poi"), "poi_name"); }, "base::createIndex index name='poi_name' already exists"},
        {[&] { db.createIndex("roads_name", "roads", {"NAME"}, ""); },
         "base::createIndex relation name='roads' does not exist"},
        {[&] { db.dropIndex("roads_name"); }, "base::createIndex index name='roads_name' does not exist"},
    };
    for (const auto& c : cases) {
        const auto [message, log] = tie_test::failure(c.action);
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(tie_test::isThrowLine(log, "base")) << log;
    }
    // An empty journal proves that the arguments are checked before a driver is asked to create
    // anything.
    EXPECT_TRUE(journal.empty()) << "the driver was called: " << journal.front();
    EXPECT_TRUE(db.indexExists("poi_name"));
    EXPECT_FALSE(db.indexExists("roads_name"));
    EXPECT_NE(db.rel("poi"), nullptr);
}

TEST(Base, OwnsTheCollationAndTheRewriteRules)
{
    const base db;
    ASSERT_NE(db.collion(), nullptr);
    EXPECT_EQ(db.collion()->getSortKey(L"Straße").dump(), "STRASSE");
    ASSERT_NE(db.cnfiser(), nullptr);
    // TRUE is dropped as the neutral term of AND, and the inner AND is merged into the outer one
    // with its terms ahead of a.
    const auto rewritten = db.cnfiser()->apply(*tie_test::tree("AND(TRUE, a, AND(b, c))"));
    EXPECT_EQ(rewritten->toText(), tie_test::treeText("AND(b, c, a)"));
}

TEST_F(TwoDrivers, ParameterTypesComeFromTheColumnTheyAreComparedWith)
{
    db.createRelation("mem1", "poi", kColumns, nullptr);
    using equalInt = cmpNode<tie_engine::fncmpEqualInt, _equalInt>;
    andNode pred(equalInt(argNode("poi", "UNID"), argNode("id")), equalInt(argNode("roads", "UNID"), argNode("road")));
    pred.addChild(new equalInt(argNode("poi", "NOPE"), argNode("nope")));
    const predItem item(pred);
    EXPECT_EQ(item.paramType("id", db), _int);
    EXPECT_EQ(item.paramType("road", db), _notype);
    EXPECT_EQ(item.paramType("nope", db), _notype);
    EXPECT_EQ(item.paramType("other", db), _notype);
}
