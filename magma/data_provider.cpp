#include "magma/data_provider.h"

#include "atlas/atlas_categoriser.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/geometry/border.h"
#include "common/log_file.h"
#include "common/platform/wformat.h"

#include <algorithm>
#include <cstdlib>

namespace magma {

geometry::PointArray EntityProvider::m_pt;

namespace {

int g_sheetOpens = 0;

std::uint16_t u16At(const std::uint8_t* b)
{
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint16_t userSheet()
{
    return velm::atlasID2Index("user");
}

geometry::VectorC sharedPoints()
{
    return geometry::VectorC(EntityProvider::m_pt.data(), static_cast<unsigned>(EntityProvider::m_pt.count()));
}

} // namespace

// ---- EntityProvider -------------------------------------------------------------------------

EntityProvider::EntityProvider(ProviderType type, DataMeaning meaning, EntityProcessor*& processor,
                               std::uint16_t category, std::uint16_t sheet)
    : m_type(type), m_meaning(meaning), m_processor(processor), m_idCategory(category), m_idSheet(sheet)
{
}

EntityProvider::~EntityProvider() = default;

bool EntityProvider::get(int floor, const Shape& area, const DataSet& dataSet)
{
    if (!m_processor)
        return false;
    m_processor->start();
    const bool result = _get(floor, area, dataSet);
    m_processor->finish();
    return result;
}

bool EntityProvider::get(const std::vector<MpvIds>& ids)
{
    if (!m_processor)
        return false;
    m_processor->start();
    const bool result = _get(ids);
    m_processor->finish();
    return result;
}

int EntityProvider::weight() const
{
    return static_cast<int>(sizeof(EntityProvider));
}

std::wstring EntityProvider::dump()
{
    std::wstring text =
        velm::platform::formatWide(L"Category %u, sheet %u", unsigned(m_idCategory), unsigned(m_idSheet));
    if (m_meaning != dmNone)
        text += L", contains " + velm::Tuple::printValue(DataMning, static_cast<unsigned>(m_meaning)) + L"s";
    return text + L"\n";
}

bool EntityProvider::deliver(const MpvIds& ids, std::uint8_t model, std::uint8_t flags, const wchar_t* text)
{
    MpvData& cache = m_processor->cache();
    cache.ids = MpvIdsEx(ids, model, flags);
    cache.type = m_meaning;
    cache.points = m_pt.data();
    cache.count = m_pt.count();
    cache.text = text;
    return m_processor->pickup();
}

// ---- EntityLoader ---------------------------------------------------------------------------

EntityLoader::EntityLoader(EntityProcessor*& processor, std::uint16_t category, std::uint16_t sheet, MefDriver& driver,
                           const filedriver::FilePath& path, const TmRect<int>& sheetRect)
    : EntityProvider(ptLoader, dmNone, processor, category, sheet), m_path(path), m_status(elsUnread), m_driver(driver)
{
    m_index.setRoot(sheetRect);
    if (sheetRect.x0 <= sheetRect.x1 && sheetRect.y0 <= sheetRect.y1)
        m_status = elsRectOnly;
}

int EntityLoader::sheetOpens()
{
    return g_sheetOpens;
}

int EntityLoader::weight() const
{
    std::size_t boxes = m_spots.capacity() * sizeof(m_spots[0]);
    for (const std::vector<RecordSpot>& plot : m_spots)
        boxes += plot.capacity() * sizeof(RecordSpot);
    return static_cast<int>(sizeof(EntityLoader) + m_index.m_members.capacity() * sizeof(BlockPlotMember) +
                            m_path.capacity() * sizeof(wchar_t) + boxes);
}

bool EntityLoader::_isShapeValid(std::uint16_t plot, const Shape& area) const
{
    if (plot >= m_index.count())
        return false;
    const TmRect<int> rect = m_index.member(plot).mapRect();
    if (!area.latlonBorder().hasIntersect(rect))
        return false;
    if (!area.useZone())
        return true;
    const TmPoint<int> outline[5] = {
        {rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}, {rect.x0, rect.y0}};
    return area.latlonZone().areaAndAreaCross(geometry::VectorC(outline, 5));
}

bool EntityLoader::_isFloorValid(std::uint16_t plot, int floor) const
{
    if (plot >= m_index.count())
        return false;
    const BlockPlotMember& entry = m_index.member(plot);
    return entry.present() && entry.floor() == floor;
}

EntityLoader::EntityLoaderStatus EntityLoader::_checkStatus(const Shape* area)
{
    if (m_status == elsNothing || m_status == elsReady)
        return m_status;
    if (m_status == elsRectOnly && area && !_isShapeValid(0, *area))
        return elsRectOnly;
    try {
        filedriver::FileDriver file(m_path, filedriver::fmReadBuffered);
        ++g_sheetOpens;
        BlockFileEx directory;
        if (!directory.read(file))
            throw velm::exception("the section directory of '%ls' is cut short", m_path.c_str());
        m_meaning = directory.kind();
        const BlockFileMember plots = directory.find("PLOT");
        if (plots.name().empty()) {
            m_status = elsNothing;
            return m_status;
        }
        const int plotAt = static_cast<int>(plots.m_offset);
        if (file.seek(plotAt, filedriver::fsBegin) != plotAt)
            throw velm::exception("the plot index of '%ls' lies past its end", m_path.c_str());
        if (area) {
            if (m_index.count() == 0) {
                m_index.readRoot(file);
                if (m_index.count() == 0) {
                    m_status = elsNothing;
                    return m_status;
                }
            }
            if (!_isShapeValid(0, *area)) {
                m_status = elsRectOnly;
                return m_status;
            }
            file.seek(plotAt, filedriver::fsBegin);
        }
        BlockPlotEx index;
        if (!index.read(file))
            throw velm::exception("the plot index of '%ls' is cut short", m_path.c_str());
        m_index = std::move(index);
        m_status = m_index.count() > 0 ? elsReady : elsNothing;
        return m_status;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        g_log.error(false, L"EntityLoader: can't read the sheet file '%ls'", m_path.c_str());
    }
    return elsNothing;
}

bool EntityLoader::_get(int floor, const Shape& area, const DataSet& dataSet)
{
    if (_checkStatus(&area) != elsReady)
        return false;
    if (floor < 0 || floor > 15 || !(m_index.floorMask() & (1u << floor)))
        return false;
    m_processor->cache().type = m_meaning;
    m_driver.begin();
    walk(0, floor, area, dataSet);
    m_driver.end();
    return true;
}

void EntityLoader::walk(int entry, int floor, const Shape& area, const DataSet& dataSet)
{
    for (; entry < m_index.count(); entry = 2 * entry + 2) {
        if (!_isShapeValid(static_cast<std::uint16_t>(entry), area))
            return;
        if (_isFloorValid(static_cast<std::uint16_t>(entry), floor)) {
            velm::Runner* runner = area.runner();
            if ((!runner || runner->increment()) && loadPlot(entry))
                _loadShape(entry, area, dataSet);
            return;
        }
        walk(2 * entry + 1, floor, area, dataSet);
    }
}

bool EntityLoader::loadPlot(int plot)
{
    if (m_driver.find(m_idSheet, plot))
        return true;
    std::uint32_t offset = 0, size = 0;
    return m_index.plotRange(plot, offset, size) && size > 0 && m_driver.load(m_idSheet, plot, offset, size, m_path);
}

namespace {

TmRect<int> boundsOf(const TmPoint<int>* points, int count)
{
    TmRect<int> box(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int k = 1; k < count; ++k) {
        box.x0 = std::min(box.x0, points[k].x);
        box.x1 = std::max(box.x1, points[k].x);
        box.y0 = std::min(box.y0, points[k].y);
        box.y1 = std::max(box.y1, points[k].y);
    }
    return box;
}

// Whether a record with these bounds is left out of the area without being decoded: an icon
// outside its border, a shape of a single point or whose bounds miss it.
inline bool recordMisses(DataMeaning meaning, const TmRect<int>& box, const geometry::Border& border)
{
    if (meaning == dmIcon)
        return !border.isPointIn(TmPoint<int>(box.x0, box.y0));
    if (box.x0 == box.x1 && box.y0 == box.y1)
        return true;
    if (border.isEmpty())
        return !border.hasIntersect(box);
    // Sorted corners: the overlap test inline, as it runs for every record of every plot read.
    const TmRect<int>& r = border.rect();
    return box.x1 < r.x0 || box.x0 > r.x1 || box.y1 < r.y0 || box.y0 > r.y1;
}

} // namespace

void EntityLoader::_loadShape(int plot, const Shape& area, const DataSet& dataSet)
{
    static MefRecord record;
    const std::uint8_t leaf = m_index.leaf(plot) ? 16 : 0;
    convertor::PlanarProjector& projector = m_processor->projector();
    const geometry::Border& source = area.latlonBorder();
    const bool zone = area.useZone();
    // The first read of a plot keeps each record's bounds and place; later reads go straight to
    // the records whose bounds meet the area and never decode or step over the others.
    if (m_spots.size() != static_cast<std::size_t>(m_index.count()))
        m_spots.assign(static_cast<std::size_t>(m_index.count()), {});
    std::vector<RecordSpot>& spots = m_spots[static_cast<std::size_t>(plot)];
    const bool known = !spots.empty() && spots.size() == static_cast<std::size_t>(m_driver.info().entityCount());
    if (!known)
        spots.clear();
    for (std::size_t i = 0;; ++i) {
        if (known) {
            if (i == spots.size())
                return;
            const RecordSpot& spot = spots[i];
            if (recordMisses(m_meaning, spot.box, source))
                continue;
            m_driver.jump(spot.offset, spot.member, static_cast<int>(i));
        }
        const std::size_t offset = m_driver.cursorOffset();
        if (!m_driver.nextRecord(m_meaning, record))
            return;
        const TmPoint<int>* points = record.m_points.data();
        const int count = static_cast<int>(record.m_points.size());
        if (!known) {
            spots.push_back({boundsOf(points, count), static_cast<std::uint32_t>(offset),
                             static_cast<std::uint8_t>(m_driver.currentMember())});
            if (recordMisses(m_meaning, spots.back().box, source))
                continue;
        }
        if (!dataSet.has(record.m_model))
            continue;
        if (m_meaning == dmIcon) {
            m_pt.sowFirst(points[0]);
            projector.projectF(m_pt, dmIcon);
            if (m_pt.count() == 0 || (zone && !area.planarZone().isPtInArea(m_pt.data()[0], -1)))
                continue;
        } else {
            m_pt.insert(points, count);
            projector.projectF(m_pt, m_meaning);
            if (m_meaning == dmLine) {
                if (m_pt.count() < 2 || (zone && !area.planarZone().areaAndLineCross(sharedPoints(), 0)))
                    continue;
            } else if (m_pt.count() < 4 || (zone && !area.planarZone().areaAndAreaCross(sharedPoints()))) {
                continue;
            }
        }
        const MpvIds ids(m_idCategory, m_idSheet, static_cast<std::uint16_t>(plot),
                         static_cast<std::uint16_t>(record.m_index));
        if (!deliver(ids, record.m_model, static_cast<std::uint8_t>(record.m_flags | leaf))) {
            if (!known)
                spots.clear(); // cut short: the records are not all known
            return;
        }
    }
}

bool EntityLoader::_get(const std::vector<MpvIds>& ids)
{
    if (_checkStatus(nullptr) != elsReady)
        return false;
    static MefRecord record;
    convertor::PlanarProjector& projector = m_processor->projector();
    m_processor->cache().type = m_meaning;
    m_driver.begin();
    for (const MpvIds& id : ids) {
        if (id.m_plot >= m_index.count() || !m_index.member(id.m_plot).present() || !loadPlot(id.m_plot) ||
            !m_driver.seekRecord(id.m_entity) || !m_driver.nextRecord(m_meaning, record))
            break;
        m_pt.insert(record.m_points.data(), static_cast<int>(record.m_points.size()));
        projector.projectF(m_pt, m_meaning);
        const std::uint8_t leaf = m_index.leaf(id.m_plot) ? 16 : 0;
        if (!deliver(MpvIds(m_idCategory, m_idSheet, id.m_plot, id.m_entity), record.m_model,
                     static_cast<std::uint8_t>(record.m_flags | leaf)))
            break;
    }
    m_driver.end();
    return true;
}

int EntityLoader::meatEntities(std::uint16_t plot)
{
    if (m_status != elsReady)
        return 0;
    int total = 0;
    try {
        filedriver::FileDriver file(m_path, filedriver::fmRead);
        ++g_sheetOpens;
        const int first = plot == 0xFFFF ? 0 : plot, last = plot == 0xFFFF ? m_index.count() - 1 : plot;
        for (int i = first; i <= last && i < m_index.count(); ++i) {
            std::uint32_t offset = 0, size = 0;
            if (!m_index.plotRange(i, offset, size) || size < 5)
                continue;
            std::uint8_t head[kPlotHeaderBytes] = {};
            const unsigned want = std::min<std::uint32_t>(size, kPlotHeaderBytes);
            if (file.seek(static_cast<int>(offset), filedriver::fsBegin) != static_cast<int>(offset) ||
                file.read(head, want) != want)
                continue;
            const int members = head[4] & 15;
            for (int m = 0; m < members && m < kMaxMembers && 5 + 3 * m + 2 <= int(want); ++m)
                total += u16At(head + 5 + 3 * m);
        }
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        g_log.error(false, L"EntityLoader: can't read the sheet file '%ls'", m_path.c_str());
    }
    return total;
}

int EntityLoader::extraData(void* buffer, int size)
{
    try {
        filedriver::FileDriver file(m_path, filedriver::fmRead);
        ++g_sheetOpens;
        BlockFileEx directory;
        if (!directory.read(file))
            return 0;
        const BlockFileMember extra = directory.find("EXTRA");
        if (extra.name().empty())
            return 0;
        const std::uint32_t length = static_cast<std::uint32_t>(std::max(file.length(), 0));
        if (extra.m_offset >= length)
            return 0;
        std::vector<std::uint8_t> bytes(length - extra.m_offset);
        file.seek(static_cast<int>(extra.m_offset), filedriver::fsBegin);
        if (file.read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size() || bytes.size() < 2)
            return 0;
        // Each record begins with its own length; a record that claims less than its length
        // field or more than the file holds ends the walk.
        std::size_t total = 2;
        for (unsigned r = 0, n = u16At(bytes.data()); r < n && total + 2 <= bytes.size(); ++r) {
            const unsigned len = u16At(bytes.data() + total);
            if (len < 2 || total + len > bytes.size())
                break;
            total += len;
        }
        if (!buffer || size <= 0)
            return static_cast<int>(total);
        const std::size_t copied = std::min<std::size_t>(std::size_t(size), total);
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
                  static_cast<std::uint8_t*>(buffer));
        return static_cast<int>(copied);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        g_log.error(false, L"EntityLoader: can't read the sheet file '%ls'", m_path.c_str());
    }
    return 0;
}

// ---- EntityHolder ---------------------------------------------------------------------------

EntityHolder::EntityHolder(EntityProcessor*& processor, std::uint16_t category, DataMeaning meaning)
    : EntityProvider(ptHolder, meaning, processor, category, userSheet())
{
}

int EntityHolder::weight() const
{
    return EntityProvider::weight() + static_cast<int>(MpvEntities::weight());
}

std::wstring EntityHolder::dump()
{
    std::wstring text = EntityProvider::dump();
    text += L"  |idCateg.| idSheet| idxPlot| idxMeat|idxModel|flag|numPoint|\n";
    for (int i = 0; i < size(); ++i) {
        const MpvData& e = (*this)[i];
        text += velm::platform::formatWide(L"  |%8u|%8u|%8u|%8u|%8u|0x%02X|%8d|\n", unsigned(e.ids.m_category),
                                           unsigned(e.ids.m_sheet), unsigned(e.ids.m_plot), unsigned(e.ids.m_entity),
                                           unsigned(e.ids.m_model), unsigned(e.ids.m_flags), e.count);
    }
    return text;
}

int EntityHolder::crop(const MpvIds& id, int n)
{
    MpvData* entity = find(id);
    if (!entity)
        return 0;
    const int c = entity->count;
    const int drop = std::abs(n);
    if (drop >= c - 1) {
        entity->count = 0;
        return drop - c + 1;
    }
    if (n > 0)
        std::copy(entity->points + n, entity->points + c, entity->points);
    entity->count = c - drop;
    return 0;
}

TmRect<int> EntityHolder::unionBorder(const std::vector<MpvIds>* ids) const
{
    geometry::Border border;
    for (int i = 0; i < size(); ++i) {
        const MpvData& e = (*this)[i];
        if (ids && std::find(ids->begin(), ids->end(), static_cast<const MpvIds&>(e.ids)) == ids->end())
            continue;
        for (int k = 0; k < e.count; ++k)
            border.enlarge(e.points[k]);
    }
    return border.isEmpty() && border.x1() > border.x2() ? TmRect<int>() : border.rect();
}

bool EntityHolder::_get(int, const Shape& area, const DataSet& dataSet)
{
    if (m_meaning < dmText || m_meaning > dmArea)
        return false;
    convertor::PlanarProjector& projector = m_processor->projector();
    const geometry::Border& target = area.planarBorder();
    geometry::Border bounds;
    for (int i = 0; i < size(); ++i) {
        const MpvData& e = (*this)[i];
        if (!dataSet.has(e.ids.m_model) || e.count <= 0)
            continue;
        if (m_meaning == dmText || m_meaning == dmIcon) {
            m_pt.sowFirst(e.points[0]);
            projector.projectF(m_pt, m_meaning);
            if (m_pt.count() == 0 || !target.isPointIn(m_pt.data()[0]) ||
                (area.useZone() && !area.planarZone().isPtInArea(m_pt.data()[0], -1)))
                continue;
        } else {
            m_pt.insert(e.points, e.count);
            projector.projectF(m_pt, m_meaning);
            if (m_pt.count() == 0)
                continue;
            bounds.init(m_pt.data(), static_cast<unsigned>(m_pt.count()));
            if (!target.hasIntersect(bounds.rect()) ||
                (area.useZone() && !area.planarZone().hasIntersect(bounds.rect())))
                continue;
        }
        if (!deliver(e.ids, e.ids.m_model, e.ids.m_flags, e.text))
            return true;
    }
    return true;
}

bool EntityHolder::_get(const std::vector<MpvIds>& ids)
{
    for (const MpvIds& id : ids) {
        const MpvData* e = find(id);
        if (!e)
            continue;
        m_pt.insert(e->points, e->count);
        if (!deliver(e->ids, e->ids.m_model, e->ids.m_flags, e->text))
            break;
    }
    return true;
}

// ---- DataProvider ---------------------------------------------------------------------------

DataProvider::DataProvider(const CategorySet& categories) : m_categories(categories) {}

DataProvider::~DataProvider() = default;

namespace {

bool providerLess(const std::unique_ptr<EntityProvider>& a, const std::unique_ptr<EntityProvider>& b)
{
    return a->idCategory() != b->idCategory() ? a->idCategory() < b->idCategory() : a->idSheet() < b->idSheet();
}

} // namespace

void DataProvider::sortProviders()
{
    std::stable_sort(m_providers.begin(), m_providers.end(), providerLess);
}

void DataProvider::configure(const AtlasComposer& atlas, bool dropUser)
{
    std::vector<std::unique_ptr<EntityProvider>> kept;
    for (std::unique_ptr<EntityProvider>& provider : m_providers)
        if (provider->type() == EntityProvider::ptHolder && !dropUser)
            kept.push_back(std::move(provider));
    m_providers.clear();
    // The kept user holders return to the list whatever happens below, so user objects and
    // highlights never vanish with a failed reconfiguration.
    struct PutBack {
        DataProvider& self;
        std::vector<std::unique_ptr<EntityProvider>>& kept;
        ~PutBack()
        {
            for (std::unique_ptr<EntityProvider>& provider : kept)
                self.m_providers.push_back(std::move(provider));
            self.sortProviders();
        }
    } putBack{*this, kept};

    m_pPool = std::make_unique<MefPool>();
    try {
        for (const auto& [id, category] : m_categories.categories())
            if (category.cacheCount > 0 && category.cacheSize > 0)
                m_pPool->addDriver(id, category.cacheCount, category.cacheSize);
        const AtlasCategoriser& categoriser = AtlasCategoriser::cat(atlas);
        std::wstring previous;
        bool first = true;
        TmRect<int> rect;
        for (const AtlasCategoriser::SheetCategory& item :
             categoriser.engineCategoryItems(AtlasCategoriser::FileGraphic, AtlasComposer::SheetOpen)) {
            if (first || item.sheetId != previous) {
                rect = atlas.sheet(item.sheetId).boundary;
                previous = item.sheetId;
                first = false;
            }
            m_providers.push_back(std::make_unique<EntityLoader>(m_processor, item.number, item.sheetIndex,
                                                                 m_pPool->driver(item.number), item.file, rect));
        }
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        g_log.error(false, L"DataProvider: the map sheets could not all be configured");
    } catch (const std::bad_cast&) {
        g_log.error(false, L"DataProvider: the atlas lists no sheet files");
    }
}

EntityProvider* DataProvider::provider(std::uint16_t category, std::uint16_t sheet) const
{
    const auto found = std::lower_bound(
        m_providers.begin(), m_providers.end(), std::make_pair(category, sheet),
        [](const std::unique_ptr<EntityProvider>& p, std::pair<std::uint16_t, std::uint16_t> key) {
            return p->idCategory() != key.first ? p->idCategory() < key.first : p->idSheet() < key.second;
        });
    return found != m_providers.end() && (*found)->idCategory() == category && (*found)->idSheet() == sheet
               ? found->get()
               : nullptr;
}

CategoryState DataProvider::createCategory(std::uint16_t id, DataMeaning meaning, int)
{
    if (provider(id, userSheet()))
        return csExists;
    m_providers.push_back(std::make_unique<EntityHolder>(m_processor, id, meaning));
    sortProviders();
    return csDone;
}

CategoryState DataProvider::destroyCategory(std::uint16_t id)
{
    for (auto it = m_providers.begin(); it != m_providers.end(); ++it)
        if ((*it)->idCategory() == id) {
            m_providers.erase(it);
            return csDone;
        }
    return csExists;
}

EntityHolder* DataProvider::categoryHolder(std::uint16_t id) const
{
    EntityProvider* found = provider(id, userSheet());
    return found && found->type() == EntityProvider::ptHolder ? static_cast<EntityHolder*>(found) : nullptr;
}

void DataProvider::loadMeatShape(EntityProcessor& processor, int zoom, const Shape& area, const DataSet& dataSet)
{
    m_processor = &processor;
    const CategorySet::OneCategory* category = m_categories.category(dataSet.idCategory());
    if (!category)
        return;
    const int floor = category->band(zoom);
    for (const std::unique_ptr<EntityProvider>& provider : m_providers)
        if (provider->idCategory() == dataSet.idCategory())
            provider->get(floor, area, dataSet);
}

void DataProvider::loadMeatIds(EntityProcessor& processor, const std::vector<MpvIds>& ids, bool sort)
{
    m_processor = &processor;
    std::vector<MpvIds> batch;
    for (std::size_t i = 0; i < ids.size();) {
        batch.clear();
        const MpvIds& head = ids[i];
        while (i < ids.size() && batch.size() < 100 && ids[i].m_category == head.m_category &&
               ids[i].m_sheet == head.m_sheet)
            batch.push_back(ids[i++]);
        if (sort)
            std::sort(batch.begin(), batch.end(), idsLess);
        if (EntityProvider* found = provider(head.m_category, head.m_sheet))
            found->get(batch);
    }
}

int DataProvider::meatEntities(std::uint16_t category, std::uint16_t sheet, std::uint16_t plot) const
{
    EntityProvider* found = provider(category, sheet);
    return found ? found->meatEntities(plot) : 0;
}

int DataProvider::extraData(std::uint16_t category, std::uint16_t sheet, void* buffer, int size) const
{
    EntityProvider* found = provider(category, sheet);
    return found ? found->extraData(buffer, size) : 0;
}

std::size_t DataProvider::weight(std::uint16_t category) const
{
    std::size_t total = category == 0 && m_pPool ? m_pPool->weight() : 0;
    for (const std::unique_ptr<EntityProvider>& provider : m_providers)
        if (category == 0 || provider->idCategory() == category)
            total += static_cast<std::size_t>(provider->weight());
    return total;
}

std::wstring DataProvider::dump() const
{
    std::wstring text;
    for (const std::unique_ptr<EntityProvider>& provider : m_providers)
        text += provider->dump() + L"\n";
    return text;
}

void DataProvider::suspend()
{
    if (m_pPool)
        m_pPool->suspend();
}

} // namespace magma
