#include "crust/accessor_map_layer.h"

#include <gtest/gtest.h>

using crust::AccessorMapLayer;

namespace {

TEST(AccessorMapLayerIdentifier, OrderByMeaningAndOrigin)
{
    struct Case {
        std::uint16_t category;
        DataMeaning meaning;
        bool pointLike;
        unsigned identifier;
    };
    // As the view makes its layers: texts and pictures point-like, lines and areas not.
    const Case cases[] = {
        {12, dmText, true, 0x1A0},    {4096, dmText, true, 0x1C0},  {7, dmIcon, true, 0x160},
        {5000, dmIcon, true, 0x180},  {1, dmLine, false, 0x220},    {4095, dmArea, false, 0x220},
        {5000, dmArea, false, 0x240}, {4096, dmLine, false, 0x240}, {3, dmNone, false, 0x200},
        {3, dmNone, true, 0x100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessorMapLayer::identifier(c.category, c.meaning, c.pointLike), c.identifier)
            << c.category << " " << c.meaning;
}

} // namespace
