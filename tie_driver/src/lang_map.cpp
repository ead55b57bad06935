/*
 * Maps names such as "france_ta_02" to a language. The constructor expands a local table into
 * m_languages, taking the listed names first and then the numbered range of each entry. After
 * that, language is a plain lookup that throws for a name not in the map.
 */
#include "tie_driver/lang_map.h"

#include "tie_base/tie_error.h"

#include <cstdio>
#include <initializer_list>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\src\\lang_map";

struct LanguageNames {
    const char* language;
    // The list does not own its strings' array, which lives only as long as the table entry; the
    // constructor therefore copies what it needs out of the table before returning.
    std::initializer_list<const char*> names;
    // Numbered names "<numbered>_NN" for NN from `from` to `to`, two digits.
    const char* numbered = nullptr;
    int from = 0;
    // With the defaults 0 to -1 the number loop never runs, so a null numbered is never formatted.
    int to = -1;
};

} // namespace

LangMap::LangMap()
{
    // Numbers with gaps are spelled out: "italy_ta_05" is absent, and a range from 1 to 7 would
    // wrongly add it.
    const LanguageNames table[] = {
        {"english", {"britain_ta", "britain_ta_21", "britain_ta_22", "britain_ta_23", "britain_ta_24", "britain_ta_25",
                     "britain_ta_26"}},
        {"german", {"germany_ta", "austria_ta"}, "germany_ta", 51, 70},
        {"french", {"france_ta", "luxembourg_ta"}, "france_ta", 2, 9},
        {"italian", {"italy_ta", "italy_ta_01", "italy_ta_02", "italy_ta_03", "italy_ta_04", "italy_ta_06",
                     "italy_ta_07", "sanmarino_ta"}},
        {"spanish", {"spain_ta", "spain_ta_01", "spain_ta_02", "spain_ta_03", "spain_ta_04", "spain_ta_05"}},
        {"czech", {"cr_ta"}},
        {"danish", {"denmark_ta"}},
        {"belgian_mix", {"belgium_ta"}},
        {"dutch", {"netherlands_ta"}},
        {"finnish", {"finland_ta", "finland_ta_01", "finland_ta_02"}},
        {"irish_mix", {"ireland_ta"}},
        {"norwegian", {"norway_ta", "norway_ta_01", "norway_ta_02", "norway_ta_03"}},
        {"polish", {"poland_ta", "poland_ta_01", "poland_ta_02", "poland_ta_03", "poland_ta_04"}},
        {"portuguese", {"portugal_ta"}},
        {"slovak", {"slovakia_ta"}},
        {"swedish", {"sweden_ta", "sweden_ta_01", "sweden_ta_02", "sweden_ta_05"}},
        {"swiss_mix", {"switzerland_ta"}},
        {"hungarian", {"hungary_ta"}},
        {"greek", {"greece_ta", "greece_tn"}},
        {"russian", {"russia_ta"}},
        {"turkish", {"turkey_ta"}},
        {"catalan", {"andorra_ta"}},
    };
    for (const LanguageNames& entry : table) {
        for (const char* name : entry.names)
            m_languages.emplace(name, entry.language);
        // Both ends are included: 51 to 70 gives 20 names, "germany_ta_51" to "germany_ta_70".
        for (int number = entry.from; number <= entry.to; ++number) {
            char name[32];
            // Two digits with a leading zero, so 2 becomes "france_ta_02". A longer prefix must
            // still fit the 32 bytes, or the name is cut.
            std::snprintf(name, sizeof name, "%s_%02d", entry.numbered, number);
            m_languages.emplace(name, entry.language);
        }
    }
}

LangMap::~LangMap() = default;

const char* LangMap::language(const std::string& name) const
{
    // The full name must match, with no fallback to the part before the number: "germany_ta_50"
    // throws although "germany_ta" is known.
    const auto found = m_languages.find(name);
    if (found == m_languages.end())
        TIE_THROW(kUnit, tie::tieError("LangMap::language cannot find language for name='%s'", name.c_str()));
    // Points to a string literal from the table, so it stays valid after the map is gone.
    return found->second;
}

} // namespace tie_engine
