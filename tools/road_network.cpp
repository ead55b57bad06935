/*
 * Finds where roads are cut into pieces and stores the resulting pieces in a small binary file.
 * Junctions first gathers node uses through addRun and addCut; seal, or the first question, then
 * settles them into a lookup table, after which adding throws. isJunction reads that table and the
 * surviving cuts, and cut asks it node by node to split a run. writeRoadPieces and readRoadPieces
 * share one byte layout through put and take, so a change to one side needs the same change on the
 * other.
 */
#include "tools/road_network.h"

#include <osmium/osm/tag.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

namespace roadnet {

namespace {

// A null value matches nothing, so a missing tag can be passed straight in.
bool is(const char* value, std::initializer_list<const char*> texts)
{
    if (!value)
        return false;
    for (const char* text : texts)
        if (std::strcmp(value, text) == 0)
            return true;
    return false;
}

// Where a barrier's own access tags say nothing, these let motor vehicles through; every other
// barrier on a road stops them (bollards, blocks, chains, stiles, cycle barriers...).
constexpr const char* kOpenBarriers[] = {"gate",           "lift_gate",         "swing_gate", "toll_booth",
                                         "border_control", "cattle_grid",       "entrance",   "no",
                                         "sally_port",     "height_restrictor", "arch"};

constexpr std::uint32_t kMagic = 0x314E524F; // "ORN1"

// Writes the lowest byte first whatever the machine's byte order; a negative id goes through its
// unsigned 64-bit form and comes back unchanged from take.
template <typename T> void put(std::string& out, T value)
{
    for (std::size_t k = 0; k < sizeof(T); ++k)
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * k)) & 0xFF));
}

template <typename T> T take(const std::string& in, std::size_t& at)
{
    // The subtraction cannot wrap, because the position moves on only after this check and so
    // never passes the end.
    if (in.size() - at < sizeof(T))
        throw std::runtime_error("the road pieces end early");
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < sizeof(T); ++k)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + k])) << (8 * k);
    at += sizeof(T);
    return static_cast<T>(value);
}

} // namespace

// With barrier=bollard, motor_vehicle=yes and access=no the answer is false, because the first key
// with a listed value decides. A value in neither list, like a missing tag, leaves the question to
// the next key. For barrier=gate, access=private gives true although the kind is an open one.
bool stopsMotorVehicles(const osmium::TagList& tags)
{
    const char* barrier = tags["barrier"];
    if (!barrier)
        return false;
    // The most particular access tag that motor vehicles read decides, then the barrier's kind.
    for (const char* key : {"motor_vehicle", "vehicle", "access"}) {
        const char* access = tags[key];
        if (is(access, {"no", "private", "agricultural", "forestry", "emergency", "psv", "bus"}))
            return true;
        if (is(access, {"yes", "permissive", "designated", "destination", "customers", "delivery"}))
            return false;
    }
    for (const char* open : kOpenBarriers)
        if (std::strcmp(barrier, open) == 0)
            return false;
    return true;
}

Junctions::Junctions() = default;

void Junctions::addRun(std::span<const std::int64_t> nodes)
{
    if (nodes.empty())
        return;
    if (m_settled)
        throw std::logic_error("a road run added after the junctions were found");
    for (const std::int64_t node : nodes)
        m_uses.add(node);
    // With these extra uses an end counts at least three times, so it passes the threshold of two
    // in settle even when no other road touches it.
    for (const std::int64_t end : {nodes.front(), nodes.front(), nodes.back(), nodes.back()})
        m_uses.add(end);
}

namespace {

// The free places of the junctions' table: no node has that id.
constexpr std::int64_t kFree = std::numeric_limits<std::int64_t>::min();

// The first place to look for a node in a table of mask + 1 places (a power of two), from the
// high bits of its id times the golden ratio.
std::uint64_t placeOf(std::int64_t node, std::uint64_t mask)
{
    // The bit width of the mask is the number of index bits: for 16 places the mask is 15, its
    // width 4, and the shift by 60 leaves a value from 0 to 15. The mask must not be 0, as that
    // would shift by 64.
    return static_cast<std::uint64_t>(node) * 0x9E3779B97F4A7C15ull >> (64 - std::bit_width(mask));
}

} // namespace

