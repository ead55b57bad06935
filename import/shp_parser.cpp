/*
 * Reads shapefile geometry one record at a time and converts its vertices to integer map points.
 * open lets shapelib open the set, then checks the headers, the index size and the shape type
 * itself before it accepts the file. Each next fills m_parts with one shape, split where its parts
 * begin, using convert for the vertices. close also puts the coordinate system back to decimal
 * degrees, and open calls close, so another recipe has to be set after open. Failures leave their
 * text in m_error.
 */
#include "import/shp_parser.h"

#include "common/log_file.h"
#include "common/platform/wformat.h"
#include "common/transcoder.h"
#include "import/shapelib_hooks.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <cstdlib>
#include <cwchar>
#include <memory>

namespace meatparser_private {

namespace {

// The default recipe. setProperty compares against it to choose between the direct arithmetic and
// the coordinator in convert.
constexpr const char* kDegrees = "[Format(3)]";

struct ShapeDeleter {
    void operator()(SHPObject* shape) const { SHPDestroyObject(shape); }
};

// The data meaning of a shape type: 2 icon, 3 line, 4 area; 0 for types that are not imported.
int meaningOf(int shapeType)
{
    switch (shapeType) {
    case SHPT_POINT: case SHPT_MULTIPOINT: case SHPT_POINTZ: case SHPT_MULTIPOINTZ:
    case SHPT_POINTM: case SHPT_MULTIPOINTM:
        return 2;
    case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM:
        return 3;
    case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM:
        return 4;
    default:
        return 0;
    }
}

// Takes a whole decimal number: an empty text or one with anything after the digits, such as
// "12a", is refused.
bool readInt(const std::wstring& text, int& value)
{
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    const long number = std::wcstol(text.c_str(), &end, 10);
    if (*end != L'\0')
        return false;
    value = static_cast<int>(number);
    return true;
}

// The file code and the shape type of a main file or index header; false when the file is not
// one of a shapefile set.
bool readHeader(const std::string& path, int& shapeType)
{
    unsigned char header[36] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // A file shorter than the 36 bytes read here is refused together with one whose first four
    // bytes are not the file code.
    if (got != sizeof header || header[0] != 0 || header[1] != 0 || header[2] != 0x27 || header[3] != 0x0A)
        return false;
    // The type is stored low byte first, unlike the file code: bytes 5, 0, 0, 0 give 5, a polygon.
    shapeType = header[32] | header[33] << 8 | header[34] << 16 | header[35] << 24;
    return true;
}

} // namespace

ShpParser::ShpParser()
{
    // close doubles as the set-up of the coordinator. It is named with its class because a
    // constructor or destructor does not dispatch to overrides in derived classes.
    ShpParser::close();
}

ShpParser::~ShpParser()
{
    ShpParser::close();
}

void ShpParser::close()
{
    MeatParser::close();
    if (m_handle)
        SHPClose(m_handle);
    m_handle = nullptr;
    m_recordIndex = 0;
    m_coordinator.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNumbers);
    m_coordinator.setCalculateRecipe(kDegrees);
    m_degrees = true;
}

bool ShpParser::open(const std::wstring& path)
{
    // The path is kept before closing and survives close, so the messages below can still name the
    // file.
    m_path = velm::Transcoder::codepage(path);
    close();
    // Drops a report left by an earlier call, so that the reason read after a failure belongs to
    // this open.
    takeShapelibError();
    m_handle = SHPOpenLL(m_path.c_str(), "rb", shapelibHooks());
    if (!m_handle) {
        const std::string reason = takeShapelibError();
        if (!reason.empty())
            g_log.error(false, L"%hs: %hs", m_path.c_str(), reason.c_str());
        close();
        std::error_code error;
        const std::string index = setMember(m_path, ".shx");
        if (!std::filesystem::exists(setMember(m_path, ".shp"), error))
            m_error = "Can't open file '" + m_path + "'.";
        else if (!std::filesystem::exists(index, error))
            m_error = "Can't open file '" + m_path + "': its index '" + index + "' is missing.";
        else
            m_error = "Can't open file '" + m_path + "': it or its index '" + index + "' is not a shapefile's.";
        return false;
    }
    int records = 0, shapeType = 0;
    SHPGetInfo(m_handle, &records, &shapeType, nullptr, nullptr);
    // shapelib takes the header of the index on trust; both must be a shapefile's and agree.
    int mainType = -1, indexType = -2;
    if (!readHeader(setMember(m_path, ".shp"), mainType) || !readHeader(setMember(m_path, ".shx"), indexType) ||
        mainType != indexType) {
        close();
        m_error = "Can't read file '" + m_path + "': its header is not a shapefile's, or its index is not its own.";
        return false;
    }
    // An index whose header lists fewer records than it holds would cut the file short.
    std::error_code sizeError;
    const auto indexSize = static_cast<long long>(std::filesystem::file_size(setMember(m_path, ".shx"), sizeError));
    // The index is a header of 100 bytes and 8 bytes for each record. A size of 124 means 3
    // records, so a header that lists 2 expects 116 and the file is refused. If the size cannot be
    // read, this check is skipped.
    if (!sizeError && indexSize != 100 + 8LL * records) {
        close();
        m_error = "Can't read file '" + m_path + "': its index lists " + std::to_string(records) +
                  " records but holds " + std::to_string((indexSize - 100) / 8) + ".";
        return false;
    }
    const int meaning = meaningOf(shapeType);
    if (meaning == 0) {
        close();
        m_error = "Can't read file '" + m_path + "': " +
                  (shapeType == SHPT_MULTIPATCH ? std::string("its shapes are multipatches (surfaces of 3-D objects)")
                                                : "its shape type " + std::to_string(shapeType) + " is not a known one") +
                  ", which the import does not take.";
        return false;
    }
    m_recordCount = records;
    m_recordIndex = 0;
    setDataMeaning(meaning);
    return true;
}

