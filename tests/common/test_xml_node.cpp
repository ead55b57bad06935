#include "common/xml_node.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
    const wchar_t* text;
    XMLNode::ParseCode code;
    const wchar_t* written; // the parsed tree written again; null when the node is empty
};

class XmlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(XmlParse, GivesCodeAndTree)
{
    const ParseCase& c = GetParam();
    XMLNode::ParseResult result;
    const XMLNode node = XMLNode::parse(c.text, &result);
    EXPECT_EQ(result.code, c.code);
    if (c.written)
        EXPECT_EQ(node.toText(), c.written);
    else
        EXPECT_TRUE(node.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParse,
    testing::Values(
        // Names match without regard to letter case; the element keeps the case of its start tag.
        ParseCase{L"<a>x</A>", XMLNode::Success, L"<a>x</a>"},
        ParseCase{L"<e b=1 c/>", XMLNode::Success, L"<e b=\"1\" c/>"},
        ParseCase{L"<e b='x \"y\"'/>", XMLNode::Success, L"<e b=\"x &quot;y&quot;\"/>"},
        // A quote without its partner is an ordinary character of the value.
        ParseCase{L"<e b=\"x/>", XMLNode::Success, L"<e b=\"&quot;x\"/>"},
        ParseCase{L"<e></e>", XMLNode::Success, L"<e/>"},
        ParseCase{L"<a>&AMP;&#65;&#x42;&lt;&Gt;&quot;&apos;</a>", XMLNode::Success, L"<a>&amp;AB&lt;&gt;&quot;&apos;</a>"},
        // Text before and after a reference, in short and in long texts.
        ParseCase{L"<a>R &amp; D</a>", XMLNode::Success, L"<a>R &amp; D</a>"},
        ParseCase{L"<a>" L"0123456789012345678901234567890123456789012345678901234567890123456789&lt;x</a>",
                  XMLNode::Success, L"<a>" L"0123456789012345678901234567890123456789012345678901234567890123456789&lt;x</a>"},
        ParseCase{L"<e b='1'c=\"&gt;\"/>", XMLNode::Success, L"<e b=\"1\" c=\"&gt;\"/>"},
        ParseCase{L"<a>R&D</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a>&amp</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a>&#;</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a>&#x;</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a b=\"&#x110000;\"/>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a>&#0;</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a>&#xD800;</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a>&#57343;</a>", XMLNode::BadReference, nullptr},
        ParseCase{L"<a b=\"&#99999999999999999999;\"/>", XMLNode::BadReference, nullptr},
        // An end tag for an enclosing element closes what is open inside it.
        ParseCase{L"<a><b></a>", XMLNode::ElementNotClosed, L"<a><b/></a>"},
        ParseCase{L"<a><b>", XMLNode::ElementNotClosed, L"<a><b/></a>"},
        ParseCase{L"<a></a></b>", XMLNode::EndTagUnmatched, nullptr},
        ParseCase{L"<a></b>", XMLNode::EndTagUnmatched, nullptr},
        // An end tag that only begins with the open element's name names another element.
        ParseCase{L"<ab><a>x</ab>", XMLNode::ElementNotClosed, L"<ab><a>x</a></ab>"},
        ParseCase{L"<a>x</a >", XMLNode::Success, L"<a>x</a>"},
        // A "/" that ends a name ends the word before "/>" in an end tag.
        ParseCase{L"<a/ b=1>x</a/>", XMLNode::EndTagIncomplete, nullptr},
        ParseCase{L"<!-- only -->", XMLNode::NoElement, L"<!-- only -->"},
        ParseCase{L"", XMLNode::NoElement, L""},
        ParseCase{L"< >", XMLNode::TagNameMissing, nullptr},
        ParseCase{L"<a><\"b\"></a>", XMLNode::TagNameMissing, nullptr},
        ParseCase{L"<a></>", XMLNode::EndTagIncomplete, nullptr},
        ParseCase{L"<a></a", XMLNode::EndTagIncomplete, nullptr},
        ParseCase{L"<a><![CDATA[x</a>", XMLNode::ClearSectionUnclosed, nullptr},
        ParseCase{L"<a =x/>", XMLNode::UnexpectedToken, nullptr},
        ParseCase{L"<a b=/>", XMLNode::UnexpectedToken, nullptr},
        ParseCase{L"<a b=<c/>", XMLNode::UnexpectedToken, nullptr},
        // Declarations: the "?" of "?>" is no part of a name or value.
        ParseCase{L"<?xml?><r/>", XMLNode::Success, L"<?xml?><r/>"},
        ParseCase{L"<?xml v=1.0?><r/>", XMLNode::Success, L"<?xml v=\"1.0\"?><r/>"},
        ParseCase{L"<?xml a ?><r/>", XMLNode::Success, L"<?xml a?><r/>"},
        ParseCase{L"<a><?pi x?>t</a>", XMLNode::Success, L"<a><?pi x?>t</a>"},
        // Clear sections keep their content as it is.
        ParseCase{L"<a><![CDATA[<&>]]><PRE>&x</PRE><Script>if (a<b)</Script></a>", XMLNode::Success,
                  L"<a><![CDATA[<&>]]><PRE>&x</PRE><Script>if (a<b)</Script></a>"},
        ParseCase{L"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", XMLNode::Success, L"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>"},
        ParseCase{L"<!DOCTYPE r SYSTEM \"r.dtd\">\n<r/>", XMLNode::Success, L"<!DOCTYPE r SYSTEM \"r.dtd\">\n<r/>"},
        // Words, quotes and signs between tags are text.
        ParseCase{L"<a>it's \"x\" = 1 > 0 /></a>", XMLNode::Success, L"<a>it&apos;s &quot;x&quot; = 1 &gt; 0 /&gt;</a>"},
        ParseCase{L"x<a/>y", XMLNode::Success, L"x<a/>y"},
        // Texts longer than the parser's short look-ahead, at the end of the text too.
        ParseCase{L"<a>0123456789abcdefghij<b/></a>", XMLNode::Success, L"<a>0123456789abcdefghij<b/></a>"},
        ParseCase{L"<a/>0123456789abcdefghij", XMLNode::Success, L"<a/>0123456789abcdefghij"},
        ParseCase{L"<a>\t &lt; </a>", XMLNode::Success, L"<a>\t &lt; </a>"},
        // Names alike in length and in their first, middle and last letters stay apart.
        ParseCase{L"<r><aXbYc/><aZbWc/><aXbYc/></r>", XMLNode::Success, L"<r><aXbYc/><aZbWc/><aXbYc/></r>"},
        ParseCase{L"<r a/b=1/>", XMLNode::Success, L"<r a/b=\"1\"/>"}));

// The parser looks at several characters at once: whatever the length of a text, a value or a
// name, and wherever in it a reference, a non-blank or a character that only narrowed would
// look like markup stands, it reads the same. Each kind is tried as an element's only text, before
// a child, after the root element (the end of the text) and as a quoted value.
TEST(XmlParse, TextsValuesAndNamesReadAlikeAtEveryLength)
{
    // U+1003C and U+1003E narrowed to 16 bits are "<" and ">"; a negative wide character is no
    // character at all but must pass as text.
    const std::wstring fillers[] = {L"\t", L"x", L"\U0001003C", L"\U0001003E", std::wstring(1, static_cast<wchar_t>(-60))};
    for (std::size_t length = 0; length <= 20; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::wstring& filler : fillers) {
                // Blanks with one filler, or blanks with one reference, at the place.
                std::wstring raw(length, L' ');
                std::wstring withFiller = raw;
                if (at < length)
                    withFiller[at] = filler[0];
                const std::wstring decoded = raw.substr(0, at) + L"<" + raw.substr(at);
                const std::wstring withReference = raw.substr(0, at) + L"&lt;" + raw.substr(at);
                for (const auto& [text, expected] : {std::pair{withFiller, withFiller}, std::pair{withReference, decoded}}) {
                    SCOPED_TRACE(testing::Message() << "length " << length << ", place " << at);
                    const std::wstring documents[] = {L"<a>" + text + L"</a>", L"<a>" + text + L"<b/></a>",
                                                      L"<a/>" + text, L"<a v=\"" + text + L"\"/>"};
                    for (int kind = 0; kind < 4; ++kind) {
                        XMLNode::ParseResult result;
                        const XMLNode node = XMLNode::parse(documents[kind], &result);
                        ASSERT_EQ(result.code, XMLNode::Success) << kind;
                        if (kind == 3) {
                            EXPECT_EQ(std::wstring(node.getAttributeValue(0)), expected);
                        } else if (!expected.empty()) {
                            ASSERT_EQ(node.textCount(), 1) << kind;
                            EXPECT_EQ(std::wstring(node.text(0)), expected) << kind;
                        }
                    }
                }
            }
        }
        // A name of that length, which the end tag closes, written in either letter case.
        std::wstring name = L"n";
        for (std::size_t i = 1; i < length; ++i)
            name += static_cast<wchar_t>(L'a' + i % 26);
        for (const std::wstring& closing : {name, std::wstring(1, L'N') + name.substr(1)}) {
            XMLNode::ParseResult result;
            const XMLNode node = XMLNode::parse(L"<r><" + name + L">v</" + closing + L"><" + name + L" k=1/></r>", &result);
            ASSERT_EQ(result.code, XMLNode::Success) << length;
            ASSERT_EQ(node.childCount(), 2);
            EXPECT_EQ(std::wstring(node.getChildNode(0).name()), name);
            EXPECT_EQ(std::wstring(node.getChildNode(0).text(0)), L"v");
            EXPECT_EQ(std::wstring(node.getChildNode(1).getAttributeName(0)), L"k");
        }
    }
}

