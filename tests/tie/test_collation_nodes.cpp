/*
 * Checks the predicate nodes that match text by a collation key, in which case and accents
 * disappear: měs becomes MES. A node makes the key of its pattern once it has both a bound pattern
 * and the collation that simplify attaches, whichever comes last. eval then holds that key against
 * the key of the value. Nodes over narrow text also choose a code page set during simplify, from
 * the coding of their column. The fixture supplies the database and the table poi, and the last
 * tests run such nodes inside memory cursors.
 */
#include "throw_check.h"

#include "tie_base/base.h"
#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_collation.h"
#include "tie_base/relation.h"
#include "tie_base/rewrite.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;

namespace {

using Names = std::vector<std::wstring>;

constNode text(const std::wstring& value) { return constNode(value); }
constNode bytes(const std::string& value) { return constNode(value); }

// A database with one memory table "poi": a wide NAME and narrow columns in several codings.
class CollationNodes : public ::testing::Test {
protected:
    CollationNodes()
    {
        // Registration comes first because createRelation asks for a driver by name.
        db.registerDriver(&driver);
        std::vector<attrInfo> columns = {attrInfo("NAME", _wstring)};
        for (const char* coding : {"ISO-8859-2", "CP1250", "iso-8859-2", "UTF-8"}) {
            attrInfo narrow(std::string("N_") + coding, _string);
            narrow.setCoding(coding);
            columns.push_back(narrow);
        }
        poi = db.createRelation("mem1", "poi", columns, nullptr);
    }

    // Evaluates node for one value of its left operand, after simplifying it with the database.
    bool test(CollationNode& node)
    {
        // eval throws on a node that has no collation yet, so simplify has to run before it.
        node.simplify(&db);
        return node.eval();
    }

    // The NAMEs of the rows of poi that a cursor under the predicate yields.
    Names select(const predicate& pred)
    {
        const std::vector<reference> names = {reference("poi", "NAME")};
        tie_engine::curInfo* info = poi->createCursorInfo("poi", {}, {&pred}, names, {})[0];
        // The cursor is given the address of name, and getRecord refreshes it for the current row,
        // so name has to live as long as the cursor.
        atom name;
        tie_engine::cursor* cur = poi->createCursor(info, {&name}, {});
        Names result;
        for (cur->firstRecord({}); cur->isValid(); cur->nextRecord()) {
            cur->getRecord();
            result.push_back(name.getWstring());
        }
        poi->destroyCursor(cur);
        poi->releaseCursorInfo(info);
        return result;
    }

    void insert(const std::vector<std::wstring>& names)
    {
        const std::vector<reference> refs = {reference("poi", "NAME")};
        tie_engine::curInfo* info = poi->createCursorInfo("poi", {}, {}, {}, refs)[0];
        atom name;
        tie_engine::cursor* cur = poi->createCursor(info, {}, {&name});
        for (const std::wstring& each : names) {
            name.set(each);
            cur->appendRecord();
        }
        poi->destroyCursor(cur);
        poi->releaseCursorInfo(info);
    }

    // Declared before db so that it is built first and destroyed last: the database is given its
    // address.
    tie_engine::driverMem1 driver;
    base db;
    tie_engine::relation* poi = nullptr;
};

} // namespace

TEST_F(CollationNodes, ThePatternKeyAppearsOnceACollationIsAttached)
{
    BeginLikeWstringNode node(argNode("poi", "NAME"), argNode("pattern"));
    EXPECT_EQ(node.patternKey().dump(), "");
    node.setReference(reference("pattern"), atom(std::wstring(L"brno")));
    EXPECT_EQ(node.patternKey().dump(), "") << "no collation yet";
    // simplify attaches the collation and makes the key from the pattern bound earlier, so brno
    // becomes BRNO. The printed form keeps the pattern as it was bound.
    node.simplify(&db);
    EXPECT_EQ(node.patternKey().dump(), "BRNO");
    EXPECT_EQ(node.toText(), L"(poi.NAME like 'brno')");

    // A pattern bound after simplify is keyed at once, and stops at the first unit beyond the table.
    WordsBeginWstringNode late(argNode("poi", "NAME"), argNode("pattern"));
    late.simplify(&db);
    EXPECT_EQ(late.patternKey().dump(), "");
    // The text from the unit 4E2D on is dropped, the plain x after it included, so the key is MES
    // and not MESX. The result true says that the node held the reference.
    EXPECT_TRUE(late.setReference(reference("pattern"), atom(std::wstring(L"měs") + wchar_t(0x4E2D) + L"x")));
    EXPECT_EQ(late.patternKey().dump(), "MES");
    EXPECT_FALSE(late.setReference(reference("elsewhere"), atom(1, _int)));
}