// On false the point may be partly written and must not be used.
bool ShpParser::convert(double x, double y, TmPoint<int>& point) const
{
    // A NaN would pass the range test below, since comparisons with it are false, and then reach
    // the cast to int.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    if (m_degrees) {
        // Degrees become thousandths of an arc second, rounded to the nearest: 12.5 gives
        // 45000000. The limits are 180 and 90 degrees in that unit; they fit an int, and are
        // tested before the casts because casting a double out of range is undefined.
        const double lon = std::floor(x * 3600000.0 + 0.5), lat = std::floor(y * 3600000.0 + 0.5);
        if (std::fabs(lon) > 648000000.0 || std::fabs(lat) > 324000000.0)
            return false;
        point.x = static_cast<int>(lon);
        point.y = static_cast<int>(lat);
        return true;
    }
    // Other coordinate systems go through the coordinator, which takes and gives texts.
    const std::wstring first = velm::platform::formatWide(L"%.12f", x);
    const std::wstring second = velm::platform::formatWide(L"%.12f", y);
    std::wstring longitude, latitude;
    if (!m_coordinator.recalculateB(first.c_str(), second.c_str(), longitude, latitude))
        return false;
    return readInt(longitude, point.x) && readInt(latitude, point.y);
}

// Answers whether another record follows, not whether this one was read. In a file of two records
// the first call gives true, the second gives false with its parts filled, and a third gives false
// with no parts. Callers look at m_error to tell a failure from the end.
bool ShpParser::next()
{
    m_parts.clear();
    if (!m_handle || m_recordIndex >= m_recordCount)
        return false;
    const int record = m_recordIndex++;
    takeShapelibError();
    std::unique_ptr<SHPObject, ShapeDeleter> shape(SHPReadObject(m_handle, record));
    if (!shape) {
        const std::string reason = takeShapelibError();
        m_error = "Can't read record " + std::to_string(record + 1) + " of file '" + m_path + "'" +
                  (reason.empty() ? std::string() : ": " + reason) + ".";
        // A record that cannot be read ends the file: later calls answer false until rewind.
        m_recordIndex = m_recordCount;
        return false;
    }
    // Part 0 starts at vertex 0, so the first boundary to look for is the start of part 1. With 7
    // vertices and starts 0 and 4, the part is closed after vertex 3 and again after vertex 6,
    // giving parts of 4 and 3 points. A shape that lists no parts becomes a single one.
    int nextPart = 1;
    std::vector<TmPoint<int>> part;
    bool converted = true;
    for (int v = 0; v < shape->nVertices && converted; ++v) {
        TmPoint<int> point;
        converted = convert(shape->padfX[v], shape->padfY[v], point);
        part.push_back(point);
        const bool partEnds = v + 1 == shape->nVertices ||
                              (nextPart < shape->nParts && shape->panPartStart[nextPart] == v + 1);
        if (partEnds) {
            m_parts.push_back(std::move(part));
            // A moved-from vector has no specified content, so it is cleared before the next part
            // is gathered.
            part.clear();
            if (v + 1 < shape->nVertices)
                ++nextPart;
        }
    }
    if (!converted) {
        // A shape that the coordinate system cannot place has no position at all rather than a
        // wrong one.
        g_log.warning(false, L"%hs: record %d has a point outside the coordinate system %hs", m_path.c_str(),
                      record + 1, m_coordinator.calculateRecipe().c_str());
        m_parts.clear();
    }
    return m_recordIndex < m_recordCount;
}

void ShpParser::rewind()
{
    m_recordIndex = 0;
}

std::string ShpParser::property(int kind)
{
    if (kind == meatparser::PropertyRecipe)
        return m_coordinator.calculateRecipe();
    return MeatParser::property(kind);
}

bool ShpParser::setProperty(int kind, const std::string& value)
{
    if (kind != meatparser::PropertyRecipe)
        return MeatParser::setProperty(kind, value);
    m_coordinator.setCalculateRecipe(value.c_str());
    // The recipe is read back from the coordinator, so the fast path follows what it holds and not
    // the text passed in.
    m_degrees = m_coordinator.calculateRecipe() == kDegrees;
    return true;
}

} // namespace meatparser_private
