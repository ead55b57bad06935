#pragma once

// Where one label may stand and whether that place is still free. A label is one or more
// straight pieces (fragments), each a strip of some thickness along a segment carrying a run of
// the label's characters. A candidate is one way of laying the label with a score; a label case
// holds the text and its candidates with the preferred one last. The collider keeps the pieces
// of the labels accepted in one scene in a region quadtree. Screen pixels, y downwards.

#include "common/rovenna_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "label_layout/category.h"
#include "label_layout/lay_vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace laytext_engine {

class ROVENNA_EXPORT fragment {
public:
    fragment() = default;
    // Characters first..last of the label along the centre line from begin to end.
    fragment(unsigned first, unsigned last, int thickness, const TmPoint<int>& begin, const TmPoint<int>& end);
    fragment(const fragment&) = default;
    fragment& operator=(const fragment&) = default;
    virtual ~fragment();
    bool operator==(const fragment& other) const;

    TmRect<int> border() const
    {
        const int ax = m_dx < 0 ? -m_dx : m_dx, ay = m_dy < 0 ? -m_dy : m_dy;
        return TmRect<int>(
            (m_begin.x < m_end.x ? m_begin.x : m_end.x) - ax, (m_begin.y < m_end.y ? m_begin.y : m_end.y) - ay,
            (m_begin.x > m_end.x ? m_begin.x : m_end.x) + ax, (m_begin.y > m_end.y ? m_begin.y : m_end.y) + ay);
    }
    // Whether the other piece touches this one. Deliberately not symmetric: the collider always
    // asks the stored piece with the new one as argument.
    bool collision(const fragment& other) const;
    // The same with the borders of both pieces already at hand.
    bool collision(const fragment& other, const TmRect<int>& ownBorder, const TmRect<int>& otherBorder) const;
    std::wstring text(const std::wstring& label) const;
    void dump() const;

    const TmPoint<int>& begin() const { return m_begin; }
    const TmPoint<int>& end() const { return m_end; }
    int dx() const { return m_dx; }
    int dy() const { return m_dy; }
    unsigned from() const { return m_from; }
    unsigned to() const { return m_to; }
    // The piece moved by that many pixels.
    void move(int dx, int dy)
    {
        m_begin = TmPoint<int>(m_begin.x + dx, m_begin.y + dy);
        m_end = TmPoint<int>(m_end.x + dx, m_end.y + dy);
    }

protected:
    static bool lineCollision(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // The ten tests of edges, end caps and centre lines against each other.
    bool edgeContact(const fragment& other) const;

private:
    TmPoint<int> m_begin{0, 0};
    TmPoint<int> m_end{0, 0};
    // Offset from the centre line to the strip's long edges.
    int m_dx = 0;
    int m_dy = 0;
    unsigned m_from = 0;
    unsigned m_to = 0;
};

class ROVENNA_EXPORT candidate {
public:
    struct beadPair {
        double x = 0;
        double y = 0;
        int segment = 0;
    };

    candidate() = default;
    explicit candidate(const fragment& piece) : m_frags{piece} {}
    candidate(const candidate&) = default;
    candidate& operator=(const candidate&) = default;
    candidate(candidate&&) = default;
    candidate& operator=(candidate&&) = default;
    virtual ~candidate();

    void placeHorizontally(int width, int thickness, const TmPoint<int>& centre, int score, unsigned textLength);
    void placeAlongLine(const std::vector<int>& widths, int thickness, const layVector& line, const _position& position,
                        bool straight);

    void draw(const std::wstring& text, laytext::category* style) const;
    // Draws the pieces whose border comes within reach of that rectangle; the others draw no
    // pixel there.
    void draw(const std::wstring& text, laytext::category* style, const TmRect<int>& near, int reach) const;
    void dump() const;

    const std::vector<fragment>& frags() const { return m_frags; }
    int getScore() const { return m_score; }
    // The rectangle round the borders of all pieces; empty (x0 > x1) without one.
    TmRect<int> border() const;
    void move(int dx, int dy);

