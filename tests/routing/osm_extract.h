#pragma once

// Small OpenStreetMap extracts written by the tests: nodes placed in steps of 0.001 degree around
// 7.42 E, 43.73 N (about 80 m east and 111 m north per step), and ways over them.

#include "common/tm_point.h"

#include <initializer_list>
#include <sstream>
#include <string>

namespace routing_test {

class Extract {
public:
    Extract() { m_xml.precision(10); }
    Extract& node(int id, double lonStep, double latStep = 0, const std::string& tags = "")
    {
        m_xml << "  <node id=\"" << id << "\" version=\"1\" lat=\"" << 43.73 + latStep * 0.001 << "\" lon=\""
              << 7.42 + lonStep * 0.001 << "\">" << tags << "</node>\n";
        return *this;
    }
    Extract& way(int id, std::initializer_list<int> nodes, const std::string& tags)
    {
        m_xml << "  <way id=\"" << id << "\" version=\"1\">";
        for (const int n : nodes)
            m_xml << "<nd ref=\"" << n << "\"/>";
        m_xml << tags << "</way>\n";
        return *this;
    }
    // A relation of ways, each with the role "outer".
    Extract& relation(int id, std::initializer_list<int> ways, const std::string& tags)
    {
        m_xml << "  <relation id=\"" << id << "\" version=\"1\">";
        for (const int w : ways)
            m_xml << "<member type=\"way\" ref=\"" << w << "\" role=\"outer\"/>";
        m_xml << tags << "</relation>\n";
        return *this;
    }
    std::string xml() const { return "<?xml version=\"1.0\"?>\n<osm version=\"0.6\">\n" + m_xml.str() + "</osm>\n"; }

private:
    std::ostringstream m_xml;
};

inline std::string tag(const std::string& key, const std::string& value)
{
    return "<tag k=\"" + key + "\" v=\"" + value + "\"/>";
}

// The map coordinates (1/3,600,000 degree) of a place given in the extract's steps.
inline int stepX(double lonStep)
{
    return static_cast<int>((7.42 + lonStep * 0.001) * 3600000.0 + 0.5);
}
inline int stepY(double latStep)
{
    return static_cast<int>((43.73 + latStep * 0.001) * 3600000.0 + 0.5);
}

// The map coordinates of a place given in steps.
inline TmPoint<int> at(double lonStep, double latStep)
{
    return TmPoint<int>(stepX(lonStep), stepY(latStep));
}

// A grid of two-way streets, 4 x 4 steps, with a dead end east of its north-east corner.
inline Extract grid()
{
    Extract x;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            x.node(10 * i + j + 1, 2 * j, 2 * i);
    const std::string street = tag("highway", "residential");
    x.way(1, {1, 2, 3}, street).way(2, {11, 12, 13}, street).way(3, {21, 22, 23}, street);
    x.way(4, {1, 11, 21}, street).way(5, {2, 12, 22}, street).way(6, {3, 13, 23}, street);
    x.node(40, 6, 4);
    x.way(7, {23, 40}, street);
    return x;
}

} // namespace routing_test
