#include "golden.h"
#include "tests/support/test_support.h"

#include "common/transcoder.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/pool_font.h"
#include "ptolemaios/text_atom.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ptolemaios;

namespace {

const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// A font folder holding copies of the installed DejaVu files (the first n, by name).
struct FontFolder {
    orbisk::test::TempDir dir;
    explicit FontFolder(int n = 3)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(kDejaVu))
            if (entry.path().extension() == ".ttf")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        // The sans faces first: most tests want them.
        std::stable_partition(files.begin(), files.end(),
                              [](const auto& p) { return p.filename().string().rfind("DejaVuSans", 0) == 0; });
        for (int i = 0; i < n && i < static_cast<int>(files.size()); ++i)
            std::filesystem::copy_file(files[i], dir / files[i].filename().string());
    }
    void fill(PoolFont& pool) const
    {
        pool.addFontPath(dir.path().wstring());
        pool.poluteFonts();
    }
};

QImage toImage(const PixmapData& picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const velm::Colour c = picture.pixel(x, y);
            image.setPixel(x, y, c.isEmpty() ? 0xFFFFFFFFu : (0xFF000000u | c.value()));
        }
    return image;
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kDejaVu / "DejaVuSans.ttf"))
            GTEST_SKIP() << "DejaVu fonts are not installed";
        fonts.fill(pool);
        ASSERT_GT(pool.availableFontFiles(), 0);
        atom.setPool(&pool);
        sans = pool.idFont(L"DejaVu Sans", L"Book", 20);
        ASSERT_NE(sans, PoolFont::kNoFont);
    }
    FontFolder fonts{22};
    PoolFont pool;
    TextAtom atom;
    unsigned sans = PoolFont::kNoFont;
};

constexpr int kLeftTop = (1 << 24) | (1 << 26) | (1 << 28);
constexpr int kBoxLeftTop = (1 << 24) | (1 << 26) | (2 << 28);

} // namespace

TEST_F(TextTest, FontIdsAreStableAndMissingFacesFallBack)
{
    EXPECT_EQ(pool.idFont(L"DejaVu Sans", L"Book", 20), sans);
    EXPECT_EQ(pool.fontFace(sans), L"DejaVu Sans");
    EXPECT_EQ(pool.fontStyle(sans), L"Book");
    EXPECT_EQ(pool.fontSize(sans), 20);
    EXPECT_LT(pool.fontYmin6b(sans), 0);
    EXPECT_GT(pool.fontYmax6b(sans), 0);

    // A style no file has falls back to the first file of that face.
    const unsigned odd = pool.idFont(L"DejaVu Sans", L"Wavy", 20);
    ASSERT_NE(odd, PoolFont::kNoFont);
    EXPECT_EQ(pool.fontFace(odd), L"DejaVu Sans");

    // The stored default "Tahoma" is missing here: the configured face serves, size 0 means 10.
    const unsigned byDefault = pool.idFont(nullptr, nullptr, 0);
    ASSERT_NE(byDefault, PoolFont::kNoFont);
    EXPECT_EQ(pool.fontFace(byDefault), L"DejaVu Sans");
    EXPECT_EQ(pool.fontSize(byDefault), 10);
    EXPECT_EQ(pool.idFont(L"", L"", 0), byDefault);

    pool.setFallbackFace(L"No Such Face");
    EXPECT_EQ(pool.idFont(L"Tahoma", L"Bold", 12), PoolFont::kNoFont);
    EXPECT_EQ(pool.fontFace(PoolFont::kNoFont), L"");
    EXPECT_EQ(pool.fontSize(PoolFont::kNoFont), 0);
    EXPECT_EQ(pool.glyphWidth6b(PoolFont::kNoFont, 'a'), -1);
}

