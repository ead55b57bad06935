#pragma once

// Writes a map sheet block file (".mef") of one kind (icons, lines or areas). The caller puts
// every entity into a plot of the complete binary tree (2^depth - 1 plots) and gives each plot a
// floor; write() then packs each plot around its own origin and the resolution's coordinate
// shift, fills the parents' rectangles bottom-up and writes header, directory, index, extra
// data and plot data. Points that reach the file are rounded to the shift (see quantise).
//
// A sheet too large to hold in memory is streamed instead: beginPlot, the plot's entities,
// endPlot, plot after plot in ascending order. Each plot is packed when it ends, its data kept in
// a temporary file of its own, and write() then puts the sheet together the same way.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/filedriver/file_path.h"
#include "common/tm_point.h"
#include "magma/mef_block.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace magma {

class ROVENNA_EXPORT MefWriter {
public:
    // The most points one shape holds.
    static constexpr int kMaxPoints = 65535;

    // depth 1 to 15; resolution 0 gives the shift of imported sheets (5).
    MefWriter(DataMeaning kind, int depth, int resolution = 0);
    ~MefWriter();
    MefWriter(const MefWriter&) = delete;
    MefWriter& operator=(const MefWriter&) = delete;

    int plotCount() const { return static_cast<int>(m_plots.size()); }
    int shift() const { return m_shift; }
    DataMeaning kind() const { return m_kind; }
    // Floor 0 to 14; a plot of floor 15 cannot be stored and is written without data.
    void setFloor(int plot, int floor);
    // Bytes of the "EXTRA" section's one record, beginning with their own u16 length.
    void setExtra(std::vector<std::uint8_t> bytes) { m_extra = std::move(bytes); }

    void addIcon(int plot, std::uint8_t model, const TmPoint<int>& point);
    // model 0 to 31; flags bits 1-3 are kept. Throws velm::exception for a shape of more than
    // 65535 points after packing.
    void addShape(int plot, std::uint8_t model, std::uint8_t flags, const TmPoint<int>* points, int count);

    // Throws velm::exception when the file cannot be written or the data cannot be packed.
    // entityIndex, when given, gets per plot and per entity in the order added the entity's
    // index in its plot (records are grouped by member), or -1 for an entity left out.
    void write(const filedriver::FilePath& path, std::vector<std::vector<int>>* entityIndex = nullptr);

    // Streaming: starts a plot above every plot begun so far (false, and nothing begun, for any
    // other); the entities added next go into it until endPlot packs it.
    bool beginPlot(int plot);
    // False when the entity was not stored (no plot begun, or a shape without points).
    bool addEntity(std::uint8_t model, std::uint8_t flags, const TmPoint<int>* points, int count);
    // Packs the current plot; its entities' indexes in the plot, in the order added (-1 for one
    // left out), go to entityIndex when given.
    void endPlot(std::vector<int>* entityIndex = nullptr);
    // Whether any plot has been begun and ended with data.
    bool hasData() const;

    // Where a point lands after the round trip through a plot with that origin and shift.
    static TmPoint<int> quantise(const TmPoint<int>& point, const TmPoint<int>& origin, int shift);
    static int shiftFor(int resolution);

private:
    struct Entity {
        std::uint8_t lead = 0;
        std::vector<TmPoint<int>> points;
    };
    struct Plot {
        int floor = 0;
        std::vector<Entity> entities;
        // A streamed plot: its packed size, its rectangle and the entities' indexes.
        std::size_t packedSize = 0;
        TmRect<int> packedRect;
        std::vector<int> packedIndexes;
    };

    std::vector<std::uint8_t> packPlot(const Plot& plot, TmRect<int>& mapRect, std::vector<int>& indexes) const;
    Plot& plotAt(int plot);

    DataMeaning m_kind;
    int m_resolution;
    int m_shift;
    std::vector<Plot> m_plots;
    std::vector<std::uint8_t> m_extra;
    // Streaming: the plot begun last (-1 before the first), whether it is open, and the packed
    // data of the plots ended, in plot order.
    int m_current = -1;
    bool m_open = false;
    std::unique_ptr<filedriver::FileDriver> m_streamed;
};

} // namespace magma
