/*
 * Builds street scenes for label placement, from an OpenStreetMap extract or from plain
 * arithmetic. The collector gathers named points and roads in degrees while the extract is read;
 * loadStreetScene then fits a window around them, projects everything to pixels, groups the lines
 * by street name and joins those that meet. The synthetic scene fills the same structure without
 * any input, and gives the same result for the same size.
 */
#include "tests/label_layout/street_scene.h"

#include "common/unicode.h"

#include <osmium/handler.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace label_test {

namespace {

struct lonLat {
    double lon;
    double lat;
};

class collector : public osmium::handler::Handler {
public:
    void node(const osmium::Node& n)
    {
        if (!n.location().valid())
            return;
        nodes[n.id()] = {n.location().lon(), n.location().lat()};
        const char* name = n.tags()["name"];
        if (name && *name)
            places.push_back({name, {n.location().lon(), n.location().lat()}});
    }
    // Takes the coordinates from the nodes seen so far, so the extract must list its nodes before
    // its ways. A node that is not in the extract is skipped, and its neighbours are then linked
    // directly.
    void way(const osmium::Way& w)
    {
        const char* highway = w.tags()["highway"];
        const char* name = w.tags()["name"];
        if (!highway || !name || !*name)
            return;
        std::vector<lonLat> line;
        for (const osmium::NodeRef& r : w.nodes()) {
            const auto it = nodes.find(r.ref());
            if (it != nodes.end())
                line.push_back(it->second);
        }
        if (line.size() >= 2)
            ways.push_back({name, std::move(line)});
    }

    std::unordered_map<osmium::object_id_type, lonLat> nodes;
    std::vector<std::pair<std::string, lonLat>> places;
    std::vector<std::pair<std::string, std::vector<lonLat>>> ways;
};

// The ways of one street meet at shared nodes: joined there into longer lines, as the map view
// unites a street's pieces before labelling it.
void joinAtSharedEnds(std::vector<std::vector<TmPoint<int>>>& lines)
{
    // Each join removes one line, so the loop ends. The search starts over after a join because
    // the longer line has a new end that may meet a line already passed. Every line needs at least
    // one point.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t a = 0; a < lines.size() && !joined; ++a)
            for (std::size_t b = a + 1; b < lines.size() && !joined; ++b) {
                auto& first = lines[a];
                auto& second = lines[b];
                // Turns or swaps the pair until the end of first meets the start of second. For
                // example P-Q and R-Q share their ends, so the second becomes Q-R and the result
                // is P-Q-R.
                if (first.back() == second.back())
                    std::reverse(second.begin(), second.end());
                else if (first.front() == second.front())
                    std::reverse(first.begin(), first.end());
                else if (first.front() == second.back())
                    std::swap(first, second);
                if (first.back() != second.front())
                    continue;
                // Leaves out the first point of second, which first already ends with.
                first.insert(first.end(), second.begin() + 1, second.end());
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b));
                joined = true;
            }
    }
}

} // namespace

std::optional<streetScene> loadStreetScene(const std::filesystem::path& pbf, int width, int height,
                                           std::optional<lonLatBox> box)
{
    collector c;
    try {
        osmium::io::Reader reader(pbf.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        osmium::apply(reader, c);
        // Closed inside the try block, since closing can still report a read error that the
        // destructor would swallow.
        reader.close();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Without a named road there are no points to take the bounds from, even if places were found.
    if (c.ways.empty())
        return std::nullopt;
    double lon0 = 1e9, lon1 = -1e9, lat0 = 1e9, lat1 = -1e9;
    for (const auto& [name, line] : c.ways)
        for (const lonLat& p : line) {
            lon0 = std::min(lon0, p.lon);
            lon1 = std::max(lon1, p.lon);
            lat0 = std::min(lat0, p.lat);
            lat1 = std::max(lat1, p.lat);
        }
    if (box) {
        lon0 = box->west;
        lat0 = box->south;
        lon1 = box->east;
        lat1 = box->north;
    }
    // A degree of longitude shrinks with the cosine of the latitude, to half at 60 degrees. The
    // smaller scale wins so that both directions fit: 0.2 by 0.1 degrees there on 1000 by 800
    // pixels allows 10000 across and 8000 down, so 8000 pixels per degree of latitude is used.
    const double shrinkX = std::cos((lat0 + lat1) / 2 * M_PI / 180);
    const double scale = std::min(width / ((lon1 - lon0) * shrinkX), height / (lat1 - lat0));
    const auto project = [&](const lonLat& p) {
        // Screen y grows downwards, so the northern edge lat1 becomes 0.
        return TmPoint<int>(static_cast<int>(std::lround((p.lon - lon0) * shrinkX * scale)),
                            static_cast<int>(std::lround((lat1 - p.lat) * scale)));
    };
    streetScene scene;
    scene.screen = TmRect<int>(0, 0, width - 1, height - 1);
    std::map<std::string, std::size_t> byName;
    for (const auto& [name, line] : c.ways) {
        const auto [it, added] = byName.emplace(name, scene.streets.size());
        if (added)
            scene.streets.push_back({velm::unicode::fromUtf8(name), {}});
        std::vector<TmPoint<int>> points;
        for (const lonLat& p : line) {
            const TmPoint<int> q = project(p);
            // Neighbouring points that round to the same pixel become one; a way that shrinks to a
            // single point adds no line, though its street stays listed.
            if (points.empty() || points.back() != q)
                points.push_back(q);
        }
        if (points.size() >= 2)
            scene.streets[it->second].lines.push_back(std::move(points));
    }
    // Runs on pixels, so ends that merely round to the same pixel are joined as well.
    for (auto& street : scene.streets)
        joinAtSharedEnds(street.lines);
    for (const auto& [name, at] : c.places) {
        const TmPoint<int> q = project(at);
        if (q.x >= 0 && q.y >= 0 && q.x < width && q.y < height)
            scene.places.push_back({velm::unicode::fromUtf8(name), q});
    }
    return scene;
}

streetScene syntheticStreetScene(int width, int height)
{
    streetScene scene;
    scene.screen = TmRect<int>(0, 0, width - 1, height - 1);
    // Runs on through both street loops, so no number repeats: at height 100 the avenues lie at
    // 20, 57 and 94 and take 0 to 2, and the first Rue gets 3.
    int n = 0;
    for (int y = 20; y < height; y += 37, ++n)
        scene.streets.push_back({L"Avenue " + std::to_wstring(n), {{{0, y}, {width / 3, y + 9}, {width - 1, y}}}});
    for (int x = 25; x < width; x += 53, ++n)
        scene.streets.push_back({L"Rue Nord-Sud " + std::to_wstring(n), {{{x, 0}, {x + 15, height - 1}}}});
    for (int i = 0; i < 400; ++i)
        scene.places.push_back({L"Place " + std::to_wstring(i), {(i * 97) % width, (i * 61) % height}});
    return scene;
}

} // namespace label_test
