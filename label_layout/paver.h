#pragma once

// Places the labels of one drawing of a map view and draws them. Per scene: initScene with the
// screen rectangle, then the labels of points, street lines, road numbers, house numbers and
// areas one by one with their style, then drawScene as often as the view draws. Labels are
// accepted in the order they come: an accepted label keeps its place and later ones find room
// around it. Screen pixels; style metrics in 1/64 pixel.

#include "common/rovenna_export.h"
#include "common/geometry/vector_c.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "common/tm_size.h"
#include "label_layout/category.h"
#include "label_layout/dictionary.h"
#include "label_layout/lay_vector.h"
#include "label_layout/placement.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace laytext {

// The lines (or areas) of one label, in order; a line without points is passed over.
using lineSet = std::vector<geometry::VectorC>;

class ROVENNA_EXPORT paver {
public:
    // A fixed underlying type: callers may pass any index, which the accessors bound.
    enum setIdx : int {
        lineStep = 0,
        directionWeight = 1,
        distanceWeight = 2,
        lineCandidates = 3,
        ringStep = 4,
        ringPenalty = 5,
        ringCandidates = 6,
        lineMargin = 7,
        repeatSpacing = 8,
        straightPieces = 9,
        unused10 = 10,
        unused11 = 11,
        fitShortLines = 12,
        simpleMode = 13,
        simpleLift = 14,
        paramCount = 15
    };

    paver();
    virtual ~paver();
    paver(const paver&) = delete;
    paver& operator=(const paver&) = delete;

    void resetParams();
    // An index outside the table is ignored (and reads as 0); values are stored unchecked.
    void paramSet(setIdx index, int value);
    int paramGet(setIdx index) const;
    int paramMin(setIdx index) const;
    int paramMax(setIdx index) const;

    void initScene(const TmRect<int>& scene);
    void freeScene();
    // Keeps the scene for a pan: every label (and reserved icon) moved by that many pixels with
    // the picture, those then wholly outside the scene dropped. The labels placed from then on
    // until the next initScene join the kept ones: besides staying off every piece, a label keeps
    // off the held labels of its text and style by the gap a line's repeated labels keep (by its
    // own length for the names of points and house numbers), so that what comes into view again
    // does not repeat a name shown beside it.
    void moveScene(int dx, int dy);
    // After moveScene: the labels placed so far are held ones, and the labels placed next lie
    // within that part of the scene.
    void joinPart(const TmRect<int>& part);
    // Draws the labels whose border comes within reach of that rectangle.
    void drawScene(const TmRect<int>& near, int reach);

    // A style handed to a place operation must live until the scene ends.
    // A point's name; with the size of the icon drawn centred on the point, the name goes beside
    // the icon as the style aligns it (the mirrored side when that place is taken), never over it.
    void placeAlongPoint(category* style, const std::wstring& text, const TmPoint<int>& point,
                         const TmSize<int>& icon = TmSize<int>(0, 0));
    // Keeps a drawn icon of that size centred on the point free of the labels placed after it.
    void reserveIcon(const TmPoint<int>& point, const TmSize<int>& icon);
    void placeAlongLine(category* style, const std::wstring& text, const lineSet& lines);
    void placeRoadNumber(category* style, const std::wstring& text, const lineSet& lines);
    // Start right, start left, end right, end left, following the line's points on the screen.
    void placeHouseNumbers(category* style, const std::vector<std::wstring>& numbers, const geometry::VectorC& line);
    void placeIntoArea(category* style, const std::wstring& text, const lineSet& areas);
    void drawScene();

    // The accepted labels per style, in the order their styles first placed one.
    using placedList = std::vector<std::pair<category*, std::vector<laytext_engine::labelCase>>>;
    const placedList& placed() const { return m_placed; }
    const TmRect<int>& scene() const { return m_scene; }

protected:
    bool placeHoriz(category* style, const std::wstring& text, const TmPoint<int>& point,
                    laytext_engine::instanceCount* counter);
    void placeOneArea(category* style, const std::wstring& text, const TmPoint<int>& leftEnd,
                      laytext_engine::instanceCount* counter);
    bool placeOneLine(category* style, const std::wstring& text, const laytext_engine::layVector& line,
                      int preferredCentre, laytext_engine::instanceCount* counter, const std::vector<int>& widths,
                      int labelLength);
    void placeLineLong(category* style, const std::wstring& text, const laytext_engine::layVector& line,
                       const std::vector<int>& widths, int labelLength);
    void placeLineShort(category* style, const std::wstring& text, const laytext_engine::layVector& line);
    bool solveCollisions(category* style, laytext_engine::labelCase& label, bool dropNegative);
    category* storeCat(category* source, std::unique_ptr<category> copy, unsigned level);
    static int computeLabelLens(const category* style, const std::wstring& text, std::vector<int>& widths);
    static bool canSplitLabel(const std::wstring& text, std::wstring& first, std::wstring& second);
    static bool mustSwap(const geometry::VectorC& a, const geometry::VectorC& b);

private:
    struct param {
        int value;
        int min;
        int max;
    };

    int p(setIdx index) const { return m_params[index].value; }
    std::vector<laytext_engine::labelCase>& placedOf(category* style);

    // Brings the collider the icons and labels kept that meet the part new labels go to, once
    // after a move or a new part.
    void fillCollider();
    // Holds every label placed; after a move only those placed since the last hold are added.
    void holdPlaced(bool anew);
    // Whether the label repeats a held one too closely (see moveScene).
    bool repeatsHeld(const category* style, const laytext_engine::labelCase& label) const;

    laytext_engine::collider m_collider;
    // The collider holds every piece that can touch a new label; after a move it is filled again
    // when a label is placed next.
    bool m_colliderFilled = true;
    // The part of the scene new labels go to after a move (see joinPart).
    TmRect<int> m_part;
    placedList m_placed;
    // After moveScene: the held labels' borders by text, with their style.
    bool m_extending = false;
    std::unordered_map<std::wstring, std::vector<std::pair<const category*, TmRect<int>>>> m_held;
    // How many labels of each style (as m_placed lists them) m_held holds.
    std::vector<std::size_t> m_heldCounts;
    // The gap a label keeps off held ones of its text; negative: its own length.
    int m_repeatGap = -1;
    std::vector<std::pair<category*, std::vector<std::unique_ptr<category>>>> m_smaller;
    std::vector<param> m_params;
    TmRect<int> m_scene;
    std::vector<std::wstring> m_placedTexts;
    // The boxes of the icons reserved, which a moved scene keeps with its labels.
    std::vector<laytext_engine::fragment> m_icons;
    laytext_engine::dictionary m_dictionary;
};

} // namespace laytext
