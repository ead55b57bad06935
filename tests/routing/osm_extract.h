#pragma once

// Small OpenStreetMap extracts written by the tests: nodes placed in steps of 0.001 degree around
// 7.42 E, 43.73 N (about 80 m east and 111 m north per step), and ways over them.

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

} // namespace routing_test