TEST_F(CollationNodes, EachNodeTestsTheValueKeyItsOwnWay)
{
    struct Case {
        std::function<std::unique_ptr<CollationNode>(const valueNode&, const valueNode&)> make;
        std::wstring value;
        std::wstring pattern;
        bool expected;
    };
    const auto begin = [](const valueNode& l, const valueNode& r) { return std::make_unique<BeginLikeWstringNode>(l, r); };
    const auto middle = [](const valueNode& l, const valueNode& r) { return std::make_unique<MiddleLikeWstringNode>(l, r); };
    const auto words = [](const valueNode& l, const valueNode& r) { return std::make_unique<WordsBeginWstringNode>(l, r); };
    // PTSTR lies inside Hauptstraße and est inside Město, which is enough for the middle-like
    // node. The words node rejects est because no word starts with it, but accepts měs at the
    // start of the second word. The begin-like node looks at the start of the whole text alone and
    // so rejects sever.
    const Case cases[] = {
        {begin, L"Brno-Sever", L"brno", true},
        {begin, L"Brno-Sever", L"sever", false},
        {begin, L"Brno", L"", true},
        {middle, L"Hauptstraße", L"PTSTR", true},
        {middle, L"Hauptstraße", L"", true},
        {middle, L"Praha", L"brno", false},
        {words, L"Nové Město", L"měs", true},
        {words, L"Nové Město", L"est", false},
        {middle, L"Nové Město", L"měs", true},
        {middle, L"Nové Město", L"est", true},
    };
    for (const Case& c : cases) {
        const auto node = c.make(text(c.value), text(c.pattern));
        EXPECT_EQ(test(*node), c.expected) << std::string(c.value.begin(), c.value.end()) << " / "
                                           << std::string(c.pattern.begin(), c.pattern.end());
    }
    // A null value is compared by the key of its empty text.
    BeginLikeWstringNode nullValue{constNode(atom()), text(L"")};
    // An empty pattern begins any key, even an empty one, so null gives true here. The comparison
    // nodes in test_compare.cpp give false on null instead.
    EXPECT_TRUE(test(nullValue));
}

TEST_F(CollationNodes, NarrowNodesChooseTheirCodePageSetFromTheColumnsCoding)
{
    // The two numbers are arguments of codepageSet. Begin-like nodes know ISO-8859-2 in upper case
    // alone, while middle-like ones accept the lower-case spelling too and have set 2 for CP1250.
    // Any other coding here, and a column that does not exist, falls back to set 0.
    const struct {
        const char* column;
        std::size_t beginSet;
        std::size_t middleSet;
    } cases[] = {
        {"N_ISO-8859-2", 1, 1},
        {"N_CP1250", 0, 2},
        {"N_iso-8859-2", 0, 1},
        {"N_UTF-8", 0, 0},
        {"NO_SUCH_COLUMN", 0, 0},
    };
    for (const auto& c : cases) {
        BeginLikeStringNode begin(argNode("poi", c.column), text(L"x"));
        MiddleLikeStringNode middle(argNode("poi", c.column), text(L"x"));
        begin.simplify(&db);
        middle.simplify(&db);
        EXPECT_EQ(begin.getCodec(), codepageSet(c.beginSet)) << c.column;
        EXPECT_EQ(middle.getCodec(), codepageSet(c.middleSet)) << c.column;
    }
    // No reference, or a relation the database does not know: the first set.
    BeginLikeStringNode constant(bytes("x"), text(L"x"));
    // The coding comes from the description of the column, not from its name: db has no relation
    // roads, so the CP1250 in the name has no effect.
    MiddleLikeStringNode stranger(argNode("roads", "N_CP1250"), text(L"x"));
    constant.simplify(&db);
    stranger.simplify(&db);
    EXPECT_EQ(constant.getCodec(), codepageSet(0));
    EXPECT_EQ(stranger.getCodec(), codepageSet(0));

    // CP1250 0x8A is Š: the middle-like node (set 2) reads it as S, the begin-like one (set 0) as a space.
    BeginLikeStringNode beginOnCp1250(argNode("poi", "N_CP1250"), text(L"ša"));
    MiddleLikeStringNode middleOnCp1250(argNode("poi", "N_CP1250"), text(L"ša"));
    beginOnCp1250.simplify(&db);
    middleOnCp1250.simplify(&db);
    // simplify looks up the coding through the column reference, so the value is bound afterwards.
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter a is one.
    beginOnCp1250.setReference(reference("poi", "N_CP1250"), atom(std::string("\x8A" "a")));
    middleOnCp1250.setReference(reference("poi", "N_CP1250"), atom(std::string("\x8A" "a")));
    // Read through set 0 the value starts with a space, so the key of ša does not begin it. Read
    // through set 2 it is ša itself and matches.
    EXPECT_FALSE(beginOnCp1250.eval());
    EXPECT_TRUE(middleOnCp1250.eval());
}

