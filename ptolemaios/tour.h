#pragma once

// Vehicle tours: the track of one vehicle on the map, a bounded history of positions drawn as a
// trail of marks joined by dots, a head symbol at the newest position (optionally turned and
// with a shadow) and a text label beside the head.
//
// TourList holds the tours of one map view with the shared mark symbols, their spacing and the
// clipper; Tour is one track in a ring buffer; TourLayer draws the list over one view, keeping its
// trails between frames; AccessorTour draws the list over the map at every redraw level with a
// layer of its own. The tracker names tours after its vehicles and sets their display parameters
// by name (TourList::setParam).
//
// Trails are drawn position by position in the order the positions came (over all tours), then
// each tour's newest mark, head and label, tour by tour: so the newest movement lies on top, and
// a frame that adds positions draws only their segments onto the trails kept from the frame
// before, which gives the same picture as drawing every trail anew. The tops (newest marks, heads
// and labels) are kept over the trails in a picture of their own: a frame draws again only the
// small parts where a top moved or changed its looks, or the trails below grew, each part from the
// trails up with every top over it in order, clipped to the part.

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/item_set.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "ptolemaios/accessor.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/pixmap_set.h"
#include "ptolemaios/quad_clipper.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace magma {
class ViewBase;
}

namespace ptolemaios {

class Album;
class TourLayer;
class TourList;

// A read-only picture set that tours share: the marks or the heads tinted in one colour, made
// once for every tour of that colour.
class SharedPixmaps {
public:
    SharedPixmaps() : m_set(std::make_shared<const PixmapSet>()) {}
    explicit SharedPixmaps(std::shared_ptr<const PixmapSet> set) : m_set(std::move(set)) {}

    const PixmapData& operator[](int index) const { return (*m_set)[index]; }
    int count() const { return m_set->count(); }
    operator const PixmapSet&() const { return *m_set; }

private:
    std::shared_ptr<const PixmapSet> m_set;
};

// The mark image of a position: 0 the small dot, 1 an ordinary position, 2 to 9 event marks
// chosen by the caller.
enum PositionType : std::uint16_t { ptDot = 0, ptOrdinary = 1, ptLastMark = 9 };

struct Position {
    TmPoint<int> point;
    std::uint32_t value = 0;
    std::uint16_t tag = 0;
    PositionType type = ptOrdinary;
};

// One hit of find.
struct PositionInfo {
    std::uint32_t tour = 0;
    std::uint32_t value = 0;
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
};

using PositionInfos = ItemSet<PositionInfo, 16>;

class ROVENNA_EXPORT Tour {
public:
    // Display parameters by name.
    enum VariableKey : int {
        vkNone = 0,
        vkBufferPositionFile = 1,
        vkBufferDotFile = 2,
        vkBufferSymbolDifference = 3,
        vkTourMaxPositions = 4,
        vkTourHeadFile = 5,
        vkTourHeadColour = 6,
        vkTourHeadOpacity = 7,
        vkTourHeadIndex = 8,
        vkTourHeadAngle = 9,
        vkTourHeadShadowDifferenceX = 10,
        vkTourHeadShadowDifferenceY = 11,
        vkTourHeadShadowOpacity = 12,
        vkTourLabel = 13,
        vkTourLabelColour = 14,
        vkTourLabelOpacity = 15,
        vkTourLabelDifferenceX = 16,
        vkTourLabelDifferenceY = 17,
        vkTourTailColour = 18,
        vkTourTailOpacity = 19
    };
    static constexpr int unlimitedTour = 0;

    // The key of a parameter name (any letter case, aliases included); vkNone for others.
    static VariableKey variableKey(const char* name);

    Tour(TourList& list, unsigned id, int maxPositions);
    Tour(const Tour&) = delete;
    Tour& operator=(const Tour&) = delete;
    virtual ~Tour();

