#pragma once

// The single source of map entities for views, searches and highlights. DataProvider owns one
// entity provider per category and sheet: an EntityLoader for every sheet file of a map
// category, an EntityHolder (entities in memory) for every user category. A request names an
// area (a Shape with a zoom and a model filter) or a list of identifiers; the providers push
// each matching entity into the request's EntityProcessor, which may stop a provider by
// answering false.
//
// A loader costs no file access while the requests miss its sheet's atlas rectangle, and reads
// its plot index once at the first request that meets it. The points of the entity being
// delivered live in one shared array (EntityProvider::m_pt), valid until pickup returns.

#include "atlas/atlas_composer.h"
#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"
#include "common/geometry/point_array.h"
#include "magma/category_set.h"
#include "magma/mef_block.h"
#include "magma/mef_pool.h"
#include "magma/mpv_entities.h"
#include "magma/view_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace magma {

class ROVENNA_EXPORT EntityProvider {
public:
    enum ProviderType : std::int32_t { ptLoader = 0, ptHolder = 1 };

    EntityProvider(ProviderType type, DataMeaning meaning, EntityProcessor*& processor, std::uint16_t category,
                   std::uint16_t sheet);
    EntityProvider(const EntityProvider&) = delete;
    EntityProvider& operator=(const EntityProvider&) = delete;
    virtual ~EntityProvider();

    // False without a processor; otherwise start, the load, finish, and the load's answer.
    bool get(int floor, const Shape& area, const DataSet& dataSet);
    bool get(const std::vector<MpvIds>& ids);

    virtual int meatEntities(std::uint16_t plot) = 0;
    virtual int extraData(void* buffer, int size) = 0;
    virtual int weight() const;
    virtual std::wstring dump();

    std::uint16_t idCategory() const { return m_idCategory; }
    std::uint16_t idSheet() const { return m_idSheet; }
    DataMeaning meaning() const { return m_meaning; }
    ProviderType type() const { return m_type; }

    static geometry::PointArray m_pt;

protected:
    virtual bool _get(const std::vector<MpvIds>& ids) = 0;
    virtual bool _get(int floor, const Shape& area, const DataSet& dataSet) = 0;
    // Fills the processor's entity record from the shared points and hands it over.
    bool deliver(const MpvIds& ids, std::uint8_t model, std::uint8_t flags, const wchar_t* text = nullptr);

    ProviderType m_type;
    DataMeaning m_meaning;
    EntityProcessor*& m_processor;
    std::uint16_t m_idCategory;
    std::uint16_t m_idSheet;
};

class ROVENNA_EXPORT EntityLoader : public EntityProvider {
public:
    enum EntityLoaderStatus : std::int32_t { elsUnread = 0, elsRectOnly = 1, elsNothing = 2, elsReady = 3 };

    EntityLoader(EntityProcessor*& processor, std::uint16_t category, std::uint16_t sheet, MefDriver& driver,
                 const filedriver::FilePath& path, const TmRect<int>& sheetRect);

    int meatEntities(std::uint16_t plot) override;
    int extraData(void* buffer, int size) override;
    int weight() const override;

    EntityLoaderStatus status() const { return m_status; }
    const BlockPlotEx& plotIndex() const { return m_index; }
    // How many times loaders opened a sheet file to read its directory, index, plot headers or
    // extra data (plot data goes through the pool, which counts its own opens).
    static int sheetOpens();

    EntityLoaderStatus _checkStatus(const Shape* area);
    bool _isShapeValid(std::uint16_t plot, const Shape& area) const;
    bool _isFloorValid(std::uint16_t plot, int floor) const;

protected:
    bool _get(const std::vector<MpvIds>& ids) override;
    bool _get(int floor, const Shape& area, const DataSet& dataSet) override;

private:
    void walk(int entry, int floor, const Shape& area, const DataSet& dataSet);
    bool loadPlot(int plot);
    void _loadShape(int plot, const Shape& area, const DataSet& dataSet);

    filedriver::FilePath m_path;
    BlockPlotEx m_index;
    EntityLoaderStatus m_status;
    MefDriver& m_driver;
    // Where a record lies in its plot (offset from the plot's start, member) and its bounds.
    struct RecordSpot {
        TmRect<int> box;
        std::uint32_t offset = 0;
        std::uint8_t member = 0;
    };
    // Per plot, its records in order, once the plot has been read whole.
    std::vector<std::vector<RecordSpot>> m_spots;
};

class ROVENNA_EXPORT EntityHolder : public EntityProvider, public MpvEntities {
public:
    EntityHolder(EntityProcessor*& processor, std::uint16_t category, DataMeaning meaning);

    int meatEntities(std::uint16_t) override { return size(); }
    int extraData(void*, int) override { return 0; }
    int weight() const override;
    std::wstring dump() override;

    // Shortens a line: n > 0 drops n points from its start, n < 0 -n from its end. When |n|
    // leaves fewer than two points the line loses all and the answer is what was missing.
    int crop(const MpvIds& id, int n);
    // The bounding rectangle of the entities (those in ids when given); empty for none.
    TmRect<int> unionBorder(const std::vector<MpvIds>* ids) const;

protected:
    bool _get(const std::vector<MpvIds>& ids) override;
    bool _get(int floor, const Shape& area, const DataSet& dataSet) override;
};

class ROVENNA_EXPORT DataProvider {
public:
    explicit DataProvider(const CategorySet& categories);
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;
    virtual ~DataProvider();

    void configure(const AtlasComposer& atlas, bool dropUser);
    CategoryState createCategory(std::uint16_t id, DataMeaning meaning, int models);
    CategoryState destroyCategory(std::uint16_t id);
    EntityHolder* categoryHolder(std::uint16_t id) const;

    void loadMeatShape(EntityProcessor& processor, int zoom, const Shape& area, const DataSet& dataSet);
    void loadMeatIds(EntityProcessor& processor, const std::vector<MpvIds>& ids, bool sort);

    int meatEntities(std::uint16_t category, std::uint16_t sheet, std::uint16_t plot) const;
    int extraData(std::uint16_t category, std::uint16_t sheet, void* buffer, int size) const;
    std::size_t weight(std::uint16_t category) const;
    std::wstring dump() const;
    void suspend();
    const CategorySet& categorySet() const { return m_categories; }
    // The providers in category and sheet order; the pool (null before configure).
    const std::vector<std::unique_ptr<EntityProvider>>& providers() const { return m_providers; }
    const MefPool* pool() const { return m_pPool.get(); }

private:
    EntityProvider* provider(std::uint16_t category, std::uint16_t sheet) const;
    void sortProviders();

    std::unique_ptr<MefPool> m_pPool;
    const CategorySet& m_categories;
    EntityProcessor* m_processor = nullptr;
    std::vector<std::unique_ptr<EntityProvider>> m_providers;
};

} // namespace magma