TEST_F(CollationNodes, TypesWordsAndFamilies)
{
    // The printed form does not identify a node: begin-like and middle-like nodes over wide text
    // both print the word like, so the type is checked separately.
    const struct {
        std::unique_ptr<CollationNode> node;
        _nodeType type;
        std::wstring text;
    } cases[] = {
        {std::make_unique<CollationNode>(argNode("a"), text(L"p")), _collation, L"(a cmpColl 'p')"},
        {std::make_unique<BeginLikeStringNode>(argNode("a"), text(L"p")), _collBeginLikeString, L"(a beginlike 'p')"},
        {std::make_unique<BeginLikeWstringNode>(argNode("a"), text(L"p")), _collBeginLikeWstring, L"(a like 'p')"},
        {std::make_unique<MiddleLikeStringNode>(argNode("a"), text(L"p")), _collMiddleLikeString,
         L"(a middlelike 'p')"},
        {std::make_unique<MiddleLikeWstringNode>(argNode("a"), text(L"p")), _collMiddleLikeWstring, L"(a like 'p')"},
        {std::make_unique<WordsBeginWstringNode>(argNode("a"), text(L"p")), _collWordsBeginWstring, L"(a word 'p')"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.node->type(), c.type);
        EXPECT_EQ(c.node->toText(), c.text);
        for (const _nodeType family : {_node, _wildcard, _predicate, _compare})
            EXPECT_TRUE(c.node->isSuperNode(family)) << c.type << " in " << family;
        EXPECT_TRUE(c.node->isSuperNode(c.type));
        // The subclasses derive from CollationNode, yet they do not answer to _collation; among
        // these nodes that type belongs to the plain one.
        EXPECT_EQ(c.node->isSuperNode(_collation), c.type == _collation);
        EXPECT_FALSE(c.node->isSuperNode(_equalWstring));
        EXPECT_FALSE(c.node->isSuperNode(_val));
    }
}

TEST_F(CollationNodes, CopiesKeepKeyAndSetButNeverTheCollation)
{
    MiddleLikeStringNode original(argNode("poi", "N_CP1250"), text(L"brno"));
    original.simplify(&db);
    ASSERT_EQ(original.getCodec(), codepageSet(2));

    // The copy takes the pattern key and the code page set along but not the collation, so it has
    // to be simplified again before eval.
    const auto copy = node::copyNode(original);
    const auto& copied = dynamic_cast<const MiddleLikeStringNode&>(*copy);
    EXPECT_EQ(copied.patternKey().dump(), "BRNO");
    EXPECT_EQ(copied.getCodec(), codepageSet(2));
    EXPECT_EQ(copied.toText(), original.toText());
    const auto [message, log] = tie_test::failure([&] { copied.eval(); });
    EXPECT_EQ(message, "MiddleLikeStringNode::eval cannot evaluate before simplify");
    EXPECT_TRUE(tie_test::isThrowLine(log, "node_collation"));

    // A node rebuilt the way the rewrite rules rebuild it keeps the set but has no key.
    const auto rebuilt = node::createNode(original);
    EXPECT_EQ(rebuilt->type(), _collMiddleLikeString);
    EXPECT_TRUE(rebuilt->children().empty());
    // createNode gives a node without operands, so each one is copied and handed over with
    // release; the new node owns it from then on.
    for (const node* operand : original.children())
        rebuilt->addChild(node::copyNode(*operand).release());
    const auto& rebuiltNode = dynamic_cast<const MiddleLikeStringNode&>(*rebuilt);
    EXPECT_EQ(rebuiltNode.getCodec(), codepageSet(2));
    // Adding an operand makes no key, even when the pattern is a constant; that waits for
    // simplify.
    EXPECT_EQ(rebuiltNode.patternKey().dump(), "");

    const andNode tree(static_cast<const predicate&>(original), trueNode());
    const auto rewritten = db.cnfiser()->apply(tree);
    const auto& kept = dynamic_cast<const MiddleLikeStringNode&>(*rewritten->children().at(0));
    EXPECT_EQ(kept.getCodec(), codepageSet(2));

    // The subclasses' copy constructors keep the key; the plain collation node's does not.
    CollationNode plain(argNode("a"), text(L"p"));
    plain.simplify(&db);
    EXPECT_EQ(plain.patternKey().dump(), "P");
    EXPECT_EQ(CollationNode(plain).patternKey().dump(), "");
    EXPECT_EQ(MiddleLikeStringNode(original).patternKey().dump(), "BRNO");
    const auto createdWide = node::createNode(WordsBeginWstringNode(argNode("a"), text(L"p")));
    EXPECT_EQ(createdWide->type(), _collWordsBeginWstring);
}

