#pragma once

// Access to the plots of sheet files. MefPool keeps at most one sheet file open (during a
// loading pass) and one shared read buffer; MefDriver caches the plots of one map category in
// fixed-size slots that live for two passes, parses the header of the current plot and decodes
// its records. Used from the GUI thread only.

#include "common/rovenna_export.h"
#include "common/filedriver/file_driver.h"
#include "magma/mef_block.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace magma {

class MefPool;

class ROVENNA_EXPORT MefDriver {
public:
    // A decoder of one point at the cursor: it keeps the point as the point decoded last and
    // moves the cursor on by its width.
    using PointReader = void (MefDriver::*)();

    MefDriver(MefPool& pool, int slotCount, int slotSize);
    MefDriver(const MefDriver&) = delete;
    MefDriver& operator=(const MefDriver&) = delete;

    // A pass: begin, any number of find and load, end.
    void begin();
    void end();
    // Makes a cached plot current, its cursor on the first record; false when no slot holds it.
    bool find(int sheet, int plot);
    // Reads a plot (into a free slot when one fits, else into the pool's shared buffer) and makes
    // it current. False when the read fails or the plot's bytes do not make a valid plot.
    bool load(int sheet, int plot, std::uint32_t offset, std::uint32_t size, const filedriver::FilePath& path);
    void release();
    std::size_t weight() const;

    PointReader pointReader(int width) const;
    const TmPoint<int>& point() const { return m_point; }
    // The loader reads the model or type byte and the point count of variable records directly.
    const std::uint8_t*& cursor() { return m_cursor; }
    const PlotInfoEx& info() const { return m_info; }
    int currentSheet() const { return m_sheet; }
    int currentPlot() const { return m_plot; }

    // The records of the current plot in order, for a file of that kind: false after the last.
    // Points come out in map units; areas are closed.
    bool nextRecord(DataMeaning kind, MefRecord& record);
    bool skipRecord();
    // Puts the cursor on entity index e of the current plot; false when the plot has fewer.
    bool seekRecord(int e);
    // Back to the first record.
    void rewind();
    // Where the next record starts, from the plot's start, and the member of the record read
    // last: with them a reader that walked the plot once goes straight back to one record.
    std::size_t cursorOffset() const { return static_cast<std::size_t>(m_cursor - m_plotData); }
    int currentMember() const { return m_member; }
    // Puts the cursor on the record at that offset of that member, with that entity index; the
    // next nextRecord reads it. Only places reported by cursorOffset and currentMember are valid.
    void jump(std::size_t offset, int member, int index);

    int slotCount() const { return m_slotCount; }

private:
    struct Slot {
        int sheet = -1;
        int plot = 0;
        int age = 2;
        std::uint32_t size = 0;
        std::uint8_t* memory = nullptr;
    };

    bool makeCurrent(int sheet, int plot, const std::uint8_t* data, std::size_t size, bool checked = false);
    void forgetCurrent();
    // Steps into the next member when the current one is done; false at the plot's end.
    bool nextMember();
    std::size_t recordBytes(const PlotInfoMember& member) const;
    template <int Width> void readPoint();

    MefPool& m_pool;
    int m_slotCount;
    int m_slotSize;
    std::unique_ptr<std::uint8_t[]> m_slotMemory;
    std::unique_ptr<Slot[]> m_slots;

    int m_sheet = -1;
    int m_plot = 0;
    const std::uint8_t* m_plotData = nullptr;
    const std::uint8_t* m_first = nullptr;
    const std::uint8_t* m_cursor = nullptr;
    PlotInfoEx m_info;
    TmPoint<int> m_point{0, 0};
    // Record walk: member, records left in it, entity index.
    int m_member = 0;
    int m_left = 0;
    int m_index = 0;
};

class ROVENNA_EXPORT MefPool {
public:
    MefPool();
    ~MefPool();
    MefPool(const MefPool&) = delete;
    MefPool& operator=(const MefPool&) = delete;

    // Reads size bytes at offset of a sheet file; the open file is reused when the path is the
    // same. A file that cannot be opened, or that ends before the bytes, is logged: false.
    bool read(std::uint8_t* buffer, std::uint32_t offset, std::uint32_t size, const filedriver::FilePath& path);
    // The shared buffer, grown (content dropped) to size rounded up to 4096 bytes when smaller.
    std::uint8_t* buffer(std::size_t size);
    void setKeepOpen(bool keepOpen);
    bool keepOpen() const { return m_keepOpen; }
    bool fileOpen() const { return m_file != nullptr; }
    const filedriver::FilePath& openPath() const { return m_path; }

    MefDriver& driver(int category);
    MefDriver& addDriver(int category, int slotCount, int slotSize);
    void suspend();
    std::size_t weight() const;

    // How many files the pool has opened; lets callers see that reads of one file reuse it.
    int openCount() const { return m_openCount; }

private:
    void close();

    std::map<std::uint16_t, std::unique_ptr<MefDriver>> m_drivers;
    MefDriver m_default;
    std::unique_ptr<filedriver::FileDriver> m_file;
    filedriver::FilePath m_path;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    bool m_keepOpen = false;
    int m_openCount = 0;
};

} // namespace magma