TEST_F(TextTest, ManyFontFilesKeepEarlierFacesValidAndRefillDropsOldIds)
{
    // More than sixteen files: growing the file list must not move what the cache refers to.
    ASSERT_GT(pool.availableFontFiles(), 16);
    const int before = pool.glyphWidth6b(sans, 'W');
    EXPECT_GT(before, 0);
    for (int i = 0; i < pool.availableFontFiles(); ++i)
        pool.idFont(nullptr, nullptr, 8 + i); // touches many sizes
    const unsigned mono = pool.idFont(L"DejaVu Sans Mono", L"Book", 20);
    ASSERT_NE(mono, PoolFont::kNoFont);
    EXPECT_EQ(pool.glyphWidth6b(mono, 'i'), pool.glyphWidth6b(mono, 'W'));
    EXPECT_EQ(pool.glyphWidth6b(sans, 'W'), before);
    // A character the font lacks is measured as a space.
    EXPECT_EQ(pool.glyphWidth6b(sans, 0xE000), pool.glyphWidth6b(sans, ' '));

    pool.poluteFonts();
    EXPECT_EQ(pool.fontFace(sans), L"");
    const unsigned again = pool.idFont(L"DejaVu Sans", L"Book", 20);
    EXPECT_NE(again, sans);
    EXPECT_EQ(pool.glyphWidth6b(again, 'W'), before);

    EXPECT_GT(pool.usedFontCache(), 0);
    pool.resetFontCache(4096);
    EXPECT_EQ(pool.usedFontCache(), 0);
    EXPECT_EQ(pool.glyphWidth6b(again, 'W'), before);
}

TEST_F(TextTest, WarmCacheNeverReopensAFontFile)
{
    pool.glyphWidth6b(sans, 'a');
    const long opens = PoolFont::fontFileOpens();
    for (int i = 0; i < 20; ++i) {
        atom.loadText(sans, L"Warm cache", TmPoint<int>(0, 0), kLeftTop);
        pool.glyphWidth6b(sans, 'x');
    }
    EXPECT_EQ(PoolFont::fontFileOpens(), opens);
}

TEST_F(TextTest, BoxMetricsWithAndWithoutSurround)
{
    const int advance = pool.glyphWidth6b(sans, 'a') + pool.glyphWidth6b(sans, 'b') + pool.glyphWidth6b(sans, 'c');
    const int height = pool.fontYmax6b(sans) - pool.fontYmin6b(sans);

    const TmPoint<int>* box = atom.loadText(sans, L"abc", TmPoint<int>(100, 50), kLeftTop);
    EXPECT_EQ(box[0], TmPoint<int>(100, 50 + (height >> 6)));
    EXPECT_NEAR(box[1].x - box[0].x, advance / 64, 1);
    EXPECT_EQ(box[1].y, box[0].y);
    EXPECT_EQ(box[2], TmPoint<int>(100, 50));

    // The box surround adds 3 pixels before and after and 1 above and below.
    box = atom.loadText(sans, L"abc", TmPoint<int>(100, 50), kBoxLeftTop);
    EXPECT_EQ(box[0].y - box[2].y, (height + 128) >> 6);
    EXPECT_NEAR(box[1].x - box[0].x, (advance + 384) / 64, 1);

    // An empty text gives an empty box: only the margins.
    box = atom.loadText(sans, L"", TmPoint<int>(10, 10), kBoxLeftTop);
    EXPECT_EQ(box[1].x - box[0].x, 6);

    // With a fixed advance of the font size each character occupies exactly that.
    box = atom.loadText(sans, L"iWi", TmPoint<int>(0, 0), kLeftTop | 64);
    EXPECT_EQ(box[1].x - box[0].x, 60);
}

TEST_F(TextTest, DirectionAndAlignment)
{
    constexpr int kCenterMiddle = (2 << 24) | (2 << 26) | (1 << 28);
    // Centre and middle put the anchor at the box's centre.
    const TmPoint<int>* box = atom.loadText(sans, L"Centre", TmPoint<int>(200, 100), kCenterMiddle);
    const TmPoint<int> far(box[1].x + box[2].x - box[0].x, box[1].y + box[2].y - box[0].y);
    EXPECT_NEAR((box[0].x + far.x) / 2.0, 200, 1);
    EXPECT_NEAR((box[0].y + far.y) / 2.0, 100, 1);

    // (0, 10) runs downward; (0, 0) is horizontal.
    const TmSize<int> down(0, 10);
    box = atom.loadText(sans, L"Down", TmPoint<int>(50, 50), kLeftTop & ~(3 << 26), &down);
    EXPECT_EQ(box[0], TmPoint<int>(50, 50));
    EXPECT_EQ(box[1].x, 50);
    EXPECT_GT(box[1].y, 50);
    const TmSize<int> none(0, 0);
    box = atom.loadText(sans, L"Flat", TmPoint<int>(50, 50), kLeftTop & ~(3 << 26), &none);
    EXPECT_EQ(box[1].y, 50);
    EXPECT_GT(box[1].x, 50);

    TmPoint<int> line[2];
    box = atom.loadText(sans, L"Under", TmPoint<int>(0, 0), kLeftTop);
    EXPECT_GT(atom.calculateUnderline(line), 0);
    EXPECT_EQ(line[0].x, box[0].x);
    EXPECT_EQ(line[1].x, box[1].x);
    EXPECT_EQ(line[0].y, line[1].y);
}

