/*
 * Looks up a postcode in a sheet's postcode table and unpacks its position. The constructor builds
 * one query with a parameter for the name; convert runs it again for each postcode and decodes the
 * two packed columns. A default point is the answer for empty input, for no match and for a stored
 * position that means none.
 */
#include "tie_deps/pcd2latlon.h"

#include "tie_base/compare_functions.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/query.h"

#include <cctype>
#include <cstdint>

namespace tie_deps {

namespace {

using equalString = tie::cmpNode<tie_engine::fncmpEqualString, tie::_equalString>;

// The position the table stores for a postcode that has none.
constexpr int kNoPositionX = 6368128;
// Both constants are compared after convert has shifted and scaled the values: x20 = 293502 gives
// (293502 - 194000) * 64 = 6368128.
constexpr int kNoPositionY = 219101888;

} // namespace

const char* const Pcd2LatLon::g_rls[] = {"britain_ta_pcd/db_postcode", "britain_ta_pcd_detailed/db_postcode_detailed",
                                         nullptr};

Pcd2LatLon::Pcd2LatLon(tie::base& db, const std::string& sheetId)
{
    const std::string relation =
        sheetId + "/" + (sheetId.find("detailed") != std::string::npos ? "db_postcode_detailed" : "db_postcode");
    tie::andNode tree;
    tree.addChild(new equalString(tie::argNode(relation, "NAME"), tie::argNode("_par")));
    // convert relies on this order: PACK2 is the front of the output row, PACK3 the back.
    const tie::scheme sch(
        {tie::relItem(relation, std::string())},
        {tie::projItem(tie::reference(relation, "PACK2")), tie::projItem(tie::reference(relation, "PACK3"))},
        tie::predItem(tree, {"_par"}), tie::_cross);
    m_query = std::make_unique<tie::query>(&db, sch);
}

Pcd2LatLon::~Pcd2LatLon() = default;

TmPoint<int> Pcd2LatLon::convert(const std::string& postcode)
{
    if (postcode.empty())
        return {};
    m_query->free(true, true);
    // The query compares for equal strings, so the key is brought to one form: "ab1 2cd" is looked
    // up as "AB12CD".
    std::string key;
    for (const char c : postcode)
        if (c != ' ')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_query->parameters({tie::atom(key)});
    if (!m_query->exec() || !m_query->fetch())
        return {};
    const std::vector<tie::atom>& row = m_query->output();
    if (row.size() < 2)
        return {};
    // X and Y are 20-bit signed values split over the two columns.
    const int a = static_cast<std::int16_t>(row.front().getInt());
    const auto p = static_cast<std::uint32_t>(row.back().getInt());
    // The product has its low four bits clear, so the OR adds them, for negative values too. With
    // a = 1 and p = 0x235, x20 is 16 | 3 = 19 and y20 is 32 | 5 = 37.
    const int x20 = a * 16 | static_cast<int>((p & 0xFF) >> 4);
    const int y20 = static_cast<std::int16_t>((p >> 8) & 0xFFFF) * 16 | static_cast<int>(p & 0xF);
    const int x = (x20 - 194000) * 64;
    const int y = (y20 + 3094500) * 64;
    if (x == kNoPositionX && y == kNoPositionY)
        return {};
    return {x, y};
}

bool Pcd2LatLon::isCountrySupported(const std::string& text)
{
    // A prefix is enough, so "britain" matches, and so does an empty text. The null entry ends the
    // list.
    for (const char* const* entry = g_rls; *entry != nullptr; ++entry)
        if (std::string(*entry).compare(0, text.size(), text) == 0)
            return true;
    return false;
}

} // namespace tie_deps
