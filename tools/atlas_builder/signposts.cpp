// The signposts of link roads: a sign stands on each road that meets a link road where the link
// begins, and says where the link leads. The routing graph numbers its edges after the road
// entities, so a sign's links are road entities by plot and index.

#include "tools/atlas_builder/atlas_parts.h"

#include "tests/tools/tth_writer.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace atlasgen::build {

namespace {

std::vector<std::wstring> entriesOf(const std::wstring& text)
{
    std::vector<std::wstring> entries;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(L';', at), text.size());
        std::wstring entry = text.substr(at, end - at);
        entry.erase(0, entry.find_first_not_of(L' '));
        entry.erase(entry.find_last_not_of(L' ') + 1);
        if (!entry.empty())
            entries.push_back(std::move(entry));
        at = end + 1;
    }
    return entries;
}

std::uint32_t linkKey(const std::pair<int, int>& placed)
{
    return static_cast<std::uint32_t>(placed.first) * 65536u + static_cast<std::uint32_t>(placed.second);
}

tie::attrInfo number(const std::string& name)
{
    tie::attrInfo attr(name, tie::_int);
    attr.setNotNull(true);
    return attr;
}

} // namespace

std::vector<Signpost> signpostsOf(const std::vector<sheetgen::Feature>& roads,
                                  const std::vector<std::pair<int, int>>& placement)
{
    // The first piece of each link road with signs: where it begins (its pieces keep the way's
    // order).
    std::vector<std::size_t> links;
    {
        std::set<std::int64_t> seen;
        for (std::size_t link = 0; link < roads.size(); ++link) {
            const sheetgen::Feature& road = roads[link];
            // The pieces of a way share its signs: only the ways with signs are remembered.
            if (road.signs && road.nodeIds().size() >= 2 && seen.insert(road.sourceId).second &&
                placement[link].second >= 0)
                links.push_back(link);
        }
    }
    // The placed road pieces that end at each node where such a link begins.
    std::map<std::int64_t, std::vector<std::size_t>> atNode;
    for (const std::size_t link : links)
        atNode[roads[link].nodeIds().front()];
    for (std::size_t i = 0; i < roads.size(); ++i)
        if (placement[i].second >= 0 && roads[i].nodeIds().size() >= 2)
            for (const std::int64_t end : {roads[i].nodeIds().front(), roads[i].nodeIds().back()})
                if (const auto found = atNode.find(end); found != atNode.end())
                    found->second.push_back(i);
    std::vector<Signpost> signs;
    for (const std::size_t link : links) {
        const sheetgen::Feature& road = roads[link];
        Signpost sign;
        for (std::wstring& text : entriesOf(road.signs->destinationRef))
            sign.texts.push_back({kSignRoadNumber, std::move(text)});
        for (std::wstring& text : entriesOf(road.signs->destination))
            sign.texts.push_back({kSignDestination, std::move(text)});
        if (sign.texts.empty())
            continue;
        for (const std::size_t before : atNode[road.nodeIds().front()])
            if (roads[before].sourceId != road.sourceId) {
                sign.links = {linkKey(placement[before]), linkKey(placement[link])};
                signs.push_back(sign);
            }
    }
    return signs;
}

// "signpost_p1": per sign the key of the link it stands on and where its texts begin in
// "signpost_i", sorted by key; "signpost_p2.tth": per record of "signpost_p1" the keys of the
// links after it; "signpost_i": the texts, one row per entry, the first of a sign marked 0x80 and
// each row 0x40 besides.
void writeSignposts(tie::base& db, const fs::path& folder, std::vector<Signpost> signs)
{
    if (signs.empty())
        return;
    std::stable_sort(signs.begin(), signs.end(),
                     [](const Signpost& a, const Signpost& b) { return a.links.front() < b.links.front(); });
    std::vector<tie::atom> standing, texts;
    orbisk::test::tie::TthTableLayout after;
    after.mainBits = 32;
    after.chainBits = 32;
    after.nullValue = 0x7FFFFFFF;
    // Signs of one link road share their texts.
    std::map<std::vector<std::pair<std::uint32_t, std::wstring>>, int> written;
    int records = 0;
    for (const Signpost& sign : signs) {
        const auto [at, added] = written.try_emplace(sign.texts, records);
        if (added)
            for (std::size_t row = 0; row < sign.texts.size(); ++row) {
                const std::uint32_t type = sign.texts[row].first | 0x40 | (row == 0 ? 0x80 : 0);
                texts.emplace_back(static_cast<int>(row), tie::_int);
                texts.emplace_back(static_cast<int>(type), tie::_int);
                texts.emplace_back(sign.texts[row].second);
                ++records;
            }
        standing.emplace_back(static_cast<int>(sign.links.front()), tie::_int);
        standing.emplace_back(at->second, tie::_int);
        after.values.emplace_back(sign.links.begin() + 1, sign.links.end());
    }
    tie::attrInfo text("TXTCONT", tie::_wstring);
    text.setLength(0);
    text.setNotNull(true);
    text.setCoding(kCodeBook);
    createRelation(db, "signpost_p1", {number("PLOTMEAT"), number("ORDER_LINK")}, nullptr, standing);
    createRelation(db, "signpost_i", {number("DESTSEQ"), number("INFOTYP"), text}, nullptr, texts);
    writeFile(folder / "signpost_p2.tth", orbisk::test::tie::tthTableBytes(after));
}

} // namespace atlasgen::build