TEST_F(TextTest, LayoutWithoutFontThrows)
{
    EXPECT_THROW(atom.loadText(PoolFont::kNoFont, L"x", TmPoint<int>(0, 0), kLeftTop), velm::exception);
}

TEST_F(TextTest, RenderedTextMatchesGolden)
{
    Pixmap picture(TmSize<int>(220, 120));
    picture.fillRect(velm::Colour(255, 255, 255));
    // Plain, outlined, rotated, boxed, and partly outside the picture (clipped, never overrun).
    atom.loadText(sans, L"Orbisk AV To", TmPoint<int>(4, 4), kLeftTop);
    atom.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 0, 0));
    atom.loadText(sans, L"Outline", TmPoint<int>(4, 34), (kLeftTop & ~(7 << 28)) | (3 << 28) | (96 << 8));
    atom.drawText(picture, velm::Colour(255, 255, 255), velm::Colour(0, 0, 200));
    const TmSize<int> slope(3, -2);
    atom.loadText(pool.idFont(L"DejaVu Serif", L"Book", 14), L"slope", TmPoint<int>(120, 110),
                  (1 << 24) | (3 << 26) | (1 << 28), &slope);
    atom.drawText(picture, velm::Colour(0, 128, 0), velm::Colour(0, 0, 0));
    atom.loadText(sans, L"clipped", TmPoint<int>(160, 90), kLeftTop);
    atom.drawText(picture, velm::Colour(128, 0, 128), velm::Colour(0, 0, 0));
    EXPECT_EQ(orbisk::test::compareWithGolden(toImage(picture), "text_atom"), "");
}

TEST_F(TextTest, LettersTheFaceLacksAreDrawnFromAnInstalledFaceThatHasThem)
{
    // Chinese, Japanese and Korean names in a Latin face (the test command installs a face that
    // holds all three scripts). Each letter comes from an installed face at the text's size, the
    // label is as wide as the label placement measures it letter by letter, and it is drawn.
    Pixmap picture(TmSize<int>(270, 140));
    picture.fillRect(velm::Colour(255, 255, 255));
    const std::wstring names[] = {L"北京 Beijing", L"東京タワー Tokyo", L"서울 Seoul", L"Nord 北 Süd"};
    int y = 4;
    for (const std::wstring& name : names) {
        int measured = 0;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const unsigned from = pool.fontForCharacter(sans, name[i]);
            if (name[i] >= 0x3000) {
                EXPECT_NE(from, sans) << "no installed face has U+" << std::hex << unsigned(name[i]);
                EXPECT_NE(pool.fontFace(from), L"DejaVu Sans");
                EXPECT_EQ(pool.fontSize(from), 20);
            } else {
                EXPECT_EQ(from, sans);
            }
            measured += pool.glyphWidth6b(sans, name[i]);
            if (i + 1 < name.size())
                measured += pool.kerning6b(sans, name[i], name[i + 1]);
        }
        const TmPoint<int>* box = atom.loadText(sans, name, TmPoint<int>(4, y), kLeftTop);
        EXPECT_EQ(box[1].x - box[0].x, measured >> 6) << "label " << (y / 32);
        atom.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(0, 0, 0));
        y += 32;
    }
    // A turned, outlined label mixes both faces too.
    const TmSize<int> slope(4, -1);
    atom.loadText(sans, L"漢字 한글", TmPoint<int>(160, 132), (1 << 24) | (3 << 26) | (3 << 28) | (96 << 8), &slope);
    atom.drawText(picture, velm::Colour(255, 255, 255), velm::Colour(0, 0, 160));
    EXPECT_EQ(orbisk::test::compareWithGolden(toImage(picture), "text_scripts"), "");

    // A letter no installed face has is measured and drawn as a space, as before.
    EXPECT_EQ(pool.fontForCharacter(sans, 0xE000), sans);
}

