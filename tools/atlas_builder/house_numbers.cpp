// House numbers along the streets: each address (a node or a building outline with a house number
// and a street) goes to the nearest piece of the road of that name, on the side of the road where
// it stands; a piece carries the numbers nearest to its two ends on each side, which the label
// layer writes at the ends of the street. The towns the addresses name tell the streets' towns.

#include "tools/atlas_builder/atlas_parts.h"

#include "tests/tools/tcb_writer.h"
#include "tests/tools/tth_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace atlasgen::build {

namespace {

struct Placed {
    double along = 0; // length along the piece to the address's foot
    const std::wstring* number = nullptr;
};

} // namespace

std::vector<AddressSpot> addressesAlong(const std::vector<sheetgen::Feature>& roads,
                                        const std::vector<sheetgen::HouseNumber>& numbers, double reachMetres)
{
    // How far an address may stand from its street in map units (thousandths of a second).
    const double reach = reachMetres / 111320.0 * 3600000.0;
    // The pieces of each street name, and by cells of the reach's size the pieces that pass
    // through each cell: an address reads only the pieces around it, however many pieces of its
    // name the extract has (the same street names come back in town after town).
    struct Street {
        std::vector<std::size_t> pieces;
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
        // Pieces with a step across more cells than are worth listing (a ferry's crossing):
        // read for every address.
        std::vector<std::size_t> wide;
    };
    constexpr long long kMostCells = 1024;
    const auto cellOf = [](long long cx, long long cy) {
        return std::uint64_t(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy);
    };
    const auto cellIndex = [reach](double at) { return static_cast<long long>(std::floor(at / reach)); };
    // Only the streets that addresses name: most pieces of a large extract have none.
    std::map<std::wstring, Street> byName;
    for (const sheetgen::HouseNumber& address : numbers)
        byName.try_emplace(address.street);
    for (std::size_t i = 0; i < roads.size(); ++i) {
        if (roads[i].name.empty() || roads[i].pointCount() < 2)
            continue;
        const auto named = byName.find(roads[i].name.str());
        if (named == byName.end())
            continue;
        const std::span<const TmPoint<int>> line = roads[i].shape();
        Street& street = named->second;
        street.pieces.push_back(i);
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            const long long x0 = cellIndex(std::min(line[k].x, line[k + 1].x));
            const long long x1 = cellIndex(std::max(line[k].x, line[k + 1].x));
            const long long y0 = cellIndex(std::min(line[k].y, line[k + 1].y));
            const long long y1 = cellIndex(std::max(line[k].y, line[k + 1].y));
            if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMostCells) {
                if (street.wide.empty() || street.wide.back() != i)
                    street.wide.push_back(i);
                continue;
            }
            for (long long cx = x0; cx <= x1; ++cx)
                for (long long cy = y0; cy <= y1; ++cy) {
                    std::vector<std::size_t>& list = street.cells[cellOf(cx, cy)];
                    if (list.empty() || list.back() != i)
                        list.push_back(i);
                }
        }
    }
    std::vector<AddressSpot> spots(numbers.size());
    std::vector<std::size_t> near;
    for (std::size_t a = 0; a < numbers.size(); ++a) {
        const sheetgen::HouseNumber& address = numbers[a];
        const auto street = byName.find(address.street);
        if (street == byName.end())
            continue;
        // Distances on a plane whose east-west unit is shortened by the latitude.
        const double xScale = std::cos(address.at.y / 3600000.0 * M_PI / 180.0);
        // The pieces through the cells within reach, in the order of the pieces; near the poles,
        // where a reach spans too many cells, all pieces of the name.
        const std::vector<std::size_t>* candidates = &street->second.pieces;
        if (xScale > 0.01) {
            near = street->second.wide;
            const double reachX = reach / xScale;
            for (long long cx = cellIndex(address.at.x - reachX); cx <= cellIndex(address.at.x + reachX); ++cx)
                for (long long cy = cellIndex(address.at.y - reach); cy <= cellIndex(address.at.y + reach); ++cy)
                    if (const auto cell = street->second.cells.find(cellOf(cx, cy)); cell != street->second.cells.end())
                        near.insert(near.end(), cell->second.begin(), cell->second.end());
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            candidates = &near;
        }
        double best = reach * reach;
        AddressSpot& at = spots[a];
        for (const std::size_t piece : *candidates) {
            const std::span<const TmPoint<int>> line = roads[piece].shape();
            double along = 0;
            for (std::size_t k = 0; k + 1 < line.size(); ++k) {
                const double ax = line[k].x * xScale, ay = line[k].y;
                const double dx = line[k + 1].x * xScale - ax, dy = line[k + 1].y - ay;
                const double px = address.at.x * xScale - ax, py = address.at.y - ay;
                const double length2 = dx * dx + dy * dy;
                const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                const double distance2 = ex * ex + ey * ey;
                if (distance2 < best) {
                    best = distance2;
                    at.piece = piece;
                    at.along = along + t * std::sqrt(length2);
                    // Left of the way when the address turns anticlockwise from its direction.
                    at.side = dx * py - dy * px > 0 ? 1 : 0;
                }
                along += std::sqrt(length2);
            }
        }
    }
    return spots;
}