TEST(XmlComments, FoldOnlyInsideValues)
{
    // A value split by a comment reads as one text.
    const XMLNode split = XMLNode::parse(L"<a>x<!--c-->y</a>");
    EXPECT_EQ(split.textCount(), 1);
    EXPECT_STREQ(split.text(0), L"xy");
    EXPECT_EQ(split.clearCount(), 0);

    const XMLNode leading = XMLNode::parse(L"<a><!--c-->y</a>");
    EXPECT_EQ(leading.clearCount(), 1);
    EXPECT_EQ(leading.toText(), L"<a><!--c-->y</a>");

    // Between elements and at the top level comments stay where they are.
    const wchar_t* document = L"<?xml version=\"1.0\"?>\n<!-- top -->\n<r>\n  <!-- a -->\n  <x/>\n  <!-- b -->\n</r>\n";
    EXPECT_EQ(XMLNode::parse(document).toText(), document);
    // A declaration at the top holds the rest of the document, which is no value either.
    EXPECT_EQ(XMLNode::parse(L"<?xml v?>x<!--c-->y").toText(), L"<?xml v?>x<!--c-->y");
}

// Limits the memory of the parses made while it lives.
class ParseMemoryLimit {
public:
    explicit ParseMemoryLimit(std::size_t bytes) { XMLNode::setParseMemoryLimit(bytes); }
    ~ParseMemoryLimit() { XMLNode::setParseMemoryLimit(0); }
};