TEST_F(TextTest, TurnedTextDrawnAgainElsewhereLooksAsDrawnAfresh)
{
    // Images kept from a first drawing serve the same text moved by whole pixels; a text reaching
    // over the left or lower edge, where its points change sign, is drawn afresh.
    const TmSize<int> slope(5, -3);
    const int outlined = (1 << 24) | (2 << 26) | (3 << 28) | (96 << 8);
    const int plain = (1 << 24) | (2 << 26) | (1 << 28);
    const auto draw = [&](PoolFont& fonts, TextAtom& layout, int effect, const TmPoint<int>& at) {
        Pixmap picture(TmSize<int>(160, 90));
        picture.fillRect(velm::Colour(255, 255, 255));
        layout.loadText(fonts.idFont(L"DejaVu Sans", L"Book", 17), L"Rue Grimaldi", at, effect, &slope);
        layout.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0));
        return toImage(picture);
    };
    for (const int effect : {outlined, plain}) {
        draw(pool, atom, effect, TmPoint<int>(30, 50));
        for (const TmPoint<int>& moved : {TmPoint<int>(43, 41), TmPoint<int>(-20, 60), TmPoint<int>(40, 85)}) {
            PoolFont fresh;
            fonts.fill(fresh);
            TextAtom freshAtom;
            freshAtom.setPool(&fresh);
            EXPECT_EQ(draw(pool, atom, effect, moved), draw(fresh, freshAtom, effect, moved))
                << "at " << moved.x << "," << moved.y << (effect == outlined ? " outlined" : " plain");
        }
    }
}

TEST_F(TextTest, TurnedTextCutByTheEdgeDrawnAgainInPlaceRendersNothingAndItsImagesStayBounded)
{
    // A label over the picture's left or lower edge is rendered where it lies; the same view drawn
    // again (a redraw of an unmoved map) paints the images kept for that placement.
    const TmSize<int> slope(5, -3);
    const int outlined = (1 << 24) | (2 << 26) | (3 << 28) | (96 << 8);
    const unsigned font = pool.idFont(L"DejaVu Sans", L"Book", 17);
    const auto draw = [&](PoolFont& fonts, TextAtom& layout, const TmPoint<int>& at) {
        Pixmap picture(TmSize<int>(160, 90));
        picture.fillRect(velm::Colour(255, 255, 255));
        layout.loadText(fonts.idFont(L"DejaVu Sans", L"Book", 17), L"Rue Grimaldi", at, outlined, &slope);
        layout.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0));
        return toImage(picture);
    };
    for (const TmPoint<int>& at : {TmPoint<int>(-20, 60), TmPoint<int>(40, 85), TmPoint<int>(-35, 88)}) {
        const QImage first = draw(pool, atom, at);
        const long rendered = TextAtom::glyphsRendered();
        EXPECT_EQ(draw(pool, atom, at), first) << "at " << at.x << "," << at.y;
        EXPECT_EQ(TextAtom::glyphsRendered(), rendered) << "at " << at.x << "," << at.y;
        PoolFont fresh;
        fonts.fill(fresh);
        TextAtom freshAtom;
        freshAtom.setPool(&fresh);
        EXPECT_EQ(draw(fresh, freshAtom, at), first) << "at " << at.x << "," << at.y;
    }
    // A map moved on and on leaves new placements behind every frame: what they keep is bounded.
    Pixmap picture(TmSize<int>(160, 90));
    for (int step = 0; step < 1000; ++step) {
        atom.loadText(font, L"Avenue de la Costa", TmPoint<int>(-400 + step % 40, 50 + step / 40), outlined, &slope);
        atom.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0));
    }
    EXPECT_LT(pool.usedFontCache(), 3 << 20);
}

