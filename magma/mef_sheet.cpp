#include "magma/mef_sheet.h"

#include "common/exception.h"
#include "common/log_file.h"

#include <algorithm>

namespace magma {

bool MefSheet::open(const filedriver::FilePath& path)
{
    m_path = path;
    m_kind = dmNone;
    m_directory = BlockFileEx();
    m_index = BlockPlotEx();
    m_extra.clear();
    try {
        filedriver::FileDriver file(path, filedriver::fmRead);
        const auto length = static_cast<std::uint32_t>(std::max(file.length(), 0));
        const char* fault = nullptr;
        if (!m_directory.read(file))
            fault = "its section directory is cut short";
        const DataMeaning kind = m_directory.kind();
        const BlockFileMember plots = m_directory.find("PLOT");
        if (!fault && kind != dmIcon && kind != dmLine && kind != dmArea)
            fault = "it holds neither icons, lines nor areas";
        for (const BlockFileMember& section : m_directory.m_members)
            if (!fault && section.m_offset >= length)
                fault = "a section lies past its end";
        if (!fault && plots.name().empty()) {
            // Without an index the sheet holds no plots.
            m_kind = kind;
            return true;
        }
        if (!fault && (file.seek(static_cast<int>(plots.m_offset), filedriver::fsBegin) < 0 || !m_index.read(file)))
            fault = "its plot index is cut short";
        if (fault) {
            g_log.error(false, L"MefSheet: '%ls' is not a valid sheet file: %hs", path.c_str(), fault);
            m_index = BlockPlotEx();
            return false;
        }
        m_kind = kind;
        const BlockFileMember extra = m_directory.find("EXTRA");
        if (!extra.name().empty()) {
            // The section runs to the next section or to the end of the file.
            std::uint32_t end = length;
            for (const BlockFileMember& section : m_directory.m_members)
                if (section.m_offset > extra.m_offset)
                    end = std::min(end, section.m_offset);
            m_extra.resize(end - extra.m_offset);
            file.seek(static_cast<int>(extra.m_offset), filedriver::fsBegin);
            if (file.read(m_extra.data(), static_cast<unsigned>(m_extra.size())) != m_extra.size())
                m_extra.clear();
        }
        return true;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        g_log.error(false, L"MefSheet: can't open sheet file '%ls'", path.c_str());
    }
    return false;
}

int MefSheet::readAll(MefPool& pool, int category, int sheet, MpvEntities& entities) const
{
    MefDriver& driver = pool.driver(category);
    int added = 0;
    driver.begin();
    forEachEntity(driver, sheet, [&](int plot, const MefRecord& record) {
        MpvData data;
        data.ids = MpvIdsEx(MpvIds(static_cast<std::uint16_t>(category), static_cast<std::uint16_t>(sheet),
                                   static_cast<std::uint16_t>(plot), static_cast<std::uint16_t>(record.m_index)),
                            record.m_model, record.m_flags);
        data.type = m_kind;
        data.points = const_cast<TmPoint<int>*>(record.m_points.data());
        data.count = static_cast<int>(record.m_points.size());
        entities.addEntity(data, false);
        ++added;
    });
    driver.end();
    entities.sort();
    return added;
}

} // namespace magma
