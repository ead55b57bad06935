#include "common/colour.h"

#include <gtest/gtest.h>

using velm::Colour;

TEST(Colour, PackedWord)
{
    EXPECT_EQ(Colour(255, 0, 0).value(), 0x00FF0000u);
    EXPECT_EQ(Colour().value(), 0x80000000u);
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
    const Colour fallback(1, 2, 3);
    EXPECT_EQ(Colour(L"#FF8000", fallback), Colour(255, 128, 0));
    EXPECT_EQ(Colour(L" 10, 20 ,30 ", fallback), Colour(10, 20, 30));
    EXPECT_EQ(Colour(L"purple-ish", fallback), fallback);
    EXPECT_EQ(Colour(L"300,0,0", fallback), fallback);
    EXPECT_EQ(Colour(nullptr, fallback), fallback);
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
    EXPECT_EQ(Colour(250, 250, 250).premix(Colour(200, 0, 0), 255), Colour(255, 250, 250));
}
