/*
 * Checks the splitting of a line into tokens and the reading of text files line by line. The
 * nextToken family takes a position in a line and returns the position after what it read, or null
 * when nothing was read, so that calls can be chained. TextReader keeps one current line, which
 * readLine replaces and scanLine matches against a scanf-like format without moving on. Here
 * scanLine can thus be tried several times on the same line.
 */
#include "common/filedriver/line_tokens.h"
#include "common/filedriver/text_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using filedriver::nextToken;
using filedriver::TextReader;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

TEST(LineTokens, TokensOfALine)
{
    struct Case {
        const char* line;
        unsigned capacity;
        const char* token;
        const char* rest; // null when nothing is returned
    };
    // A call skips blanks and at most one comma before the token: " , 12.5;x" gives "12.5", while
    // ",,x" gives an empty token and leaves ",x". A token too long for its buffer is cut to two
    // characters less than the capacity, 5 giving "abc", but is passed over whole, so the rest is
    // "," and not "def,".
    const Case cases[] = {
        {"  Pline 3", 64, "Pline", " 3"},
        {" , 12.5;x", 64, "12.5", ";x"},
        {"\t\"two words\" (", 64, "two words", " ("},
        {"\"unclosed", 64, "unclosed", ""},
        {"abcdef,", 5, "abc", ","},
        {",,x", 64, "", ",x"},
        {"  ", 64, "", nullptr},
        {"\r\nnext", 64, "", nullptr},
        {"x", 1, "", nullptr},
    };
    for (const Case& c : cases) {
        // Zeroed so that the token compares as empty in the cases that return null.
        char token[64] = {};
        const char* rest = nextToken(c.line, token, c.capacity);
        if (c.rest) {
            ASSERT_NE(rest, nullptr) << c.line;
            EXPECT_STREQ(rest, c.rest) << c.line;
        } else {
            EXPECT_EQ(rest, nullptr) << c.line;
        }
        EXPECT_STREQ(token, c.token) << c.line;
    }
    EXPECT_EQ(nextToken(nullptr, nullptr, 10), nullptr);
}

TEST(LineTokens, NumbersReadInTheCLocale)
{
    unsigned u = 0;
    double d = 0;
    float f = 0;
    char c = 0;
    // The comma after 17 is left in the rest, and the next call skips it.
    const char* line = "17, -2.5e1 0.125 Zebra";
    line = filedriver::nextUint(line, &u);
    line = filedriver::nextDouble(line, &d);
    line = filedriver::nextFloat(line, &f);
    line = filedriver::nextChar(line, &c);
    EXPECT_EQ(u, 17u);
    EXPECT_EQ(d, -25.0);
    EXPECT_EQ(f, 0.125f);
    EXPECT_EQ(c, 'Z');
    EXPECT_EQ(filedriver::nextUint(line, &u), nullptr);
}

TEST(TextReader, ReadsLinesAndScansThem)
{
    TempDir dir;
    writeFile(dir / "a.mif", "Version 300\r\n\r\n  CoordSys Earth Projection 1, 104\n"
                             "Pline 3 (12.5, -3) \"road, main\" x\n   \r\n \t");
    TextReader reader((dir / "a.mif").wstring());

    int version = 0;
    // Each %s takes two arguments, a buffer and its capacity; null and 0u pass over the word
    // without storing it.
    ASSERT_TRUE(reader.readLine("%s %d", nullptr, 0u, &version));
    EXPECT_STREQ(reader.line(), "Version 300");
    EXPECT_EQ(version, 300);
    // Four ways to fail: no third token for the last %d, a word where a number should be, a
    // missing literal, and an unknown conversion.
    EXPECT_FALSE(reader.scanLine("%s %d %d", nullptr, 0u, &version, &version));
    EXPECT_FALSE(reader.scanLine("%dx", &version));
    EXPECT_FALSE(reader.scanLine("%s %s )", nullptr, 0u, nullptr, 0u));
    EXPECT_FALSE(reader.scanLine("%q", &version));

    ASSERT_TRUE(reader.readLine());
    // The blank line was skipped, and the comparison ignores letter case and the line's indent.
    EXPECT_TRUE(reader.lineStartsWith("COORDSYS"));
    EXPECT_FALSE(reader.lineStartsWith("CoordSystem"));
    char projection[32];
    int datum = 0;
    EXPECT_TRUE(reader.scanLine("%s %s %s %d, %d", nullptr, 0u, nullptr, 0u, projection, 32u, &version, &datum));
    EXPECT_STREQ(projection, "Projection");
    EXPECT_EQ(datum, 104);

    ASSERT_TRUE(reader.readLine());
    int points = 0;
    double x = 0;
    float y = 0;
    char name[8];
    char mark = 0;
    // The quoted text is consumed whole although the buffer cuts it, or %c would read from its
    // remainder instead of the x.
    EXPECT_TRUE(reader.scanLine("%s %d (%lf,%f) %s %c", nullptr, 0u, &points, &x, &y, name, 8u, &mark));
    EXPECT_EQ(points, 3);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -3.0f);
    EXPECT_STREQ(name, "road, "); // six characters fit a buffer of eight
    EXPECT_EQ(mark, 'x');

    EXPECT_FALSE(reader.readLine()); // only blanks and line ends are left
}

TEST(TextReader, ALongLineIsCutAndTheRestReadsAsTheNextLine)
{
    TempDir dir;
    writeFile(dir / "long.txt", std::string(5000, 'a') + "\nend");
    TextReader reader((dir / "long.txt").wstring());
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(std::strlen(reader.line()), TextReader::kLineSize - 1);
    ASSERT_TRUE(reader.readLine());
    // Holds only while the rest fits one buffer as well, that is for a kLineSize from 2501 to
    // 5000.
    EXPECT_EQ(std::string(reader.line()), std::string(5000 - (TextReader::kLineSize - 1), 'a'));
    ASSERT_TRUE(reader.readLine());
    EXPECT_STREQ(reader.line(), "end");
    EXPECT_FALSE(reader.readLine());
}