    unsigned id() const { return m_id; }
    void show(bool shown);
    bool isShown() const { return m_shown; }
    int maxPositions() const { return m_maxPositions; }
    int numPositions() const { return m_count; }
    // The i-th newest position (0 the newest; past the oldest, the oldest). An empty tour has
    // none: the invalid point with value, tag and type 0.
    Position position(int i) const;
    // The list's count of appended positions when the i-th newest came (0 for none): it orders
    // the trails' segments over all tours.
    std::uint64_t serial(int i) const;
    void resetPositions();
    // 0 keeps every position (growing by 1024); a negative limit is ignored.
    void setMaxPositions(int maxPositions);
    void appendPosition(const TmPoint<int>& point, unsigned value, unsigned short tag, PositionType type);
    void setParam(VariableKey key, const std::wstring& value);
    // Re-tints the ten marks from the list's symbols.
    void tintMarks();

    void find(const TmPoint<int>& point, const magma::ViewBase& view, PositionInfos& hits);

    // Display state, for callers and tests.
    const PixmapSet& heads() const { return m_heads; }
    const PixmapSet& label() const { return m_label; }
    const PixmapSet& marks() const { return m_marks; }
    const velm::Colour& headColour() const { return m_headColour; }
    const velm::Colour& labelColour() const { return m_labelColour; }
    const velm::Colour& tailColour() const { return m_tailColour; }
    int headOpacity() const { return m_headOpacity; }
    int labelOpacity() const { return m_labelOpacity; }
    int tailOpacity() const { return m_tailOpacity; }
    int shadowOpacity() const { return m_shadowOpacity; }
    int headIndex() const { return m_headIndex; }
    double headAngle() const { return m_headAngle; }
    TmPoint<int> labelDifference() const { return TmPoint<int>(m_labelDx, m_labelDy); }
    TmPoint<int> shadowDifference() const { return TmPoint<int>(m_shadowDx, m_shadowDy); }

private:
    friend class TourLayer;
    enum ClipFlags : int { cfKept = 1, cfHead = 2, cfLabel = 4 };

    // The head image to draw, or null.
    const PixmapData* headImage() const;
    // Clips the track to the list's view quadrilateral: 0 when hidden or nothing is kept, else
    // the flags.
    int _clip(const magma::ViewBase& view);
    // Draws the dots from a to b; false when b lies closer to a than the spacing.
    bool drawDots(PixmapData& target, const TmPoint<int>& a, const TmPoint<int>& b) const;
    // The mark of a kept point at `at`: an ordinary one points from the point marked before it
    // to the next kept point, or is a dot when it is the first.
    void drawMark(PixmapData& target, const Position& p, const TmPoint<int>& at, const TmPoint<int>* previous,
                  const TmPoint<int>& next) const;
    // The head, its shadow and the label at `head` (a point of the whole picture of that size), as
    // the flags ask, into a target that is the part of the whole picture from `origin` on.
    void drawHead(PixmapData& target, const TmPoint<int>& head, int flags, const TmSize<int>& whole,
                  const TmPoint<int>& origin) const;
    // Every pixel drawHead may draw.
    TmRect<int> headBox(const TmPoint<int>& head, int flags, const TmSize<int>& whole) const;
    // The label's top left corner: it faces into the picture.
    TmPoint<int> labelCorner(const TmPoint<int>& head, const TmSize<int>& whole) const;
    // How far any turn of the picture about its hot spot reaches from its point: its farthest
    // corner, and a pixel for the rounding.
    static int reach(const PixmapData& picture);
    void tintHeads();
    void drawLabel(const std::wstring& text);
    void tintLabel();