TEST_F(TextTest, TextLaidOutWhileThePoolDropsItsGlyphsDrawsAsLaidOutAfresh)
{
    // A layout uses the pool's outlines: when the pool drops them (its table full, or its cache
    // set anew), before the layout is drawn or while it is laid out, the layout takes them again.
    const TmSize<int> slope(5, -3);
    const int outlined = (1 << 24) | (2 << 26) | (3 << 28) | (96 << 8);
    const auto draw = [&](PoolFont& fonts, TextAtom& layout, int effect, bool dropFirst) {
        Pixmap picture(TmSize<int>(160, 90));
        picture.fillRect(velm::Colour(255, 255, 255));
        const unsigned font = fonts.idFont(L"DejaVu Sans", L"Book", 17);
        if (dropFirst)
            // Every glyph of many sizes, till the pool's table is all but full.
            for (int size = 6, taken = 0; taken < 8190; ++size)
                for (unsigned c = 0x21; c < 0x21 + 90 && taken < 8190; ++c, ++taken)
                    fonts.glyphWidth6b(fonts.idFont(L"DejaVu Sans Mono", L"Book", size), c);
        layout.loadText(font, L"Rue Grimaldi", TmPoint<int>(30, 50), effect, &slope);
        fonts.resetFontCache(300000);
        layout.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0));
        return toImage(picture);
    };
    for (const int effect : {outlined, kLeftTop}) {
        PoolFont fresh;
        fonts.fill(fresh);
        TextAtom freshAtom;
        freshAtom.setPool(&fresh);
        PoolFont full;
        fonts.fill(full);
        TextAtom fullAtom;
        fullAtom.setPool(&full);
        EXPECT_EQ(draw(full, fullAtom, effect, true), draw(fresh, freshAtom, effect, false))
            << (effect == outlined ? "outlined" : "plain");
    }
}

TEST_F(TextTest, KeptGlyphImagesFollowANewFaceSizeOrHalo)
{
    // Labels drawn again where they were, with another face, size or halo width: the next drawing
    // shows them so, as a pool that never drew them does.
    const TmSize<int> slope(5, -3);
    const auto outlined = [](int radius) { return (1 << 24) | (2 << 26) | (3 << 28) | (radius << 8); };
    struct Style {
        const wchar_t* face;
        int size;
        int effect;
    };
    const auto draw = [&](PoolFont& fonts, TextAtom& layout, const Style& style, const TmPoint<int>& at) {
        Pixmap picture(TmSize<int>(160, 90));
        picture.fillRect(velm::Colour(255, 255, 255));
        layout.loadText(fonts.idFont(style.face, L"Book", style.size), L"Rue Grimaldi", at, style.effect, &slope);
        layout.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0));
        return toImage(picture);
    };
    const Style styles[] = {{L"DejaVu Sans", 17, outlined(96)},
                            {L"DejaVu Sans", 19, outlined(96)},
                            {L"DejaVu Sans Mono", 19, outlined(96)},
                            {L"DejaVu Sans Mono", 19, outlined(160)},
                            {L"DejaVu Sans Mono", 19, kLeftTop}};
    for (const TmPoint<int>& at : {TmPoint<int>(30, 50), TmPoint<int>(-20, 60)})
        for (std::size_t i = 0; i < std::size(styles); ++i) {
            const QImage drawn = draw(pool, atom, styles[i], at);
            PoolFont fresh;
            fonts.fill(fresh);
            TextAtom freshAtom;
            freshAtom.setPool(&fresh);
            EXPECT_EQ(drawn, draw(fresh, freshAtom, styles[i], at)) << "style " << i << " at " << at.x;
            if (i > 0)
                EXPECT_NE(drawn, draw(pool, atom, styles[i - 1], at)) << "style " << i << " at " << at.x;
        }
}

