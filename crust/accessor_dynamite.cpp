#include "crust/accessor_dynamite.h"

#include "crust/full_retriever.h"
#include "crust/paver_drawer.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/eclipse.h"

#include <algorithm>

namespace crust {

namespace {

// Two road pieces whose ends lie this close on both axes are one line for their label.
constexpr int kJoinDistance = 7;

// Whether the line turns back at point i: the directions before and after it differ by more than
// 150 degrees.
bool turnsBack(const TmPoint<int>* p, unsigned i)
{
    const double ax = p[i].x - p[i - 1].x, ay = p[i].y - p[i - 1].y;
    const double bx = p[i + 1].x - p[i].x, by = p[i + 1].y - p[i].y;
    const double dot = ax * bx + ay * by;
    return dot < 0 && dot * dot > 0.75 * (ax * ax + ay * ay) * (bx * bx + by * by);
}

// A joined line that turns back on itself (two carriageways joined at their common end) goes to
// the placement as the runs between its turns, so that no label folds over itself.
void appendUnfolded(const geometry::VectorC& line, laytext::lineSet& lines)
{
    const TmPoint<int>* p = line.points();
    unsigned start = 0;
    for (unsigned i = 1; i + 1 < line.count(); ++i)
        if (turnsBack(p, i)) {
            lines.emplace_back(p + start, i - start + 1);
            start = i;
        }
    lines.emplace_back(p + start, line.count() - start);
}

} // namespace

AccessorDynamite::AccessorDynamite(FullRetriever& retriever)
    : ptolemaios::Accessor("Dynamite", kIdentifier), m_retriever(retriever),
      m_pPaver(std::make_unique<laytext::paver>()), m_pUnitor(std::make_unique<geometry::VectorUnitor>())
{
    m_pUnitor->m_join = kJoinDistance;
    setDynamiteMode(Flat);
}

AccessorDynamite::~AccessorDynamite()
{
    suspend();
}

void AccessorDynamite::setDynamiteMode(Mode mode)
{
    m_mode = mode;
    // A tilted view gets one horizontal label per text, lifted above its anchor.
    const bool tilted = mode == Tilted;
    m_pPaver->paramSet(laytext::paver::simpleMode, tilted ? 1 : 0);
    m_pPaver->paramSet(laytext::paver::simpleLift, tilted ? kTiltedLift : 0);
    m_pPaver->paramSet(laytext::paver::straightPieces, 1);
}

void AccessorDynamite::initScene(const TmRect<int>& rect)
{
    if (m_held)
        return;
    m_origin = TmPoint<int>(0, 0);
    m_area = rect;
    m_pPaver->initScene(rect);
    m_pUnitor->clear(true);
}

void AccessorDynamite::moveScene(const TmSize<int>& by)
{
    m_pPaver->moveScene(by.cx, by.cy);
}

void AccessorDynamite::joinScene(const TmPoint<int>& origin, const TmRect<int>& area)
{
    m_origin = origin;
    m_area = area;
    const TmRect<int>& scene = m_pPaver->scene();
    const int reach = kDrawReach;
    m_pPaver->joinPart(TmRect<int>(area.x0 > scene.x0 ? area.x0 + reach : scene.x0,
                                   area.y0 > scene.y0 ? area.y0 + reach : scene.y0,
                                   area.x1 < scene.x1 ? area.x1 - reach : scene.x1,
                                   area.y1 < scene.y1 ? area.y1 - reach : scene.y1));
}

geometry::VectorC AccessorDynamite::scenePoints(const magma::MpvData& entity)
{
    const unsigned count = entity.count > 0 ? static_cast<unsigned>(entity.count) : 0u;
    if (m_origin.x == 0 && m_origin.y == 0)
        return geometry::VectorC(entity.points, count);
    m_moved.assign(entity.points, entity.points + count);
    for (TmPoint<int>& point : m_moved)
        if (point != TmPoint<int>::invalid())
            point = scenePoint(point);
    return geometry::VectorC(m_moved);
}

PaverDrawer* AccessorDynamite::_ensureCategory(const ptolemaios::Drawer* drawer)
{
    if (!drawer)
        return nullptr;
    std::unique_ptr<PaverDrawer>& category = m_categories[drawer];
    if (!category)
        category = std::make_unique<PaverDrawer>(*this, *drawer);
    return category.get();
}

bool AccessorDynamite::initModel(const ptolemaios::DrawerFarm& farm, unsigned short model)
{
    if (m_held)
        return false;
    PaverDrawer** slots[] = {&m_pStreetName, &m_pHouseNumber, &m_pRoadNumber, &m_pPointName};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const auto purpose = static_cast<DrawerPurpose>(FullRetriever::kStreetName + i);
        const ptolemaios::Drawer* drawer = farm.drawer(model, dmText, purpose);
        PaverDrawer* category = _ensureCategory(drawer);
        *slots[i] = category;
        if (category) {
            // The farm selected the drawer's face for the cabinet's zoom: the label style follows.
            category->refresh(*drawer);
            any = true;
        }
    }
    m_iconSize = TmSize<int>(0, 0);
    if (m_mode == Flat) {
        const ptolemaios::Drawer* icon = farm.drawer(model, dmIcon, dpMain);
        if (icon && icon->status() >= dsVisible)
            m_iconSize = ptolemaios::Eclipse::iconSize(*icon);
    }
    m_retriever.init();
    m_entities.clear(false);
    return any;
}