// It is const because isJunction may trigger it, hence the mutable fields. Later calls return at
// once, so questions after the first only read.
void Junctions::settle() const
{
    if (m_settled)
        return;
    m_settled = true;
    std::sort(m_cutsAsked.begin(), m_cutsAsked.end());
    m_cutsAsked.erase(std::unique(m_cutsAsked.begin(), m_cutsAsked.end()), m_cutsAsked.end());
    // The uses come in order: a node's uses one after another, the cuts asked for met on the way.
    std::vector<std::int64_t> junctions;
    auto cut = m_cutsAsked.begin();
    std::int64_t last = 0;
    std::size_t uses = 0;
    // Ends the group of equal ids just counted. Both sequences ascend, so the cut iterator only
    // moves forward: with uses 5, 5, 7, 9 and cuts 6, 7, node 5 becomes a junction, 6 is passed
    // over, 7 is kept as a cut and 9 is neither.
    const auto close = [&] {
        if (uses == 0)
            return;
        if (uses >= 2)
            junctions.push_back(last);
        while (cut != m_cutsAsked.end() && *cut < last)
            ++cut;
        if (cut != m_cutsAsked.end() && *cut == last)
            m_cuts.insert(last);
    };
    m_uses.forEach([&](const std::int64_t node) {
        if (uses > 0 && node == last) {
            ++uses;
            return;
        }
        close();
        last = node;
        uses = 1;
    });
    // The last group has no following node to end it; without runs, the zero count makes this do
    // nothing.
    close();
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    std::vector<std::int64_t>().swap(m_cutsAsked);
    // At most half full: the run of places a question reads stays short.
    std::size_t size = 16;
    // For 20 junctions the size goes 16, 32, 64. The free places that always remain are also what
    // ends the probing loops here and in isJunction.
    while (size < 2 * junctions.size())
        size *= 2;
    m_junctions.assign(size, kFree);
    m_mask = size - 1;
    m_freeIsJunction = false;
    for (const std::int64_t node : junctions) {
        if (node == kFree) {
            m_freeIsJunction = true;
            continue;
        }
        // On a collision the next place is tried, wrapping round to 0 through the mask.
        std::uint64_t at = placeOf(node, m_mask);
        while (m_junctions[at] != kFree)
            at = (at + 1) & m_mask;
        m_junctions[at] = node;
    }
}

void Junctions::addCut(std::int64_t node)
{
    if (m_settled)
        throw std::logic_error("a cut added after the junctions were found");
    m_cutsAsked.push_back(node);
}

void Junctions::seal()
{
    settle();
}

bool Junctions::isJunction(std::int64_t node) const
{
    settle();
    // The table's mark for a free place would look like a match, so this id is answered apart.
    if (node == kFree)
        return m_freeIsJunction || m_cuts.count(node);
    if (!m_junctions.empty())
        for (std::uint64_t at = placeOf(node, m_mask); m_junctions[at] != kFree; at = (at + 1) & m_mask)
            if (m_junctions[at] == node)
                return true;
    return !m_cuts.empty() && m_cuts.count(node);
}

// Neighbouring pieces share their cut node: a run of five nodes with junctions at indexes 0, 2 and
// 4 gives (0, 2) and (2, 4). The first node starts a piece without being asked about, and nodes
// after the last junction belong to no piece. Fewer than two nodes give no pieces.
std::vector<std::pair<std::size_t, std::size_t>> Junctions::cut(std::span<const std::int64_t> run) const
{
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::size_t start = 0;
    for (std::size_t k = 1; k < run.size(); ++k) {
        if (!isJunction(run[k]))
            continue;
        pieces.emplace_back(start, k);
        start = k;
    }
    return pieces;
}

