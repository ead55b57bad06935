#include "crust/full_retriever.h"

#include "tie_deps/dbs_config.h"

#include <tuple>

namespace crust {

namespace {

const std::wstring kNoText;

// The next index of a list of size n taking `places` entries, or none when the 16-bit indexes
// would run into the value that means no text.
std::uint16_t nextIndex(std::size_t n, std::size_t places)
{
    return n + places <= FullRetriever::_undef ? static_cast<std::uint16_t>(n) : FullRetriever::_undef;
}

} // namespace

bool FullRetriever::IdsLess::operator()(const MpvIds& a, const MpvIds& b) const
{
    return std::tie(a.m_category, a.m_sheet, a.m_plot, a.m_entity) <
           std::tie(b.m_category, b.m_sheet, b.m_plot, b.m_entity);
}

bool FullRetriever::IdsLess::operator()(const DbsIds& a, const DbsIds& b) const
{
    return std::tie(a.m_category, a.m_sheet, a.m_row) < std::tie(b.m_category, b.m_sheet, b.m_row);
}

FullRetriever::FullRetriever()
{
    m_houseNumbers.reserve(4096);
    m_roadNumbers.reserve(1024);
}

FullRetriever::~FullRetriever() = default;

void FullRetriever::configure(const AtlasComposer& atlas, tie::base* base, tie_deps::DbsConfig* config)
{
    suspend();
    if (base)
        m_base = base;
    if (config)
        m_config = config;
    m_convert.init(atlas);
}

void FullRetriever::suspend()
{
    m_convert.free();
    m_lookup.free();
    emptyCaches();
}

void FullRetriever::init()
{
    if (weight() >= _mpv2dbs_size_threshold)
        emptyCaches();
}

void FullRetriever::emptyCaches()
{
    m_nameByRow.clear();
    std::vector<NameRecord>().swap(m_names);
    std::vector<std::wstring>().swap(m_houseNumbers);
    m_routableById.clear();
    std::vector<std::wstring>().swap(m_pointNames);
    m_pointNameByRow.clear();
    std::vector<std::wstring>().swap(m_roadNumbers);
    m_roadNumberByText.clear();
}

int FullRetriever::weight() const
{
    const std::size_t bytes = 12 * m_nameByRow.size() + 32 * m_names.size() + 14 * m_routableById.size() +
                              28 * m_houseNumbers.size() + 12 * m_pointNameByRow.size() + 28 * m_pointNames.size() +
                              32 * m_roadNumberByText.size() + 28 * m_roadNumbers.size();
    return static_cast<int>(bytes);
}

std::uint16_t FullRetriever::retrieve(int purpose, const MpvIdsEx& ids)
{
    switch (purpose) {
    case kStreetName:
        return idRoutableCore(ids).m_name;
    case kHouseNumber:
        return idRoutableCore(ids).m_houseNumbers;
    case kRoadNumber:
        return idRoutableCore(ids).m_roadNumber;
    case kPointName:
        return idNonRoutableCore(ids);
    default:
        return 0;
    }
}

const std::wstring& FullRetriever::label(std::uint16_t index, int purpose) const
{
    switch (purpose) {
    case kStreetName:
        return index < m_names.size() ? m_names[index].m_name : kNoText;
    case kRoadNumber:
        return index < m_roadNumbers.size() ? m_roadNumbers[index] : kNoText;
    case kPointName:
        return index < m_pointNames.size() ? m_pointNames[index] : kNoText;
    default:
        return kNoText;
    }
}

void FullRetriever::labelHouseNumbers(std::uint16_t index, std::vector<std::wstring>& out) const
{
    const std::size_t first = index;
    if (first + kHouseNumberPlaces <= m_houseNumbers.size())
        out.insert(out.begin(), m_houseNumbers.begin() + static_cast<std::ptrdiff_t>(first),
                   m_houseNumbers.begin() + static_cast<std::ptrdiff_t>(first + kHouseNumberPlaces));
    else
        out.insert(out.begin(), kHouseNumberPlaces, std::wstring());
}

bool FullRetriever::rowTexts(const DbsIds& row, std::wstring& name, std::wstring& number)
{
    if (!m_config)
        return false;
    if (!m_lookup.isInited())
        m_lookup.init(m_base, *m_config, L"T");
    std::wstring type;
    return m_lookup.info(row, name, type, number);
}

std::uint16_t FullRetriever::roadNumberIndex(const std::wstring& text)
{
    const std::wstring number = text.substr(0, text.find(L','));
    if (number.empty())
        return _undef;
    const auto known = m_roadNumberByText.find(number);
    if (known != m_roadNumberByText.end())
        return known->second;
    const std::uint16_t index = nextIndex(m_roadNumbers.size(), 1);
    if (index != _undef) {
        m_roadNumbers.push_back(number);
        m_roadNumberByText.emplace(number, index);
    }
    return index;
}

FullRetriever::_idTriplet FullRetriever::idRoutableCore(const MpvIdsEx& ids)
{
    const auto cached = m_routableById.find(ids);
    if (cached != m_routableById.end())
        return cached->second;

    DbsIds row;
    m_convert.mpv2txtRoutable(ids, row);
    std::vector<std::wstring> houseNumbers;
    m_convert.mpv2txtRoutable(ids, houseNumbers);
    if (ids.m_category == tie_deps::kRoadCategory && !(ids.m_flags & tie_deps::kFlagUpperHalf))
        row.m_category = tie_deps::Lookup::zoomStreetId();

    _idTriplet triplet;
    if (row.m_sheet == _undef)
        return m_routableById.emplace(ids, triplet).first->second;

    if (!houseNumbers.empty()) {
        // The label layer reads exactly four places per entity: a table giving fewer is padded
        // with empty texts and one giving more is cut, so no entity reads another's numbers.
        triplet.m_houseNumbers = nextIndex(m_houseNumbers.size(), kHouseNumberPlaces);
        if (triplet.m_houseNumbers != _undef) {
            houseNumbers.resize(kHouseNumberPlaces);
            m_houseNumbers.insert(m_houseNumbers.end(), houseNumbers.begin(), houseNumbers.end());
        }
    }

    std::uint16_t record = _undef;
    const auto known = m_nameByRow.find(row);
    if (known != m_nameByRow.end()) {
        record = known->second;
    } else {
        std::wstring name;
        std::wstring number;
        if (!rowTexts(row, name, number))
            return m_routableById.emplace(ids, triplet).first->second;
        record = nextIndex(m_names.size(), 1);
        if (record != _undef) {
            const std::uint16_t roadNumber = roadNumberIndex(number);
            m_names.push_back({roadNumber, name});
            m_nameByRow.emplace(row, record);
        }
    }
    if (record != _undef) {
        triplet.m_roadNumber = m_names[record].m_roadNumber;
        triplet.m_name = m_names[record].m_name.empty() ? _undef : record;
    }
    return m_routableById.emplace(ids, triplet).first->second;
}

std::uint16_t FullRetriever::idNonRoutableCore(const MpvIdsEx& ids)
{
    DbsIds row;
    m_convert.mpv2txtNonRoutable(ids, row);
    if (row.m_sheet == _undef)
        return _undef;

    std::uint16_t index = _undef;
    const auto known = m_pointNameByRow.find(row);
    if (known != m_pointNameByRow.end()) {
        index = known->second;
    } else {
        std::wstring name;
        std::wstring number;
        if (!rowTexts(row, name, number))
            return _undef;
        index = nextIndex(m_pointNames.size(), 1);
        if (index == _undef)
            return _undef;
        m_pointNames.push_back(name);
        m_pointNameByRow.emplace(row, index);
    }
    return m_pointNames[index].empty() ? _undef : index;
}

} // namespace crust