    // The point at that length from P towards Q; invalid when the length exceeds factor times |PQ|.
    static TmPoint<int> movePoint(const TmPoint<int>& p, const TmPoint<int>& q, int length, double factor);
    // Headings of p2 - p1 and p4 - p3 differ by more than 22.5 and less than 157.5 degrees.
    static bool sharpAngle(const TmPoint<int>& p1, const TmPoint<int>& p2, const TmPoint<int>& p3,
                           const TmPoint<int>& p4);

protected:
    // The segment on which the position lies; -1 when it lies past the line.
    static int placeAlongLineFindLineIdx(const layVector& line, const _position& position);
    static void placeAlongLineFindBeadCenters(const std::vector<int>& widths, const layVector& line,
                                              const _position& position, int segment, std::vector<beadPair>& beads);
    static void placeAlongLineStreighten(const std::vector<int>& widths, std::vector<beadPair>& beads);
    void placeAlongLineBeads2Frags(const std::vector<beadPair>& beads, int thickness, const std::vector<int>& widths);

private:
    std::vector<fragment> m_frags;
    int m_score = 0;
};

// Counts the label cases that share one label; only a penalty for shared labels reads it.
class ROVENNA_EXPORT instanceCount {
public:
    virtual ~instanceCount();
    void addInstance() { ++m_count; }
    void removeInstance() { --m_count; }
    bool canDestroy() const { return m_count < 2; }
    int instancePenalty() const { return m_count * case_penalty; }
    int count() const { return m_count; }

    static int case_penalty;

private:
    int m_count = 0;
};

class ROVENNA_EXPORT labelCase {
public:
    labelCase(instanceCount* counter, const std::wstring& text, const fragment* piece = nullptr);
    labelCase(const labelCase& other);
    labelCase& operator=(const labelCase& other);
    virtual ~labelCase();

    // The line must outlive the case's collision tests: the candidates are laid on it as they
    // are asked for.
    void placeAlongLine(const std::vector<int>& widths, int labelLength, int thickness, const layVector& line,
                        int directionWeight, int preferredCentre, int distanceWeight, unsigned maxCandidates,
                        bool straight);
    // A ring of up to count candidates around the centre of the label whose left end is given.
    void placeHorizontally(int width, int thickness, const TmPoint<int>& leftEnd, int step, int ringPenalty,
                           unsigned count);
    void placeHorizNoSpider(int width, int thickness, const TmPoint<int>& leftEnd);

    const candidate& best() const;
    int getScore() const;
    // Drops the preferred candidate; false when none remains (or none was there).
    bool tryAnother();
    // Keeps only the preferred candidate.
    void strip();
    // Every candidate moved by that many pixels.
    void move(int dx, int dy);
    void draw(laytext::category* style) const;
    void dump() const;

    bool empty() const { return m_plc.empty(); }
    // Every candidate, the preferred one last.
    const std::vector<candidate>& candidates() const;
    const std::wstring& text() const { return m_text; }

private:
    // Candidates along a line are laid when first asked for, since a label mostly takes one of
    // its first few; they are laid from the preferred end, so the laid ones are always those from
    // `laidFrom` on. The line is borrowed from the placement call, which also resolves the
    // collisions; copies of the case and strip lay what they keep and forget it.
    struct pendingLine {
        std::vector<int> widths;
        const layVector* line = nullptr;
        int thickness = 0;
        bool straight = false;
        std::vector<_position> positions; // one per candidate, in the candidates' order
        std::size_t laidFrom = 0;
    };

    void release();
    void lay(std::size_t index) const;
    void layAll() const;
    void forgetLine() const { m_pending.line = nullptr; }

    mutable std::vector<candidate> m_plc;
    mutable pendingLine m_pending;
    instanceCount* m_counter = nullptr;
    std::wstring m_text;
};

class ROVENNA_EXPORT collider {
public:
    collider();
    virtual ~collider();
    collider(const collider&) = delete;
    collider& operator=(const collider&) = delete;

    // Starts a scene: the tree is kept and emptied while the rectangle stays the same.
    void initScene(const TmRect<int>& scene);
    void free();
    // Whether the preferred candidate leaves the bounds (the scene unless limited) or touches a
    // piece already inserted.
    bool collide(const labelCase& label) const;
    // New labels lie within that rectangle until the next initScene.
    void limit(const TmRect<int>& bounds) { m_bounds = bounds; }
    void insert(const labelCase& label);

    const TmRect<int>& scene() const { return m_scene; }

private:
    struct node;
    // The border of an accepted piece, and the next piece of the node list that holds it.
    struct stored {
        TmRect<int> border;
        int next;
    };
    // Appends a node for that rectangle to the tree's nodes; its index.
    int build(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int depth);
    bool search(int index, const fragment& piece, const TmRect<int>& border) const;

    // The nodes of the tree, the root first and the four children of a node side by side; empty
    // until the first initScene.
    std::vector<node> m_nodes;
    // The pieces of the scene, in the order inserted, and their borders, which the nodes' lists
    // chain; apart, so that the borders a search passes over lie close together.
    std::vector<fragment> m_frags;
    std::vector<stored> m_pieces;
    TmRect<int> m_scene;
    TmRect<int> m_bounds;
};

} // namespace laytext_engine