// Folding copies each piece of a value once: a value split by 80,000 comments takes memory in
// proportion to its size (about 3 MB here; joining at every comment took gigabytes).
TEST(XmlComments, AValueSplitByManyCommentsFoldsInMemoryOfItsSize)
{
    constexpr int comments = 80000;
    std::wstring text = L"<settings><value>";
    std::wstring joined;
    for (int i = 0; i <= comments; ++i) {
        const std::wstring piece = std::to_wstring(i % 10);
        text += piece;
        joined += piece;
        if (i < comments)
            text += L"<!-- x -->";
    }
    text += L"</value><other>a<!-- kept --><b/>c</other></settings>";
    const ParseMemoryLimit limit(64u << 20);
    XMLNode::ParseResult result;
    const XMLNode top = XMLNode::parse(text, &result);
    ASSERT_EQ(result.code, XMLNode::Success);
    const XMLNode value = top.childNode(L"value", 0);
    ASSERT_EQ(value.textCount(), 1);
    EXPECT_EQ(std::wstring(value.text(0)), joined);
    EXPECT_EQ(value.clearCount(), 0);
    // An element with children keeps its comments.
    EXPECT_EQ(top.childNode(L"other", 0).clearCount(), 1);
}

// Memory that runs out is a result like any other problem of the text, never an exception.
TEST(XmlParse, RunningOutOfMemoryIsAResult)
{
    const std::wstring text = L"<a b=\"" + std::wstring(1u << 20, L'v') + L"\"/>";
    XMLNode::ParseResult result;
    {
        const ParseMemoryLimit limit(1u << 20);
        EXPECT_TRUE(XMLNode::parse(text, &result).isNull());
        EXPECT_EQ(result.code, XMLNode::OutOfMemory);
        EXPECT_FALSE(result.cutShort);
    }
    EXPECT_FALSE(XMLNode::parse(text, &result).isNull());
    EXPECT_EQ(result.code, XMLNode::Success);
}

