/*
 * Lists the texts for a set of ids, either from their own row or from the areas the callback finds
 * for them. The constructor lays out m_areas once, one entry per text after the first, and find
 * walks it in that order. names and columns pass on the lookup's headings for m_category.
 */
#include "tie_deps/mpv_db_info.h"

#include <algorithm>

namespace tie_deps {

AMpvDbInfo::~AMpvDbInfo() = default;
AFindMpvIdsCallback::~AFindMpvIdsCallback() = default;

MpvDbInfo::MpvDbInfo(tie::base* db, DbsConfig& config, const AtlasComposer& atlas, bool lowerLevels,
                     AFindMpvIdsCallback& callback)
    : m_callback(callback)
{
    m_lookup.init(db, config, L"L");
    m_convert.init(atlas);
    const std::vector<std::wstring> roadColumns = m_lookup.columns(m_category);
    const auto has = [&](const wchar_t* name) {
        return std::find(roadColumns.begin(), roadColumns.end(), name) != roadColumns.end();
    };
    // 0 stands for a text left empty, another value for the category to ask the callback for. With
    // all the columns present and lowerLevels set the list is 0, 0, 0, 34, 31, 32, so find returns
    // seven texts.
    m_areas = {0, 0};
    if (has(L"area09_name") && has(L"area08_name"))
        m_areas.push_back(0);
    m_areas.push_back(34);
    if (has(L"area07_name"))
        m_areas.push_back(lowerLevels ? 31 : 0);
    if (has(L"area01_name"))
        m_areas.push_back(lowerLevels ? 32 : 0);
}

MpvDbInfo::~MpvDbInfo() = default;

std::vector<std::wstring> MpvDbInfo::names()
{
    return m_lookup.names(m_category);
}

std::vector<std::wstring> MpvDbInfo::columns()
{
    return m_lookup.columns(m_category);
}

std::vector<std::wstring> MpvDbInfo::find(const MpvIdsEx& ids)
{
    if ((ids.m_flags & kFlagHasRows) != 0) {
        std::vector<DbsIds> rows;
        m_convert.mpv2dbs({ids}, rows);
        return rows.empty() ? std::vector<std::wstring>() : m_lookup.info(rows.front());
    }
    // Row 0 need not exist: the lookup puts the category's user name first even without a row, and
    // no other text is used here.
    const std::vector<std::wstring> own = m_lookup.info(DbsIds(ids.m_category, ids.m_sheet, 0));
    std::vector<std::wstring> texts{own.empty() ? std::wstring() : own.front()};
    for (const std::uint16_t category : m_areas) {
        // Stays empty when the area is not found or does not convert to exactly one row, so later
        // texts keep their positions.
        std::wstring name;
        if (category != 0) {
            const MpvIdsEx area = m_callback.find(ids, category);
            std::vector<DbsIds> rows;
            if (area.m_sheet != 0xFFFF)
                m_convert.mpv2dbs({area}, rows);
            if (rows.size() == 1) {
                const std::vector<std::wstring> areaTexts = m_lookup.info(rows.front());
                if (areaTexts.size() >= 2)
                    name = areaTexts[1];
            }
        }
        texts.push_back(name);
    }
    return texts;
}

} // namespace tie_deps
