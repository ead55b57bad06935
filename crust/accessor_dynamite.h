#pragma once

// The labels of a map view: street names along roads, road numbers, house numbers and the names
// of point objects. During a reload the view hands it, category by category and model by model,
// the entities in the label band of the window; it looks their texts up through the retriever,
// joins road pieces that carry the same text and gives everything to the label paver, whose
// scene of placed labels is free of collisions. When the view draws, the paver draws the scene
// back through the label styles into the view's draw tool.

#include "common/rovenna_export.h"
#include "common/geometry/vector_unitor.h"
#include "common/item_set.h"
#include "common/tm_rect.h"
#include "common/tm_size.h"
#include "label_layout/paver.h"
#include "magma/mpv_entities.h"
#include "ptolemaios/accessor.h"
#include "ptolemaios/text_atom.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ptolemaios {
class Drawer;
class DrawerFarm;
} // namespace ptolemaios

namespace crust {

class FullRetriever;
class PaverDrawer;

class ROVENNA_EXPORT AccessorDynamite : public ptolemaios::Accessor {
public:
    enum Mode : std::int32_t { Flat = 1, Tilted = 2 };
    // Drawing order of map texts, left out while the view drags.
    static constexpr unsigned kIdentifier = 0x1A0;
    static constexpr int kTiltedLift = 24;
    // How far a label's drawn pixels (its halo) may reach beyond its border.
    static constexpr int kDrawReach = 8;

    struct OneDato {
        std::uint16_t m_key = 0;
        const magma::MpvData* m_pEntity = nullptr;
    };

    explicit AccessorDynamite(FullRetriever& retriever);
    AccessorDynamite(const AccessorDynamite&) = delete;
    AccessorDynamite& operator=(const AccessorDynamite&) = delete;
    ~AccessorDynamite() override;

    void setDynamiteMode(Mode mode);
    Mode dynamiteMode() const { return m_mode; }

    // Starts a new scene over the label band of the window.
    void initScene(const TmRect<int>& rect);
    // A pan of a plan view keeps the scene: its labels move with the picture by that many
    // pixels, those wholly out of the window are dropped, and the labels of what comes into view
    // join them (see laytext::paver::moveScene) until the next initScene.
    void moveScene(const TmSize<int>& by);
    // An area of the window (window pixels) drawn alone into pixels of their own whose top-left
    // lies at origin: the entities handed in next hold those pixels, their labels join the scene
    // as it stands within the area, off its inner edges by as far as a label's pixels reach (so
    // that no area drawn before misses a piece of one), and draw draws the labels that reach the
    // area. The whole window at origin (0, 0) ends it.
    void joinScene(const TmPoint<int>& origin, const TmRect<int>& area);
    // While held, the scene stays as it is: a new scene, models and entities are passed over.
    void holdScene(bool held) { m_held = held; }
    // Prepares the run of one model; false when the model has no label drawer at all.
    bool initModel(const ptolemaios::DrawerFarm& farm, unsigned short model);
    // Keeps the icon the point is drawn with free of every label of the scene; the view reserves
    // all drawn icons before it places the first label.
    void reserveIcon(const ptolemaios::DrawerFarm& farm, const magma::MpvData& entity);
    void addEntity(const magma::MpvData& entity);
    // Lays out the gathered run.
    void pave();

    bool draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const override;
    // Called by the label styles while the paver draws.
    void startDraw(const PaverDrawer& category) const;
    void textDraw(const wchar_t* text, const TmPoint<int>& at, const TmSize<int>& size,
                  ptolemaios::TextAtom::Layers layers = ptolemaios::TextAtom::BothLayers) const;
    void stopDraw() const {}

    // Drops the scene, the gathered entities and every label style.
    void suspend();
    int weight() const;

    const laytext::paver& paver() const { return *m_pPaver; }

protected:
    PaverDrawer* _ensureCategory(const ptolemaios::Drawer* drawer);

    // The four label purposes as the drawers number them.
    PaverDrawer* m_pStreetName = nullptr;
    PaverDrawer* m_pHouseNumber = nullptr;
    PaverDrawer* m_pRoadNumber = nullptr;
    PaverDrawer* m_pPointName = nullptr;
    // The size of the icon the model's points are drawn with in a flat view; empty for none.
    TmSize<int> m_iconSize{0, 0};

private:
    void paveRoadLabels();
    // Street names and road numbers: pieces with the same text joined into one label run.
    void paveJoined(PaverDrawer* style, int purpose, bool roadNumber);
    // The entity's points in the scene's pixels.
    geometry::VectorC scenePoints(const magma::MpvData& entity);
    TmPoint<int> scenePoint(const TmPoint<int>& point) const
    {
        return TmPoint<int>(point.x + m_origin.x, point.y + m_origin.y);
    }

    FullRetriever& m_retriever;
    mutable ptolemaios::Eclipse* m_pDrawTool = nullptr;
    std::unique_ptr<laytext::paver> m_pPaver;
    Mode m_mode = Flat;
    ItemSet<OneDato, 512> m_entities;
    std::map<const ptolemaios::Drawer*, std::unique_ptr<PaverDrawer>> m_categories;
    std::unique_ptr<geometry::VectorUnitor> m_pUnitor;
    // Where the part whose entities come in lies in the scene (see joinScene).
    TmPoint<int> m_origin{0, 0};
    TmRect<int> m_area{0, 0, -1, -1};
    std::vector<TmPoint<int>> m_moved;
    bool m_held = false;
};

} // namespace crust