// A text that ends inside what failed was cut short; a problem with text after it is damage,
// on the last line of a one-line text too.
TEST(XmlParse, TellsATextCutShortFromADamagedOne)
{
    const struct {
        const wchar_t* text;
        bool cutShort;
    } cases[] = {
        {L"<a>", true},
        {L"<a>\n<b>\n", true},
        {L"<a><b x=", true},
        {L"<a><b", true},
        {L"<a><", true},
        {L"<a>x</a", true},
        {L"<a><!-- note", true},
        {L"<a>R&D", true},
        {L"<a><b x=\"1\" = /></a>", false},
        {L"<a>R&D</a>", false},
        {L"<a><b></a>", false},
        {L"<a></a></b>", false},
        {L"<a>\n<b/>\n</a></c>\n", false},
        {L"<a><=b/></a>", false},
    };
    for (const auto& c : cases) {
        XMLNode::ParseResult result;
        XMLNode::parse(c.text, &result);
        EXPECT_NE(result.code, XMLNode::Success) << c.text;
        EXPECT_EQ(result.cutShort, c.cutShort) << c.text;
    }
}

TEST(XmlParse, DeclarationHoldsRootAndTexts)
{
    XMLNode::ParseResult result;
    const XMLNode top = XMLNode::parse(L"<?xml version=\"1.0\"?>\n<r/>", &result);
    EXPECT_EQ(result.code, XMLNode::Success);
    EXPECT_TRUE(top.isDeclaration());
    EXPECT_STREQ(top.name(), L"xml");
    ASSERT_EQ(top.contentCount(), 3); // the attribute, the line feed and r
    EXPECT_EQ(top.contentAt(0).kind, XMLNode::ContentAttribute);
    EXPECT_STREQ(top.contentAt(0).attributeValue, L"1.0");
    EXPECT_EQ(top.contentAt(1).kind, XMLNode::ContentText);
    EXPECT_STREQ(top.contentAt(1).text, L"\n");
    EXPECT_EQ(top.contentAt(2).kind, XMLNode::ContentElement);
    EXPECT_STREQ(top.contentAt(2).child.name(), L"r");
    EXPECT_TRUE(top.parentNode().isNull());
}

TEST(XmlParse, ReportsLineAndColumn)
{
    XMLNode::ParseResult result;
    XMLNode::parse(L"<a>\n  <b>\n</a>", &result);
    EXPECT_EQ(result.code, XMLNode::ElementNotClosed);
    EXPECT_EQ(result.line, 3);
    EXPECT_EQ(result.column, 1);

    XMLNode::parse(L"<a>\n  x &y; z</a>", &result);
    EXPECT_EQ(result.code, XMLNode::BadReference);
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(result.column, 5);
}