    unsigned m_id;
    bool m_shown = true;
    int m_labelDx = 16;
    int m_labelDy = 16;
    // The tinted head images, then their untinted sources.
    SharedPixmaps m_heads;
    // [0] the tinted label, [1] its source.
    PixmapSet m_label;
    SharedPixmaps m_marks;
    // The head pictures as given, tinted into m_heads.
    std::shared_ptr<const PixmapSet> m_headSources;
    velm::Colour m_headColour;
    velm::Colour m_labelColour{224, 208, 0};
    velm::Colour m_tailColour;
    int m_headOpacity = 255;
    int m_labelOpacity = 223;
    int m_tailOpacity = 255;
    int m_shadowOpacity = 0;
    int m_headIndex = 0;
    double m_headAngle = 0;
    int m_shadowDx = 0;
    int m_shadowDy = 0;
    int m_maxPositions = 0;
    int m_count = 0;
    int m_capacity = 0;
    int m_newest = -1;
    std::unique_ptr<Position[]> m_positions;
    std::unique_ptr<std::uint64_t[]> m_serials;
    // The text the label was drawn from: the tracker sends it with every position.
    std::wstring m_labelText;
    bool m_labelDrawn = false;
    // Counts the changes of the head's, the label's and the marks' looks.
    std::uint64_t m_looks = 0;
    TourList* m_list;
};

class ROVENNA_EXPORT TourList {
public:
    static constexpr int kSymbols = 10;

    explicit TourList(Album& album);
    TourList(const TourList&) = delete;
    TourList& operator=(const TourList&) = delete;
    virtual ~TourList();

    // Ids may repeat; the map view makes tours with maxPositions 1.
    void addTour(unsigned id, int maxPositions);
    void deleteTour(unsigned id);
    // The first tour with that id, or null.
    Tour* operator[](unsigned id) const;

    void appendPosition(unsigned id, const TmPoint<int>& point, unsigned value, unsigned short tag, PositionType type);
    void appendPositions(unsigned id, const std::vector<TmPoint<int>>& points);
    void appendPositions(unsigned id, const std::vector<Position>& positions);
    void resetPositions(unsigned id);
    void setShow(unsigned id, bool show);
    // The dot and position symbols and the spacing belong to the list and change every tour;
    // other parameters go to the tours with that id.
    void setParam(unsigned id, const char* name, const std::wstring& value);

    void draw(PixmapData& target, const magma::ViewBase& view);
    PositionInfos find(const TmPoint<int>& point, const magma::ViewBase& view);

    const PixmapData& pixmapData(int i) const { return (*m_symbols)[i]; }
    int symbolDifference() const { return m_symbolDifference; }
    bool isEmpty() const { return m_empty; }
    int count() const { return static_cast<int>(m_tours.size()); }
    // The folder of "sign.mca" in the album's picture folder, with a final separator.
    std::wstring imageFolder() const;
    // A name without a folder is taken from imageFolder. False when nothing could be loaded.
    bool loadPixmap(Pixmap& target, const std::wstring& name) const;
    bool loadPixmap(PixmapSet& target, const std::wstring& name) const;

    Album& album() const { return m_album; }
    QuadClipper<Position>& clipper() { return m_clipper; }
    const std::list<std::unique_ptr<Tour>>& tours() const { return m_tours; }
    // Counts every change after which a kept trail no longer shows its tour: a tour deleted,
    // cleared, cut by its limit, shown or hidden, or its marks or their spacing changed.
    std::uint64_t generation() const { return m_generation; }
    void changed() { ++m_generation; }
    std::uint64_t nextSerial() { return ++m_serial; }
    // The view quadrilateral (planar) from the screen corners, widened by 3 %.
    static void viewQuad(const magma::ViewBase& view, QuadClipper<Position>& clipper);

    // The built-in pictures: the ten symbols and the head.
    static void builtInSymbol(int i, Pixmap& out);
    static void builtInHead(Pixmap& out);

    // The clipper's quadrilateral for find, taken anew when the view reloads or has none.
    void updateQuad(const magma::ViewBase& view);

    // How strongly a colour tints a tour's pictures (of 255).
    static constexpr int kTintLevel = 128;
    // Pictures tinted in a colour, made once and shared by every tour that asks for the same
    // sources in the same colour (a fleet's vehicles mostly share one): the ten marks from the
    // list's symbols, or the heads (tinted copies followed by the sources) from head pictures.
    SharedPixmaps tintedMarks(const velm::Colour& tint);
    SharedPixmaps tintedHeads(const std::shared_ptr<const PixmapSet>& sources, const velm::Colour& tint);
    // The head pictures of a head file parameter: "default" the built-in head, else the file's
    // pictures (read anew each time), or one empty picture for an empty name or a file that
    // cannot be loaded. The same pictures come back as the same set, so that their tints are shared.
    std::shared_ptr<const PixmapSet> headSources(const std::wstring& value);

private:
    // The tours with that id, in the order they were added.
    const std::vector<Tour*>& toursOf(unsigned id) const;
    void resetSymbol(int i, const std::wstring& file);
    SharedPixmaps tinted(const std::shared_ptr<const PixmapSet>& sources, const velm::Colour& tint, bool withSources);

