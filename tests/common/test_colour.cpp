/*
 * Pins down how Colour packs its channels and flags into one 32-bit word, reads and prints its
 * text form, and blends. The tests build colours from channels, a word or text and compare whole
 * values, so a stray flag bit fails them as surely as a wrong channel. Operations are called on
 * const colours and give a new one, leaving the original unchanged.
 */
#include "common/colour.h"

#include <gtest/gtest.h>

using velm::Colour;

TEST(Colour, PackedWord)
{
    EXPECT_EQ(Colour(255, 0, 0).value(), 0x00FF0000u);
    EXPECT_EQ(Colour().value(), 0x80000000u);
    // An empty colour is not black: it differs by the top bit.
    EXPECT_NE(Colour(), Colour(0, 0, 0));
    EXPECT_EQ(Colour(0xFF123456u).value(), 0x00123456u);  // the value constructor keeps 24 bits
    Colour c;
    c.setValue(0xC0123456u);  // setValue keeps all 32
    EXPECT_EQ(c.value(), 0xC0123456u);
    const Colour copy(c);
    EXPECT_EQ(copy.value(), 0xC0123456u);
    EXPECT_EQ(Colour(1, 2, 3).gValue(), 2u);
}

TEST(Colour, TextFormRoundTrip)
{
    // Differs from every expected colour, so a text that failed to parse cannot pass for a good
    // one.
    const Colour fallback(1, 2, 3);
    EXPECT_EQ(Colour(L"#FF8000", fallback), Colour(255, 128, 0));
    EXPECT_EQ(Colour(L" 10, 20 ,30 ", fallback), Colour(10, 20, 30));
    EXPECT_EQ(Colour(L"purple-ish", fallback), fallback);
    EXPECT_EQ(Colour(L"300,0,0", fallback), fallback);
    EXPECT_EQ(Colour(nullptr, fallback), fallback);
    // "none" is a valid text for the empty colour and does not lead to the fallback.
    EXPECT_TRUE(Colour(L"none", fallback).isEmpty());
    for (const Colour c : {Colour(0, 0, 0), Colour(18, 52, 86).setBlink(true), Colour()})
        EXPECT_EQ(Colour(c.print().c_str(), fallback), c) << std::string(c.print().begin(), c.print().end());
}

TEST(Colour, BlinkAndHighlight)
{
    const Colour plain(10, 20, 30);
    const Colour blinking = plain.setBlink(true);
    EXPECT_TRUE(blinking.isBlink());
    EXPECT_FALSE(plain.isBlink());
    // Swapping changes only blinking colours, and swapping twice restores them.
    EXPECT_EQ(plain.swapHighlight(), plain);
    EXPECT_NE(blinking.swapHighlight(), blinking);
    EXPECT_EQ(blinking.swapHighlight().swapHighlight(), blinking);
    EXPECT_FALSE(Colour().setBlink(true).isBlink());
}

TEST(Colour, Blending)
{
    EXPECT_EQ(Colour(200, 100, 50) * 128, Colour(100, 50, 25));
    EXPECT_EQ(Colour(0, 0, 0).mix(Colour(255, 255, 255), 255), Colour(255, 255, 255));
    EXPECT_EQ(Colour(0, 0, 0).mix(Colour(255, 255, 255), 0), Colour(0, 0, 0));
    EXPECT_EQ(Colour(100, 100, 100).premix(Colour(50, 50, 50), 255), Colour(150, 150, 150));
    // Red stops at 255 (250 + 200) and does not carry into its neighbours.
    EXPECT_EQ(Colour(250, 250, 250).premix(Colour(200, 0, 0), 255), Colour(255, 250, 250));

    // Every channel pair at every weight: weight / 255 of the other, rounded down; the channels
    // do not reach into each other, and flags do not carry over.
    int wrong = 0;
    // The step of b runs from 1 to 4 with the low bits of a, which thins out the pairs to keep the
    // run short.
    for (int weight = 0; weight <= 255; ++weight)
        for (int a = 0; a <= 255; ++a)
            for (int b = 0; b <= 255; b += 1 + (a & 3)) {
                // For a = 100, b = 200 and weight 128, red is 38300 / 255 = 150, green 127, and
                // blue 149 from 149.8.
                const unsigned expected = static_cast<unsigned>((a * (255 - weight) + b * weight) / 255);
                const Colour mixed = Colour(static_cast<unsigned char>(a), static_cast<unsigned char>(255 - a),
                                            static_cast<unsigned char>(b))
                                         .setBlink(true)
                                         .mix(Colour(static_cast<unsigned char>(b), static_cast<unsigned char>(a),
                                                     static_cast<unsigned char>(a)),
                                              weight);
                const unsigned green = static_cast<unsigned>(((255 - a) * (255 - weight) + a * weight) / 255);
                const unsigned blue = static_cast<unsigned>((b * (255 - weight) + a * weight) / 255);
                // Mismatches are counted and checked once, as the loops make millions of
                // comparisons.
                wrong += mixed != Colour(static_cast<unsigned char>(expected), static_cast<unsigned char>(green),
                                         static_cast<unsigned char>(blue));
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Colour(10, 20, 30).mix(Colour(200, 100, 0), 300), Colour(200, 100, 0)) << "weights beyond 255 are 255";
}