TEST(XmlParse, NumericReferencesReachEveryCodePoint)
{
    const XMLNode node = XMLNode::parse(L"<a v=\"&#x1F600;\">&#128512;&#65536;</a>");
    EXPECT_STREQ(node.getAttributeValue(0), L"\U0001F600");
    EXPECT_STREQ(node.text(0), L"\U0001F600\U00010000");
}

TEST(XmlParse, DeepNestingAndHugeValuesNeitherCrashNorStall)
{
    constexpr int depth = 100000;
    std::wstring deep;
    for (int i = 0; i < depth; ++i)
        deep += L"<a>";
    XMLNode::ParseResult result;
    XMLNode::parse(deep, &result);
    EXPECT_EQ(result.code, XMLNode::ElementNotClosed);
    for (int i = 0; i < depth; ++i)
        deep += L"</a>";
    XMLNode tree = XMLNode::parse(deep, &result);
    EXPECT_EQ(result.code, XMLNode::Success);
    EXPECT_EQ(tree.toText().size(), static_cast<std::size_t>(depth - 1) * 7 + 4); // innermost is "<a/>"
    tree = XMLNode();

    const std::wstring huge(4u << 20, L'v');
    const XMLNode big = XMLNode::parse(L"<a b=\"" + huge + L"\"/>", &result);
    EXPECT_EQ(result.code, XMLNode::Success);
    EXPECT_EQ(std::wstring(big.getAttributeValue(0)).size(), huge.size());
    XMLNode::parse(L"<a b=\"" + huge, &result);
    EXPECT_EQ(result.code, XMLNode::UnexpectedToken);
    XMLNode::parse(L"<a b=\"" + huge + L"<", &result);
    EXPECT_EQ(result.code, XMLNode::UnexpectedToken);
}

TEST(XmlTree, ChildrenByNameAndPosition)
{
    XMLNode node = XMLNode::parse(L"<r>t0<a>1</a><B/><A>2</A>t1</r>");
    EXPECT_EQ(node.childCount(), 3);
    EXPECT_EQ(node.childCount(L"a"), 2);
    EXPECT_STREQ(node.childNode(L"A", 0).text(0), L"1");
    EXPECT_STREQ(node.childNode(L"a", -1).text(0), L"2");
    EXPECT_TRUE(node.childNode(L"a", 2).isNull());
    EXPECT_TRUE(node.getChildNode(3).isNull());
    EXPECT_EQ(node.orderPosition(node.getChildNode(1)), 2);
    EXPECT_EQ(node.orderPosition(XMLNode::makeTopNode(L"x", false)), -1);
    EXPECT_EQ(node.getChildNode(0).parentNode(), node);
    EXPECT_EQ(node.text(2), nullptr);

    // Insertions and removals keep the document order and the indexes in step.
    node.addChild(L"m", false, 2);
    node.addText(L"t", 0);
    EXPECT_EQ(node.toText(), L"<r>tt0<a>1</a><m/><B/><A>2</A>t1</r>");
    EXPECT_STREQ(node.getChildNode(1).name(), L"m");
    node.removeText(1);
    node.removeText(7);
    EXPECT_EQ(node.toText(), L"<r>t<a>1</a><m/><B/><A>2</A>t1</r>");
    EXPECT_STREQ(node.text(1), L"t1");
}