void AccessorDynamite::reserveIcon(const ptolemaios::DrawerFarm& farm, const magma::MpvData& entity)
{
    if (m_held || m_mode != Flat || entity.type != dmIcon || entity.count < 1)
        return;
    const ptolemaios::Drawer* icon = farm.drawer(entity.ids.m_model, dmIcon, dpMain);
    if (icon && icon->status() >= dsVisible)
        m_pPaver->reserveIcon(scenePoint(entity.points[0]), ptolemaios::Eclipse::iconSize(*icon));
}

void AccessorDynamite::addEntity(const magma::MpvData& entity)
{
    m_entities.append(OneDato{0, &entity});
}

void AccessorDynamite::pave()
{
    if (m_entities.count() == 0)
        return;
    switch (m_entities[0].m_pEntity->type) {
    case dmIcon:
        if (!m_pPointName)
            return;
        for (int i = 0; i < m_entities.count(); ++i) {
            const magma::MpvData& entity = *m_entities[i].m_pEntity;
            const std::uint16_t index = m_retriever.retrieve(FullRetriever::kPointName, entity.ids);
            if (index != FullRetriever::_undef)
                m_pPaver->placeAlongPoint(m_pPointName, m_retriever.label(index, FullRetriever::kPointName),
                                          scenePoint(entity.points[0]), m_iconSize);
        }
        break;
    case dmLine:
        paveRoadLabels();
        break;
    default:
        break;
    }
}

void AccessorDynamite::paveJoined(PaverDrawer* style, int purpose, bool roadNumber)
{
    OneDato* data = m_entities.data();
    const int n = m_entities.count();
    for (int i = 0; i < n; ++i)
        data[i].m_key = m_retriever.retrieve(purpose, data[i].m_pEntity->ids);
    // Stable, so pieces of one text keep the order they were loaded in.
    std::stable_sort(data, data + n, [](const OneDato& a, const OneDato& b) { return a.m_key < b.m_key; });

    const auto place = [&](std::uint16_t key) {
        if (m_pUnitor->count() == 0)
            return;
        m_pUnitor->unite();
        laytext::lineSet lines;
        for (int v = 0; v < m_pUnitor->count(); ++v)
            if (m_pUnitor->vector(v).count() > 0)
                appendUnfolded(m_pUnitor->vector(v), lines);
        const std::wstring& text = m_retriever.label(key, purpose);
        if (roadNumber)
            m_pPaver->placeRoadNumber(style, text, lines);
        else
            m_pPaver->placeAlongLine(style, text, lines);
        m_pUnitor->clear(false);
    };
    m_pUnitor->clear(false);
    std::uint16_t current = FullRetriever::_undef;
    for (int i = 0; i < n && data[i].m_key != FullRetriever::_undef; ++i) {
        if (data[i].m_key != current) {
            place(current);
            current = data[i].m_key;
        }
        const magma::MpvData& entity = *data[i].m_pEntity;
        m_pUnitor->addVector(scenePoints(entity));
    }
    place(current);
}

void AccessorDynamite::paveRoadLabels()
{
    if (m_pStreetName)
        paveJoined(m_pStreetName, FullRetriever::kStreetName, false);
    if (m_pRoadNumber)
        paveJoined(m_pRoadNumber, FullRetriever::kRoadNumber, true);
    if (m_pHouseNumber) {
        std::vector<std::wstring> numbers;
        for (int i = 0; i < m_entities.count(); ++i) {
            const magma::MpvData& entity = *m_entities[i].m_pEntity;
            const std::uint16_t index = m_retriever.retrieve(FullRetriever::kHouseNumber, entity.ids);
            if (index == FullRetriever::_undef)
                continue;
            numbers.clear();
            m_retriever.labelHouseNumbers(index, numbers);
            m_pPaver->placeHouseNumbers(m_pHouseNumber, numbers, scenePoints(entity));
        }
    }
}

bool AccessorDynamite::draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view))
        return false;
    m_pDrawTool = &eclipse;
    if (m_area == m_pPaver->scene())
        m_pPaver->drawScene();
    else
        m_pPaver->drawScene(m_area, kDrawReach);
    m_pDrawTool = nullptr;
    return true;
}

void AccessorDynamite::startDraw(const PaverDrawer& category) const
{
    if (m_pDrawTool)
        m_pDrawTool->changeDrawer(category);
}

void AccessorDynamite::textDraw(const wchar_t* text, const TmPoint<int>& at, const TmSize<int>& size,
                                ptolemaios::TextAtom::Layers layers) const
{
    if (!m_pDrawTool)
        return;
    // An area drawn alone keeps only its own pixels: letters away from it are left out.
    const TmRect<int> clip(m_area.x0 - m_origin.x, m_area.y0 - m_origin.y, m_area.x1 - m_origin.x,
                           m_area.y1 - m_origin.y);
    m_pDrawTool->addText(text, TmPoint<int>(at.x - m_origin.x, at.y - m_origin.y), size, layers,
                         m_area == m_pPaver->scene() ? nullptr : &clip);
}

void AccessorDynamite::suspend()
{
    m_pPaver->freeScene();
    m_pUnitor->clear(true);
    m_entities.clear(true);
    m_pStreetName = m_pHouseNumber = m_pRoadNumber = m_pPointName = nullptr;
    m_categories.clear();
}

int AccessorDynamite::weight() const
{
    int points = 0;
    for (int v = 0; v < m_pUnitor->count(); ++v)
        points += static_cast<int>(m_pUnitor->vector(v).count());
    return 12 * m_pUnitor->count() + 8 * (m_entities.capacity() + points) + 16;
}

} // namespace crust