std::map<std::size_t, std::array<std::wstring, 4>> houseNumbersAlong(const std::vector<sheetgen::Feature>& roads,
                                                                     const std::vector<sheetgen::HouseNumber>& numbers,
                                                                     const std::vector<AddressSpot>& spots)
{
    // Per piece and side (0 right, 1 left) the addresses placed along it.
    std::map<std::size_t, std::array<std::vector<Placed>, 2>> placed;
    for (std::size_t a = 0; a < numbers.size() && a < spots.size(); ++a)
        if (spots[a].piece != AddressSpot::none)
            placed[spots[a].piece][static_cast<std::size_t>(spots[a].side)].push_back(
                {spots[a].along, &numbers[a].number});
    // The texts in the order the label layer reads them: start right, start left, end right,
    // end left. A side with one address gives it to the nearer end.
    std::map<std::size_t, std::array<std::wstring, 4>> texts;
    for (auto& [piece, sides] : placed) {
        const std::span<const TmPoint<int>> line = roads[piece].shape();
        const double xScale = std::cos(line.front().y / 3600000.0 * M_PI / 180.0);
        double length = 0;
        for (std::size_t k = 0; k + 1 < line.size(); ++k)
            length += std::hypot((line[k + 1].x - line[k].x) * xScale, double(line[k + 1].y - line[k].y));
        std::array<std::wstring, 4>& out = texts[piece];
        for (std::size_t side = 0; side < 2; ++side) {
            std::vector<Placed>& list = sides[side];
            if (list.empty())
                continue;
            std::sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) { return a.along < b.along; });
            if (list.size() == 1 && list.front().along > length / 2) {
                out[2 + side] = *list.front().number;
                continue;
            }
            out[side] = *list.front().number;
            if (list.size() > 1)
                out[2 + side] = *list.back().number;
        }
    }
    return texts;
}

void writeHouseNumbers(const fs::path& folder,
                       const std::vector<std::pair<std::pair<int, int>, std::array<std::wstring, 4>>>& entries)
{
    namespace tt = orbisk::test::tie;
    std::vector<std::wstring> corpus;
    for (const auto& [entity, texts] : entries)
        for (const std::wstring& text : texts)
            if (!text.empty())
                corpus.push_back(text);
    if (corpus.empty())
        corpus.push_back(L"1");
    const tt::CodeBook book = tt::codeBookFor(corpus, 16, 16);
    writeFile(folder / "house_number.tcb", tt::codeBookBytes(book));

    constexpr std::uint8_t kU16 = 4;
    tt::TthLayout layout;
    layout.keys = {{kU16, "plot"}, {kU16, "index"}};
    layout.data = {{10, "house_number"}};
    layout.len = 4;
    layout.payloadSize = 4;
    std::uint32_t longest = 0;
    for (const auto& [entity, texts] : entries)
        for (const std::wstring& text : texts) {
            tt::TthEntry entry{{static_cast<std::uint32_t>(entity.first), static_cast<std::uint32_t>(entity.second)},
                               tt::encodedTexts(book, {text})};
            longest = std::max(longest, static_cast<std::uint32_t>(entry.payload.size()));
            layout.entries.push_back(std::move(entry));
        }
    layout.lenHuge = static_cast<std::uint16_t>(std::max<std::uint32_t>(8, longest));
    layout.hugePayloadSize = layout.lenHuge;
    layout.slotCount = static_cast<std::uint32_t>(std::max<std::size_t>(7, entries.size() | 1));
    layout.checkModulus = 13;
    writeFile(folder / "tie_3_m2h.tth", tt::tthFileBytes(layout));
}

} // namespace atlasgen::build