TEST(XmlTree, BuiltTreesWriteTheirAttributesAndContent)
{
    XMLNode top = XMLNode::makeTopNode(L"xml", true);
    top.addAttribute(L"version", L"1.0");
    XMLNode root = top.addChild(L"root");
    root.addAttribute(L"q", L"say \"hi\" & <go>");
    root.addAttribute(L"flag", nullptr);
    root.addAttribute(L"", L"dropped");
    root.addChild(L"empty");
    EXPECT_TRUE(root.addChild(nullptr).isNull());
    EXPECT_EQ(top.toText(), L"<?xml version=\"1.0\"?><root q=\"say &quot;hi&quot; &amp; &lt;go&gt;\" flag><empty/></root>");

    XMLNode none;
    none.addText(L"x");
    EXPECT_TRUE(none.addChild(L"a").isNull());
    EXPECT_EQ(none.toText(), L"");
    EXPECT_EQ(none.contentCount(), 0);
    EXPECT_EQ(none.contentAt(0).kind, XMLNode::ContentNothing);
}

TEST(XmlTree, RemovedContentIsSeenByEveryHandle)
{
    XMLNode root = XMLNode::parse(L"<r><a><b>x</b><c/></a><d/></r>");
    XMLNode a = root.getChildNode(0);
    XMLNode other = a;
    XMLNode b = a.getChildNode(0);
    a.removeContent();
    EXPECT_EQ(root.toText(), L"<r><d/></r>");
    EXPECT_EQ(other.name(), nullptr);
    EXPECT_EQ(other.contentCount(), 0);
    // A child held elsewhere lives on as a top node.
    EXPECT_TRUE(b.parentNode().isNull());
    EXPECT_EQ(b.toText(), L"<b>x</b>");
}

TEST(XmlTree, ChildOutlivesItsParent)
{
    XMLNode child;
    {
        const XMLNode root = XMLNode::parse(L"<r><a v=\"1\">x</a></r>");
        child = root.getChildNode(0);
    }
    EXPECT_TRUE(child.parentNode().isNull());
    EXPECT_EQ(child.toText(), L"<a v=\"1\">x</a>");
}

// A parsed document goes at once when no handle holds any of its nodes; nodes held or added
// elsewhere must outlive it whole (the sanitizers see any node freed too early or never).
TEST(XmlTree, NodesHeldOrAddedOutliveTheirDocument)
{
    XMLNode added, grandchild, copy;
    {
        XMLNode root = XMLNode::parse(L"<r><a><b>x</b></a><c/></r>");
        added = root.getChildNode(1).addChild(L"n");
        added.addText(L"new");
        grandchild = root.getChildNode(0).getChildNode(0);
        copy = root;
        copy = grandchild; // the document's last handle but one goes
    }
    EXPECT_TRUE(added.parentNode().isNull());
    EXPECT_EQ(added.toText(), L"<n>new</n>");
    EXPECT_TRUE(grandchild.parentNode().isNull());
    EXPECT_EQ(grandchild.toText(), L"<b>x</b>");
    EXPECT_EQ(copy, grandchild);
    grandchild = XMLNode();
    EXPECT_EQ(copy.toText(), L"<b>x</b>");
    // A node emptied and still held keeps its document's memory until it goes.
    XMLNode emptied;
    {
        XMLNode root = XMLNode::parse(L"<r><a>x</a></r>");
        emptied = root.getChildNode(0);
        emptied.removeContent();
    }
    EXPECT_EQ(emptied.name(), nullptr);
    EXPECT_EQ(emptied.toText(), L"");
}

TEST(XmlTree, ClearSectionsAreListedAndRemoved)
{
    XMLNode node = XMLNode::parse(L"<a><!--c--><b/><![CDATA[d]]>t</a>");
    ASSERT_EQ(node.clearCount(), 2);
    const XMLNode::ContentItem item = node.contentAt(2);
    EXPECT_EQ(item.kind, XMLNode::ContentClear);
    EXPECT_STREQ(item.clearValue, L"d");
    EXPECT_STREQ(item.clearOpening, L"<![CDATA[");
    EXPECT_STREQ(item.clearClosing, L"]]>");
    node.removeClear(0);
    node.removeClear(5);
    EXPECT_EQ(node.toText(), L"<a><b/><![CDATA[d]]>t</a>");
}

} // namespace
