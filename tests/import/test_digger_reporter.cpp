// The run page's reporter: the progress bar's range and value, and the lines of the report as
// the user reads them.

#include "import/digger_reporter.h"

#include <QProgressBar>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

QStringList lines(const QTextEdit& text)
{
    return text.toPlainText().split(QLatin1Char('\n'));
}

// Looks at the first fragment of the line, so it tells how the line begins.
bool bold(const QTextEdit& text, int line)
{
    const QTextBlock block = text.document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().fontWeight() >= QFont::Bold;
}

} // namespace

TEST(DiggerReporter, MovesTheBar)
{
    QProgressBar bar;
    QTextEdit text;
    digger::DiggerReporter reporter(&bar, &text);
    reporter.reset(10);
    EXPECT_EQ(bar.maximum(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(reporter.increment());
    // Ten increments leave the bar at 9, one short of its end; reset(-1) is what fills it.
    EXPECT_EQ(bar.value(), 9);
    reporter.reset(-1);
    EXPECT_EQ(bar.value(), 10) << "the end of a run shows the whole bar";
    reporter.reset(0);
    EXPECT_EQ(bar.maximum(), 10) << "a run of no steps keeps the bar's range";
}

TEST(DiggerReporter, WritesOneLinePerReport)
{
    QProgressBar bar;
    QTextEdit text;
    digger::DiggerReporter reporter(&bar, &text);
    // The first argument is the kind of line: 2 is a bold heading, 1 is plain, 3 puts Warning: in
    // front and 4 Error:. Angle brackets, ampersands and double blanks must come through as typed,
    // not as markup.
    reporter.message(2, L"Output path is '%ls'", L"/data/<imports>/a&b");
    reporter.message(1, L"%d icons copied.", 3);
    // The percent sign arrives inside an argument, where it must not be read as a format again.
    reporter.message(3, L"%hs", "50% of the rows");
    reporter.message(4, L"%ls", L"Cannot connect to a data source.");
    // Points are passed counted from 0 and reported counted from 1, so 41 becomes # 42.
    reporter.wrongCoordinates(0);
    reporter.wrongIcon(41);
    reporter.longText(6, "NAME");
    reporter.message(1, L"%ls", L"Fish &  Chips <inn>.csv");
    reporter.message(3, L"%ls", L"a \"quoted\" name & more");
    EXPECT_EQ(lines(text), (QStringList{
                               "Output path is '/data/<imports>/a&b'",
                               "3 icons copied.",
                               "Warning: 50% of the rows",
                               "Error: Cannot connect to a data source.",
                               "Warning: point # 1 has wrong coordinates (not imported).",
                               "Warning: point # 42 has wrong icon assignment (imported w. default icon).",
                               "Warning: point # 7 has long text (field name 'NAME', truncated).",
                               "Fish &  Chips <inn>.csv",
                               "Warning: a \"quoted\" name & more",
                           }));
    EXPECT_TRUE(bold(text, 0)) << "a heading";
    EXPECT_FALSE(bold(text, 1));
}

TEST(DiggerReporter, CutsLongLinesWithAnEllipsis)
{
    QProgressBar bar;
    QTextEdit text;
    digger::DiggerReporter reporter(&bar, &text);
    const std::wstring longText(300, L'x');
    // A heading: "<b>" and 243 characters make the 246, then "..." (249 before "</b>").
    reporter.message(2, L"%ls", longText.c_str());
    // The prefix counts towards the limit: its 7 characters and 239 of the text make 246, then
    // come the dots.
    reporter.message(4, L"%ls", longText.c_str());
    // 7 + 239 = 246 reaches the limit exactly, so the dots are added although the whole text is
    // still there.
    const std::wstring fits(246 - 7, L'y'); // with "Error: ", one short of the cut
    reporter.message(4, L"%ls", fits.c_str());
    const QStringList got = lines(text);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], QString(243, QLatin1Char('x')) + "...");
    EXPECT_EQ(got[1], "Error: " + QString(239, QLatin1Char('x')) + "...");
    EXPECT_EQ(got[2], "Error: " + QString(239, QLatin1Char('y')) + "...") << "a line that reaches 246 is cut";
    // 7 + 238 = 245 is the longest line that stays whole.
    const std::wstring shorter(238, L'z');
    reporter.message(4, L"%ls", shorter.c_str());
    EXPECT_EQ(lines(text)[3], "Error: " + QString(238, QLatin1Char('z')));
}