void writeRoadPieces(const std::filesystem::path& file, const std::vector<RoadPiece>& pieces)
{
    // The views point into the caller's vector, which outlives the call, so no nodes are copied.
    writeRoadPieces(file, pieces.size(), [&pieces](std::size_t k) {
        return RoadPieceView{pieces[k].plot, pieces[k].entity, pieces[k].way, pieces[k].nodes};
    });
}

void writeRoadPieces(const std::filesystem::path& file, std::size_t count,
                     const std::function<RoadPieceView(std::size_t)>& piece)
{
    // Written a stretch at a time: the list of a large sheet need not be held.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    std::string out;
    const auto flush = [&stream, &out] {
        stream.write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    };
    put<std::uint32_t>(out, kMagic);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        // The view is used up before the next call of piece, so the callback may reuse one node
        // buffer for all its pieces.
        const RoadPieceView view = piece(k);
        put<std::uint16_t>(out, view.plot);
        put<std::uint16_t>(out, view.entity);
        put<std::int64_t>(out, view.way);
        put<std::uint32_t>(out, static_cast<std::uint32_t>(view.nodes.size()));
        for (const std::int64_t node : view.nodes)
            put<std::int64_t>(out, node);
        // The check comes after a whole piece, so the buffer can exceed 64 KiB by the length of
        // one piece.
        if (out.size() >= (std::size_t(1) << 16))
            flush();
    }
    flush();
    // A failed open or an earlier failed write leaves the stream in its failed state, so this one
    // test covers them all.
    if (!stream.flush())
        throw std::runtime_error("can't write " + file.string());
}

std::vector<RoadPiece> readRoadPieces(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error("can't read " + file.string());
    const std::string in((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<RoadPiece> pieces;
    // Everything thrown while parsing, also by take, is caught below and rethrown with the file's
    // name.
    try {
        std::size_t at = 0;
        if (take<std::uint32_t>(in, at) != kMagic)
            throw std::runtime_error("it holds no road pieces");
        const std::uint32_t count = take<std::uint32_t>(in, at);
        // Each piece takes at least 16 bytes: a count beyond the file is damage, not a size to reserve.
        if (count > (in.size() - at) / 16)
            throw std::runtime_error("it names more pieces than it holds");
        pieces.reserve(count);
        // Plot and entity 0/0, 0/1, 2/0 are accepted, since a plot may be absent; 0/0, 0/2 is
        // refused. The next entity is computed as an int, so 65535 has no successor rather than
        // wrapping to 0.
        for (std::uint32_t i = 0; i < count; ++i) {
            RoadPiece piece;
            piece.plot = take<std::uint16_t>(in, at);
            piece.entity = take<std::uint16_t>(in, at);
            piece.way = take<std::int64_t>(in, at);
            const std::uint32_t nodes = take<std::uint32_t>(in, at);
            // Checked against the bytes left, at 8 per node, before the resize, so a damaged count
            // cannot demand a huge allocation. A piece needs two nodes, its first and its last.
            if (nodes < 2 || nodes > (in.size() - at) / 8)
                throw std::runtime_error("a piece has a wrong number of nodes");
            piece.nodes.resize(nodes);
            for (std::int64_t& node : piece.nodes)
                node = take<std::int64_t>(in, at);
            // Entities are numbered from 0 in each plot, plot after plot.
            const bool next = pieces.empty()                     ? piece.entity == 0
                              : piece.plot == pieces.back().plot ? piece.entity == pieces.back().entity + 1
                                                                 : piece.plot > pieces.back().plot && piece.entity == 0;
            if (!next)
                throw std::runtime_error("its pieces are out of order");
            pieces.push_back(std::move(piece));
        }
        if (at != in.size())
            throw std::runtime_error("it goes on after its last piece");
    } catch (const std::runtime_error& ex) {
        throw std::runtime_error("the road pieces " + file.string() + " are damaged: " + ex.what());
    }
    return pieces;
}

} // namespace roadnet
