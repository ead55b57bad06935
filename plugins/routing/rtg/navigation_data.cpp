/*
 * Answers questions about single edges from the guidance file of the edge's map. Each question
 * first goes through open(), which replaces the file, parcel table and traffic side when the map
 * changes. Messages and lane counts then unpack one value through value(), while the traffic side
 * comes from the header alone. Read errors thrown as velm::exception end as a missing value, and
 * the callers then use their defaults.
 */
#include "rtg/navigation_data.h"

#include "atlas/atlas_categoriser.h"
#include "atlas/atlas_composer.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/transcoder.h"

#include <cstring>

namespace rtg {

NavigationData::NavigationData(const AtlasComposer& atlas) : m_atlas(atlas) {}

NavigationData::~NavigationData() = default;

// Leaves m_currentMap and m_version alone: open() sets the map itself, and version() goes on
// reporting the last file read.
void NavigationData::close()
{
    m_file.reset();
    m_parcels.clear();
    m_parcelCount = 0;
    m_leftHandTraffic = -1;
}

bool NavigationData::open(std::uint16_t map)
{
    // True also for a map whose file failed earlier, so callers test m_file or m_leftHandTraffic
    // as well.
    if (map == m_currentMap)
        return true;
    close();
    m_currentMap = map;
    // A file that cannot be used leaves the map current with nothing read from it.
    if (readHeader(map))
        return true;
    // A read that broke off halfway may have left parcels in the table.
    close();
    return false;
}

bool NavigationData::readHeader(std::uint16_t map)
{
    try {
        const char* id = velm::atlasIndex2ID(map);
        if (!id)
            return false;
        const AtlasCategoriser* categoriser = AtlasCategoriser::cat(&m_atlas);
        if (!categoriser)
            return false;
        const std::vector<AtlasCategoriser::SheetCategory> files = categoriser->engineCategoryItems(
            AtlasCategoriser::FileNavigation, AtlasComposer::SheetAnyState, velm::Transcoder::unicode(id));
        if (files.empty())
            return false;
        const filedriver::FilePath& path = files.front().file;
        if (!filedriver::FileOp::isAccessAllowed(path, false))
            return false;
        auto file = std::make_unique<filedriver::FileDriver>(path, filedriver::fmReadBuffered);
        const int length = file->length();
        if (length < 11)
            return false;
        char magic[3] = {};
        if (file->read(magic, 3) != 3 || std::memcmp(magic, "NDF", 3) != 0)
            return false;
        const std::uint32_t version = file->readUint();
        if (version > 3) {
            // Logged once per map: an itinerary asks about every edge.
            if (m_loggedVersionMap != map)
                g_log.error(false, L"Attempt to read unsuported version of navigation data file.");
            m_loggedVersionMap = map;
            // Forgetting the map makes the next question about it read the header again.
            m_currentMap = 0xFFFF;
            return false;
        }
        m_version = version;
        std::int64_t header = 11;
        int leftHand = -1;
        if (version == 3) {
            leftHand = file->readUbyte() == 1 ? 1 : 0;
            header = 12;
        }
        const std::uint32_t count = file->readUint();
        // Checked before the loop, so a count larger than the file can hold is refused: two
        // parcels in version 3 need 12 + 16 = 28 bytes. The 64-bit product keeps a huge count from
        // overflowing.
        if (length < header + 8 * std::int64_t(count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t parcel = file->readUshort();
            Parcel entry;
            entry.edges = file->readUshort();
            entry.offset = file->readUint();
            m_parcels[parcel] = entry;
        }
        m_parcelCount = count;
        m_leftHandTraffic = leftHand;
        // Set last, so a file in m_file means the whole parcel table was read.
        m_file = std::move(file);
        return true;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return false;
}

std::uint32_t NavigationData::value(const RtgIdsEx& edge)
{
    try {
        if (!open(edge.m_sheet) || !m_file)
            return kNoValue;
        const auto found = m_parcels.find(edge.m_plot);
        if (found == m_parcels.end() || edge.m_entity >= found->second.edges)
            return kNoValue;
        // Edges per byte. Version 0 passes readHeader() but has no packing here, so it yields no
        // value.
        const unsigned perByte = m_version == 1 ? 2 : (m_version == 2 || m_version == 3) ? 4 : 0;
        if (perByte == 0)
            return kNoValue;
        const std::int64_t at = std::int64_t(found->second.offset) + edge.m_entity / perByte;
        // seek() is given an int, so larger offsets are refused before the cast.
        if (at > 0x7FFFFFFF || m_file->seek(static_cast<int>(at), filedriver::fsBegin) != at)
            return kNoValue;
        std::uint8_t byte = 0;
        if (m_file->read(&byte, 1) != 1)
            return kNoValue;
        const unsigned bits = 8 / perByte;
        // Edge 6 in version 2 lies in byte 6 / 4 = 1 of its parcel; the byte is shifted by 2 * 2 =
        // 4 bits and masked with 3.
        return (byte >> (bits * (edge.m_entity % perByte))) & ((1u << bits) - 1);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return kNoValue;
}

bool NavigationData::navigationMessage(const RtgIdsEx& edge)
{
    const std::uint32_t v = value(edge);
    if (v == kNoValue || m_version < 1 || m_version > 3)
        return true;
    return (v & 1) != 0;
}

unsigned NavigationData::laneCount(const RtgIdsEx& edge, const routing::RoutingFlags& flags)
{
    // This call must come before m_version is looked at, because it may switch to another map's
    // file.
    const std::uint32_t v = value(edge);
    if (v != kNoValue) {
        // Value 7 (binary 0111) means a message and 3 lanes; a lane field of 0 falls through to
        // the road class.
        if (m_version == 1 && ((v >> 1) & 7) != 0)
            return (v >> 1) & 7;
        if (m_version == 2 || m_version == 3)
            return (v & 2) ? 2 : 1;
    }
    return flags.roadClass() != 0 ? 1 : 2;
}

bool NavigationData::leftHandTraffic(const RtgIdsExInfo& edge)
{
    // Only a version 3 header sets the flag; for other maps it stays -1 and the country sheet
    // decides.
    if (open(edge.m_sheet) && m_leftHandTraffic != -1)
        return m_leftHandTraffic == 1;
    const char* id = velm::atlasIndex2ID(edge.m_sheet);
    if (!id)
        return false;
    const AtlasComposer::Sheet country = m_atlas.sheet(velm::Transcoder::unicode(id), AtlasComposer::LevelCountry);
    return country.id == L"britain_ta" || country.id == L"ireland_ta" || country.id == L"cyprus_tr";
}

} // namespace rtg
