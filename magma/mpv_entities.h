#pragma once

// Map entities as the map engine passes them around: MpvData, the plain record of one entity
// pointing at its points and text; MpvEntities, a list of such records that owns the points and
// texts in two shared pools and keeps itself sorted by identifier; MpvEntity, one entity with
// its own copies. An entity list is saved to and read from a comma-separated UTF-8 file.
//
// The pools of MpvEntities may move when they grow: every record's pointers follow them, so a
// record read after an add is always valid; a pointer taken from a record before an add is not.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/filedriver/file_path.h"
#include "common/tm_point.h"
#include "kanagom/map_values.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace magma {

// The identifier order of map entities: plot, then entity index, then sheet, then category.
ROVENNA_EXPORT bool idsLess(const MpvIds& a, const MpvIds& b);

struct ROVENNA_EXPORT MpvData {
    MpvIdsEx ids;
    DataMeaning type = dmNone;
    TmPoint<int>* points = nullptr;
    int count = 0;
    const wchar_t* text = nullptr;

    // The invalid point without points; the centre of mass of an area; else the middle point.
    TmPoint<int> goodPoint() const;
};

class MpvEntity;

class ROVENNA_EXPORT MpvEntities {
public:
    MpvEntities();
    virtual ~MpvEntities();
    MpvEntities(const MpvEntities&) = delete;
    MpvEntities& operator=(const MpvEntities&) = delete;

    // Copies the entity's points (and text) into the pools. In a sorted list an identifier
    // already present is not added again. The list is unsorted after an add unless sort is true.
    void addEntity(const MpvData& entity, bool sort);
    void addEntity(const MpvEntity& entity, bool sort);
    // Adds the entity even when its identifier is already present (both are kept).
    void appendEntity(const MpvData& entity, bool sort);
    void deleteEntity(const MpvIds& ids);
    void deleteEmptyEntities();
    // Null for a missing identifier; sorts the list first when needed.
    MpvData* find(const MpvIds& ids) { return _find(ids); }
    void sort() { _sort(); }

    const MpvData& operator[](int i) const { return m_entities[static_cast<std::size_t>(i)].data; }
    int size() const { return static_cast<int>(m_entities.size()); }
    bool sorted() const { return m_sorted; }
    // Empties the records and both pools; with freeMemory their storage goes too.
    void clear(bool freeMemory);
    void pack();
    std::size_t weight() const;

    // false when the file could not be read or written (logged). Reading keeps what was read
    // before a failure; a header that is not the entity file's leaves the list empty.
    bool readFromCSV(const filedriver::FilePath& path);
    bool writeToCSV(const filedriver::FilePath& path) const;

protected:
    virtual void _sort();
    virtual MpvData* _find(const MpvIds& ids);
    // For lists kept in an order of their own: a stable sort by that order, which marks the list
    // sorted, and the entity at an index.
    void sortEntities(bool (*less)(const MpvData& a, const MpvData& b));
    // The same for an order given by a key: the least key first, equal keys as they were.
    void sortEntitiesByKey(std::uint32_t (*key)(const MpvData& data));
    MpvData& entityAt(int i) { return m_entities[static_cast<std::size_t>(i)].data; }

private:
    struct Record {
        MpvData data;
        std::size_t pointAt = 0;
        std::size_t textAt = 0;
    };

    std::size_t appendPoints(const TmPoint<int>* points, std::size_t n);
    std::size_t appendText(const wchar_t* text);
    void rebase();

    std::vector<Record> m_entities;
    std::vector<TmPoint<int>> m_points;
    std::vector<wchar_t> m_texts;
    bool m_sorted = true;
};

class ROVENNA_EXPORT MpvEntity {
public:
    MpvEntity();
    MpvEntity(const MpvData& data);
    MpvEntity(const MpvEntity& other);
    MpvEntity& operator=(const MpvData& data);
    MpvEntity& operator=(const MpvEntity& other);
    virtual ~MpvEntity();

    void clear();
    const MpvData& core() const { return m_data; }

private:
    void assign(const MpvData& data);

    MpvData m_data;
    TmPoint<int> m_point;
    std::unique_ptr<TmPoint<int>[]> m_ownPoints;
    std::unique_ptr<wchar_t[]> m_ownText;
};

} // namespace magma