TEST_F(TextTest, ClippedTextPaintsItsClipAsWholeAndLeavesLettersAwayFromIt)
{
    // A part of a picture drawn alone clips its texts: every pixel of the clip comes out as the
    // whole text paints it, and no pixel outside it is painted.
    const TmSize<int> slope(5, -3);
    const TmSize<int> level(1, 0);
    const int outlined = (1 << 24) | (2 << 26) | (3 << 28) | (96 << 8);
    const int plain = (1 << 24) | (2 << 26) | (1 << 28);
    const int font = static_cast<int>(pool.idFont(L"DejaVu Sans", L"Book", 17));
    const auto draw = [&](int effect, const TmSize<int>& direction, const TmRect<int>* clip) {
        Pixmap picture(TmSize<int>(200, 90));
        picture.fillRect(velm::Colour(255, 255, 255));
        atom.loadText(static_cast<unsigned>(font), L"Boulevard Albert", TmPoint<int>(6, 55), effect, &direction);
        atom.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0), TextAtom::BothLayers, clip);
        return toImage(picture);
    };
    const auto inked = [](const QImage& image, int x0, int x1) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x)
                if (image.pixel(x, y) != 0xFFFFFFFFu)
                    return true;
        return false;
    };
    for (const int effect : {outlined, plain})
        for (const TmSize<int>& direction : {slope, level}) {
            const QImage whole = draw(effect, direction, nullptr);
            const std::string what =
                std::string(effect == outlined ? "outlined" : "plain") + (direction.cy != 0 ? " turned" : " level");
            // Narrow columns and rows across the text: cut through letters, between them, at the edges.
            for (int at = -2; at < 200; at += 3) {
                const TmRect<int> column(at, 0, at + 2, 90);
                const QImage clipped = draw(effect, direction, &column);
                for (int y = 0; y < 90; ++y)
                    for (int x = std::max(at, 0); x < std::min(at + 2, 200); ++x)
                        ASSERT_EQ(clipped.pixel(x, y), whole.pixel(x, y))
                            << what << ": column at " << at << ", pixel " << x << "," << y;
                ASSERT_FALSE(inked(clipped, 0, at) || inked(clipped, at + 2, 200)) << what << ": column at " << at;
            }
            for (int at = -2; at < 90; at += 3) {
                const TmRect<int> row(0, at, 200, at + 2);
                const QImage clipped = draw(effect, direction, &row);
                for (int y = std::max(at, 0); y < std::min(at + 2, 90); ++y)
                    for (int x = 0; x < 200; ++x)
                        ASSERT_EQ(clipped.pixel(x, y), whole.pixel(x, y))
                            << what << ": row at " << at << ", pixel " << x << "," << y;
            }
            EXPECT_TRUE(inked(whole, 110, 200)) << what << ": the text reaches the right of the picture";
        }
    // Letters that no pixel of the clip is near are not even rendered.
    PoolFont fresh;
    fonts.fill(fresh);
    TextAtom freshAtom;
    freshAtom.setPool(&fresh);
    Pixmap picture(TmSize<int>(200, 90));
    const TmRect<int> corner(190, 86, 200, 90);
    const long rendered = TextAtom::glyphsRendered();
    freshAtom.loadText(fresh.idFont(L"DejaVu Sans", L"Book", 17), L"Boulevard Albert", TmPoint<int>(6, 55), outlined,
                       &slope);
    freshAtom.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 0), TextAtom::BothLayers, &corner);
    EXPECT_EQ(TextAtom::glyphsRendered(), rendered);
}

TEST_F(TextTest, TextPictureGrowsToHoldEveryRow)
{
    PixmapText picture;
    picture.drawText(L"nothing without a pool", TmPoint<int>(0, 0), 2 << 28);
    EXPECT_TRUE(picture.isNull());
    picture.setAlbum(&pool);
    picture.selectFont(L"DejaVu Sans", L"Bold", 16);
    picture.setTextColour(velm::Colour(255, 255, 0));
    picture.setFillColour(velm::Colour(0, 0, 96));
    picture.drawText(L"First row\nsecond, longer row", TmPoint<int>(0, 0), (2 << 28) | (1 << 24) | (1 << 26));
    ASSERT_FALSE(picture.isNull());
    // Mode 2 shares its bits with the box surround: each row carries a pixel above and below.
    const int rowAdvance = (pool.fontYmax6b(picture.font()) - pool.fontYmin6b(picture.font()) + 128) >> 6;
    EXPECT_EQ(picture.height(), 2 * rowAdvance - 4);
    EXPECT_GT(picture.width(), 100);
    EXPECT_EQ(orbisk::test::compareWithGolden(toImage(picture), "pixmap_text"), "");

    PixmapText copy(picture);
    EXPECT_EQ(copy.font(), picture.font());
    EXPECT_TRUE(copy == picture);
}

TEST(Arabize, ShapesArabicAndLeavesOtherTextAlone)
{
    EXPECT_EQ(velm::Transcoder::arabize(L"Praha 2"), L"Praha 2");
    // beh, alef, beh: initial beh joins alef (final); alef does not join forward: isolated beh.
    // Stored right to left, drawn left to right.
    EXPECT_EQ(velm::Transcoder::arabize(L"\u0628\u0627\u0628"), L"\uFE8F\uFE8E\uFE91");
    // Two words keep their order read from the right; the Latin part stays.
    EXPECT_EQ(velm::Transcoder::arabize(L"A \u0628 \u0628"), L"A \uFE8F \uFE8F");
}