    // One tinted set: the sources it was made from (held, so that their address names only them)
    // and the colour.
    struct Tinted {
        std::shared_ptr<const PixmapSet> sources;
        velm::Colour tint;
        std::shared_ptr<const PixmapSet> set;
    };

    Album& m_album;
    // Replaced, never changed in place: a new set of symbols has new tints.
    std::shared_ptr<const PixmapSet> m_symbols;
    std::vector<Tinted> m_tinted;
    std::shared_ptr<const PixmapSet> m_builtInHead;
    std::shared_ptr<const PixmapSet> m_noHead;
    // The pictures last read from each head file.
    std::unordered_map<std::wstring, std::shared_ptr<const PixmapSet>> m_headFiles;
    QuadClipper<Position> m_clipper;
    std::list<std::unique_ptr<Tour>> m_tours;
    // The tours of each id in the order they were added: every position of a fleet finds its
    // tour by id, which a walk over the list made linear in the fleet.
    std::unordered_map<unsigned, std::vector<Tour*>> m_byId;
    int m_symbolDifference = 12;
    bool m_empty = true;
    std::uint64_t m_generation = 0;
    std::uint64_t m_serial = 0;
};

class ROVENNA_EXPORT TourLayer {
public:
    explicit TourLayer(TourList& list);
    TourLayer(const TourLayer&) = delete;
    TourLayer& operator=(const TourLayer&) = delete;
    ~TourLayer();

    // Draws the tours over the target, which holds the map below them. At the overlay-only level,
    // with the view, the map and the trails' contents as at the frame before, only the positions
    // that came since are drawn onto the kept trails, and only the heads and labels that changed,
    // or lie over what changed, are drawn again over them; otherwise everything anew.
    void draw(PixmapData& target, const magma::ViewBase& view);
    // The same picture over a target that holds this layer's last one (as draw or drawChanges
    // left it, over the same map): only the parts that changed since are written. False, with
    // nothing drawn, when the layer cannot go on from its last picture (as draw then draws
    // everything anew).
    bool drawChanges(PixmapData& target, const magma::ViewBase& view);
    // Every trail anew straight into the target, keeping nothing.
    void drawWhole(PixmapData& target, const magma::ViewBase& view);
    // How often every trail was drawn anew.
    int rebuilds() const { return m_rebuilds; }
    // The parts of the picture drawn again at the last draw that kept its trails.
    const std::vector<TmRect<int>>& redrawn() const { return m_redrawn; }

private:
    // What a tour draws over every trail: its newest mark (unless the head stands in for it), its
    // head and its label. Equal tops draw the same pixels.
    struct Top {
        bool shown = false;
        bool mark = false;
        PositionType type = ptOrdinary;
        TmPoint<int> at;
        bool havePrevious = false;
        TmPoint<int> previous;
        int flags = 0;
        TmPoint<int> head;
        std::uint64_t looks = 0;
        // Every pixel the top may draw.
        TmRect<int> box;
        bool operator==(const Top&) const = default;
    };

    // One tour's trail as far as it is drawn. The newest kept point waits for the next one: its
    // mark points there; the dots up to it are drawn.
    struct Trace {
        std::uint64_t lastSerial = 0;
        bool fed = false;
        Position lastFed;
        bool pending = false;
        Position newest;
        TmPoint<int> newestAt;
        bool dotsToNewest = false;
        bool havePrevious = false;
        TmPoint<int> previous;
        // The top drawn into the shown picture.
        Top top;
        // How far the tour's marks reach, for the looks they had then.
        int reach = 0;
        std::uint64_t reachLooks = 0;
        // The newest kept point gets no mark: an ordinary position closer than the spacing.
        bool newestSkipped() const { return havePrevious && !dotsToNewest && newest.type == ptOrdinary; }
    };

