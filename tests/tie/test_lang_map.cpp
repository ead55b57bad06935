/*
 * Checks the lookup from data set name to language both ways: listed names give their language,
 * and near misses throw a message that quotes the name.
 */
#include "tie_files.h"

#include "tie_driver/lang_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using tie_engine::LangMap;

TEST(LangMap, DataSetNamesGiveTheirLanguage)
{
    const LangMap map;
    // The numbered rows mark where ranges end: germany_ta is accepted at 51 and 70, france_ta at
    // 02 and 09.
    const std::pair<const char*, const char*> rows[] = {
        {"austria_ta", "german"},       {"luxembourg_ta", "french"},  {"sanmarino_ta", "italian"},
        {"britain_ta_26", "english"},   {"germany_ta_51", "german"},  {"germany_ta_70", "german"},
        {"france_ta_02", "french"},     {"france_ta_09", "french"},   {"andorra_ta", "catalan"},
        {"greece_tn", "greek"},         {"belgium_ta", "belgian_mix"}, {"sweden_ta_05", "swedish"},
    };
    for (const auto& [name, language] : rows)
        EXPECT_STREQ(map.language(name), language) << name;
}

TEST(LangMap, NamesOutsideTheTableAreRefused)
{
    const LangMap map;
    // One step outside those ends (50, 71, 01, 10) must be refused, as must the empty name.
    for (const char* name : {"Britain_ta", "sweden_ta_03", "italy_ta_05", "germany_ta_50", "germany_ta_71",
                             "france_ta_01", "france_ta_10", ""}) {
        EXPECT_EQ(tie_test::thrownMessage([&] { map.language(name); }),
                  std::string("LangMap::language cannot find language for name='") + name + "'");
    }
}
