#pragma once

// Position marks: named map views, each the centre, zoom and rotation of a map window with the
// map sheets that were open when it was made. The list keeps the order of creation; names are
// compared exactly, and every operation by name acts on the first mark of that name.
//
// In the settings document each mark is one "/APP/position_mark" element with the children
// "name", "map_id" (the sheets joined by ","), "latitude", "longitude", "zoom" and "rotation",
// the numbers in decimal.

#include <string>
#include <vector>

namespace beacon {
class Doc;
}

namespace tavila {

struct PositionMark {
    std::wstring name;
    std::string sheets;
    int latitude = 0;
    int longitude = 0;
    int zoom = 0;
    int rotation = 0;
};

class PositionMarks : public std::vector<PositionMark> {
public:
    // False for an index past the end; otherwise fills the outputs that are given.
    bool get(std::size_t index, std::wstring* name = nullptr, std::string* sheets = nullptr, int* latitude = nullptr,
             int* longitude = nullptr, int* zoom = nullptr, int* rotation = nullptr) const;
    // The position of the first mark of that name, or -1.
    int indexOf(const std::wstring& name) const;
    bool find(const std::wstring& name, std::string* sheets = nullptr, int* latitude = nullptr,
              int* longitude = nullptr, int* zoom = nullptr, int* rotation = nullptr) const;
    // Replaces the first mark of that name, or appends a new one.
    void set(const std::wstring& name, const std::string& sheets, int latitude, int longitude, int zoom, int rotation);
    void erase(const std::wstring& name);

    // Replaces the list by the document's marks. A mark that lacks one of its values, or holds an
    // empty one, is left out with a warning in the log: one damaged entry must not stop every
    // later start.
    void load(beacon::Doc* settings);
    // Replaces the document's marks by the list.
    void save(beacon::Doc* settings) const;
};

} // namespace tavila
