/*
 * Keeps a list of named map positions and moves it between memory and the settings document. The
 * class is itself a vector of marks, and finding, changing or erasing by name goes through
 * indexOf, so the first mark of a name is the one affected. load replaces the list with the marks
 * stored under /APP, and save replaces the stored ones with the list; changes made in between stay
 * in memory until save is called.
 */
#include "main/position_marks.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "main/settings_nodes.h"

#include <algorithm>
#include <array>

namespace tavila {

namespace {

// load depends on this order: texts[0] is the name it logs and texts[1] the sheets it converts.
const wchar_t* const kFields[] = {L"name", L"map_id", L"latitude", L"longitude", L"zoom", L"rotation"};

// A null pointer means the caller does not want that value, as when find passes null for the name
// it already has.
template <typename T> void fill(T* out, const T& value)
{
    if (out)
        *out = value;
}

} // namespace

bool PositionMarks::get(std::size_t index, std::wstring* name, std::string* sheets, int* latitude, int* longitude,
                        int* zoom, int* rotation) const
{
    if (index >= size())
        return false;
    const PositionMark& mark = at(index);
    fill(name, mark.name);
    fill(sheets, mark.sheets);
    fill(latitude, mark.latitude);
    fill(longitude, mark.longitude);
    fill(zoom, mark.zoom);
    fill(rotation, mark.rotation);
    return true;
}

int PositionMarks::indexOf(const std::wstring& name) const
{
    const auto it = std::find_if(begin(), end(), [&](const PositionMark& mark) { return mark.name == name; });
    return it == end() ? -1 : static_cast<int>(it - begin());
}

bool PositionMarks::find(const std::wstring& name, std::string* sheets, int* latitude, int* longitude, int* zoom,
                         int* rotation) const
{
    const int index = indexOf(name);
    return index >= 0 && get(static_cast<std::size_t>(index), nullptr, sheets, latitude, longitude, zoom, rotation);
}

// A known name keeps its place in the list and only its values change; a new name goes to the end.
void PositionMarks::set(const std::wstring& name, const std::string& sheets, int latitude, int longitude, int zoom,
                        int rotation)
{
    const int index = indexOf(name);
    if (index < 0) {
        push_back({name, sheets, latitude, longitude, zoom, rotation});
        return;
    }
    PositionMark& mark = at(static_cast<std::size_t>(index));
    mark.sheets = sheets;
    mark.latitude = latitude;
    mark.longitude = longitude;
    mark.zoom = zoom;
    mark.rotation = rotation;
}

void PositionMarks::erase(const std::wstring& name)
{
    const int index = indexOf(name);
    // The base's erase is named in full because the one declared here hides it. An unknown name
    // changes nothing.
    if (index >= 0)
        std::vector<PositionMark>::erase(begin() + index);
}

void PositionMarks::load(beacon::Doc* settings)
{
    clear();
    beacon::ROperator element;
    for (element.init(settings, L"/APP/position_mark"); element.isValid(); element.next()) {
        std::array<std::wstring, std::size(kFields)> texts;
        bool complete = true;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = element.read(kFields[i], std::nothrow);
            // An empty text counts as missing, while "0" passes, so a latitude of zero is kept.
            // The numeric reads below fall back to 0, which could not be told from a real zero
            // without this check.
            complete = complete && !texts[i].empty();
        }
        if (!complete) {
            g_log.warning(false, L"a position mark without all of name, map_id, latitude, longitude, zoom and "
                                 L"rotation is left out (name '%ls')",
                          texts[0].c_str());
            continue;
        }
        push_back({texts[0], velm::Transcoder::codepage(texts[1]), element.read(L"latitude", 0, std::nothrow),
                   element.read(L"longitude", 0, std::nothrow), element.read(L"zoom", 0, std::nothrow),
                   element.read(L"rotation", 0, std::nothrow)});
    }
}

void PositionMarks::save(beacon::Doc* settings) const
{
    beacon::RWBOperator root(settings, nullptr);
    // Without this removal the list would be added beside the marks already stored, and erased
    // ones would return at the next load.
    root.removeNode(L"/APP/position_mark");
    root.createNode(L"/APP");
    const beacon::RWBOperator app(settings, L"/APP");
    for (const PositionMark& mark : *this) {
        beacon::RWBOperator element(app);
        element.createNode(L".", L"position_mark");
        appendChild(element, L"name", QString::fromStdWString(mark.name));
        appendChild(element, L"map_id", QString::fromStdWString(velm::Transcoder::unicode(mark.sheets)));
        appendChild(element, L"latitude", QString::number(mark.latitude));
        appendChild(element, L"longitude", QString::number(mark.longitude));
        appendChild(element, L"zoom", QString::number(mark.zoom));
        appendChild(element, L"rotation", QString::number(mark.rotation));
    }
}

} // namespace tavila