TEST_F(CollationNodes, NodesNeverReachThroughNull)
{
    const struct {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[] { BeginLikeWstringNode(argNode("a"), constNode(std::wstring(L"p"))).eval(); },
         "BeginLikeWstringNode::eval cannot evaluate before simplify"},
        {[&] {
             WordsBeginWstringNode node(constNode(std::wstring(L"a")), constNode(std::wstring(L"p")));
             // Without a database simplify attaches no collation, so eval fails as if simplify had
             // never run.
             node.simplify(nullptr);
             node.eval();
         },
         "WordsBeginWstringNode::eval cannot evaluate before simplify"},
        {[&] {
             MiddleLikeWstringNode node;
             node.simplify(&db);
             node.eval();
         },
         "MiddleLikeWstringNode::eval cannot evaluate with empty arguments"},
        {[&] {
             // The plain node can be simplified but has no comparison of its own, so the call ends
             // in predicate::eval, which throws.
             CollationNode node(constNode(std::wstring(L"a")), constNode(std::wstring(L"p")));
             node.simplify(&db);
             node.eval();
         },
         "predicate::eval cannot evaluate directly predicate superclass"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tie_test::failure(c.action).first, c.message);

    // A narrow node that lost its set after simplify reads its bytes through the first set.
    BeginLikeStringNode node(bytes("M\xFCller"), text(L"mue"));
    node.simplify(&db);
    // The assigned node was never simplified, so its null set replaces the chosen one. The
    // collation of the target stays in place, otherwise the eval below would throw.
    node = BeginLikeStringNode(bytes("M\xFCller"), text(L"mue"));
    ASSERT_EQ(node.getCodec(), nullptr);
    // The match needs the byte FC to be read as ü and ü to count as UE, since the pattern is mue.
    EXPECT_TRUE(node.eval());

    // Simplifying narrow nodes without a database, or over a missing operand, chooses the first set.
    BeginLikeStringNode loose;
    MiddleLikeStringNode lonely(argNode("poi", "N_CP1250"), text(L"x"));
    loose.simplify(&db);
    // With the database this column gives a middle-like node set 2; without one its coding cannot
    // be looked up.
    lonely.simplify(nullptr);
    EXPECT_EQ(loose.getCodec(), codepageSet(0));
    EXPECT_EQ(lonely.getCodec(), codepageSet(0));
}

TEST_F(CollationNodes, MemoryCursorsSearchNamesThroughTheCollation)
{
    insert({L"Nové Město", L"Brno-Sever", L"Staré Brno", L"Ústí nad Labem", L"Město Albrechtice"});
    EXPECT_EQ(select(WordsBeginWstringNode(argNode("poi", "NAME"), text(L"MĚS"))),
              (Names{L"Nové Město", L"Město Albrechtice"}));
    EXPECT_EQ(select(BeginLikeWstringNode(argNode("poi", "NAME"), text(L"brno"))), Names{L"Brno-Sever"});
    // BR also matches inside a word: Albrechtice holds it from the third letter on.
    EXPECT_EQ(select(MiddleLikeWstringNode(argNode("poi", "NAME"), text(L"BR"))),
              (Names{L"Brno-Sever", L"Staré Brno", L"Město Albrechtice"}));
    EXPECT_EQ(select(BeginLikeWstringNode(argNode("poi", "NAME"), text(L"usti n"))), Names{L"Ústí nad Labem"});
}

// A cursor walked again after a new pattern is bound into its description searches for the new
// pattern: the key made from the last one is not kept.
TEST_F(CollationNodes, AWalkAgainSearchesTheNewPattern)
{
    insert({L"Nové Město", L"Brno-Sever", L"Staré Brno"});
    const MiddleLikeWstringNode pattern(argNode("poi", "NAME"), argNode("pattern"));
    const std::vector<reference> names = {reference("poi", "NAME")};
    tie_engine::curInfo* info = poi->createCursorInfo("poi", {}, {&pattern}, names, {})[0];
    atom name;
    tie_engine::cursor* cur = poi->createCursor(info, {&name}, {});
    const auto walk = [&](const std::wstring& text) {
        // The pattern is bound into the description, not into the cursor, so the binding has to
        // come before firstRecord starts the walk over.
        info->setReference(reference("pattern"), atom(text));
        Names found;
        for (cur->firstRecord({}); cur->isValid(); cur->nextRecord()) {
            cur->getRecord();
            found.push_back(name.getWstring());
        }
        return found;
    };
    EXPECT_EQ(walk(L"brno"), (Names{L"Brno-Sever", L"Staré Brno"}));
    // A key left from the first walk would find the two Brno rows again.
    EXPECT_EQ(walk(L"MĚS"), Names{L"Nové Město"});
    EXPECT_EQ(walk(L"sever"), Names{L"Brno-Sever"});
    poi->destroyCursor(cur);
    poi->releaseCursorInfo(info);
}