    void reset(const magma::ViewBase& view);
    // Whether the kept trails and the shown picture go on from the last frame: the overlay-only
    // level, with the view, the map and the trails' contents as at the frame before.
    bool goesOn(const PixmapData& target, const magma::ViewBase& view) const;
    // The positions that came since drawn onto the kept trails, and the shown picture brought up to them.
    void update(const magma::ViewBase& view, bool anew);
    // Copies the marked tiles of the source (as large as the layer's pictures) into the target.
    void copyTiles(const std::vector<std::uint8_t>& tiles, const PixmapData& source, PixmapData& target) const;
    // Draws the segments of the positions not drawn yet, over all tours in the order they came.
    void drawNewer(PixmapData& target, const magma::ViewBase& view);
    void feed(Tour& tour, Trace& trace, const Position& position, PixmapData& target, const magma::ViewBase& view);
    void keep(Tour& tour, Trace& trace, const Position& kept, PixmapData& target, const magma::ViewBase& view);
    // The newest kept points' marks, the heads and the labels.
    void drawTops(PixmapData& target, const magma::ViewBase& view);
    Top topOf(const Tour& tour, const Trace& trace, const magma::ViewBase& view, const TmSize<int>& whole) const;
    // Draws the top into a target that is the part of the whole picture from `origin` on.
    static void drawTop(PixmapData& target, const Tour& tour, const Top& top, const TmSize<int>& whole,
                        const TmPoint<int>& origin);
    // Brings the shown picture up to the kept trails and the tops of now (anew: all of it).
    void updateShown(const magma::ViewBase& view, bool anew);
    // Marks the segment from a to b with everything the tour draws about its ends as changed.
    void touch(const Tour& tour, Trace& trace, const TmPoint<int>& a, const TmPoint<int>& b);
    // Marks the tiles under the rectangle.
    void markTiles(std::vector<std::uint8_t>& tiles, const TmRect<int>& rect) const;

    TourList& m_list;
    QuadClipper<Position> m_quad;
    QuadClipper<Position> m_clipper;
    std::unordered_map<const Tour*, Trace> m_traces;
    // The map below the tours with the trails drawn so far.
    Pixmap m_kept;
    // The kept picture with the tops over it: the picture the target gets.
    Pixmap m_shown;
    std::vector<velm::Colour> m_scratchPixels;
    // The parts of the kept picture the trails changed at this frame, a few small rectangles (or
    // their bounds once there are many).
    std::vector<TmRect<int>> m_fresh;
    std::vector<TmRect<int>> m_redrawn;
    // Tiles of the picture: where the kept trails differ from the map, and where the shown
    // picture may differ from it.
    static constexpr int kTile = 32;
    int m_tilesAcross = 0;
    int m_tilesDown = 0;
    std::vector<std::uint8_t> m_trailTiles;
    std::vector<std::uint8_t> m_shownTiles;
    // Where the shown picture may differ from the map at this frame or the one before.
    std::vector<std::uint8_t> m_changedTiles;
    // The last update drew every top again (within m_changedTiles), not parts of them.
    bool m_allTops = false;
    bool m_valid = false;
    std::uint64_t m_generation = 0;
    int m_rebuilds = 0;
    // Set while drawing into the kept picture: every drawing is marked as changed.
    bool m_keeping = false;
};

class ROVENNA_EXPORT AccessorTour : public Accessor {
public:
    explicit AccessorTour(TourList& list);
    ~AccessorTour() override;

    // False when nothing may be drawn now or the list has no tour.
    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;
    bool drawChanges(Eclipse& eclipse, const magma::ViewBase& view) const override;

private:
    TourList& m_list;
    std::unique_ptr<TourLayer> m_layer;
};

} // namespace ptolemaios
