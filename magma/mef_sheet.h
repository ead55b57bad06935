#pragma once

// One sheet file's header, section directory and plot index, read and checked against the
// file, and a walk over the entities of all its plots through a MefPool driver. A file that is
// not a sheet of icons, lines or areas, or whose sections lie outside it, opens as a sheet
// without plots (and a log line), so it gives no entities.

#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"
#include "magma/mef_block.h"
#include "magma/mef_pool.h"
#include "magma/mpv_entities.h"

#include <cstdint>
#include <vector>

namespace magma {

class ROVENNA_EXPORT MefSheet {
public:
    // False (logged) when the file cannot be opened or is not a valid sheet.
    bool open(const filedriver::FilePath& path);

    const filedriver::FilePath& path() const { return m_path; }
    DataMeaning kind() const { return m_kind; }
    const BlockFileEx& directory() const { return m_directory; }
    const BlockPlotEx& index() const { return m_index; }
    // The raw bytes of the "EXTRA" section (empty when the file has none).
    const std::vector<std::uint8_t>& extra() const { return m_extra; }

    // Calls visit(plot, record) for every entity of every present plot, through the driver;
    // the record's flags carry 16 in leaf plots. Damaged plots give nothing.
    template <class Visit> void forEachEntity(MefDriver& driver, int sheet, Visit&& visit) const
    {
        MefRecord record;
        for (int plot = 0; plot < m_index.count(); ++plot) {
            std::uint32_t offset = 0, size = 0;
            if (!m_index.plotRange(plot, offset, size) || size == 0)
                continue;
            if (!driver.find(sheet, plot) && !driver.load(sheet, plot, offset, size, m_path))
                continue;
            const std::uint8_t leaf = m_index.leaf(plot) ? 16 : 0;
            while (driver.nextRecord(m_kind, record)) {
                record.m_flags = static_cast<std::uint8_t>(record.m_flags | leaf);
                visit(plot, record);
            }
        }
    }

    // Adds every entity of the sheet to the list (sorted at the end); the number added.
    int readAll(MefPool& pool, int category, int sheet, MpvEntities& entities) const;

private:
    filedriver::FilePath m_path;
    DataMeaning m_kind = dmNone;
    BlockFileEx m_directory;
    BlockPlotEx m_index;
    std::vector<std::uint8_t> m_extra;
};

} // namespace magma
