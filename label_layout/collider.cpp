// The collider: a quadtree over the scene of the labels laid so far, asked whether a new label
// would overlap one of them.

#include "label_layout/placement.h"

#include <algorithm>
#include <limits>

namespace laytext_engine {

// ---------------------------------------------------------------------------------------------
// Collider

namespace {

constexpr int kNoChildren = -1;
constexpr int kNoPiece = -1;

} // namespace

struct collider::node {
    // Pieces kept in a node, chained through the collider's pieces, with the rectangle round all
    // their borders: a search whose border lies clear of it passes the whole list without looking
    // at a piece. The chain lives in the collider's arrays, so that a node holds no memory of its
    // own: a tree made anew costs no allocation per node, and a node moves as plain bytes.
    struct list {
        int first = kNoPiece;
        int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max();
        int x1 = std::numeric_limits<int>::min(), y1 = std::numeric_limits<int>::min();

        void add(int piece, const TmRect<int>& b, std::vector<stored>& pieces)
        {
            pieces[static_cast<std::size_t>(piece)].next = first;
            first = piece;
            x0 = std::min(x0, b.x0);
            y0 = std::min(y0, b.y0);
            x1 = std::max(x1, b.x1);
            y1 = std::max(y1, b.y1);
        }
        void clear()
        {
            first = kNoPiece;
            x0 = y0 = std::numeric_limits<int>::max();
            x1 = y1 = std::numeric_limits<int>::min();
        }
        // The order the pieces are asked in changes no answer: any contact is one.
        bool touches(const fragment& piece, const TmRect<int>& b, const std::vector<stored>& pieces,
                     const std::vector<fragment>& frags) const
        {
            if (x1 < b.x0 || b.x1 < x0 || y1 < b.y0 || b.y1 < y0)
                return false;
            // Most pieces of a list lie elsewhere: their borders are passed over here, without a
            // call.
            for (int i = first; i != kNoPiece;) {
                const stored& s = pieces[static_cast<std::size_t>(i)];
                const TmRect<int>& a = s.border;
                if (!(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) &&
                    frags[static_cast<std::size_t>(i)].collision(piece, a, b))
                    return true;
                i = s.next;
            }
            return false;
        }
    };

    // The pieces a node keeps, in two lists: those whose border reaches the vertical centre
    // line (they stand in a narrow upright band round it) and the others (lying along the
    // horizontal centre line, or in a leaf). One list for both would reach round the whole
    // cross of centre lines and be looked through by nearly every search.
    list upright;
    list others;
    // The rectangle round the borders of every piece in the node and below it: a search clear of
    // it ends here, without a look at either list or at a child.
    int sx0 = std::numeric_limits<int>::max(), sy0 = std::numeric_limits<int>::max();
    int sx1 = std::numeric_limits<int>::min(), sy1 = std::numeric_limits<int>::min();
    int children = kNoChildren; // the index of the first of the four, or none yet
    int cx = 0;
    int cy = 0;
    // The node's extent and depth, from which its children are made when a piece first goes
    // below it.
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int depth = 0;

    // The quarter that wholly holds the border, or -1 when it touches or crosses a centre line.
    int quarterHolding(const TmRect<int>& b) const
    {
        const bool left = b.x1<cx, right = b.x0> cx, top = b.y1<cy, bottom = b.y0> cy;
        if (!(left || right) || !(top || bottom))
            return -1;
        return (right ? 1 : 0) + (bottom ? 2 : 0);
    }
};

namespace {

// Beyond this depth nodes stay leaves, so that a very large scene cannot build millions of
// nodes; pieces then gather in the deepest nodes, which changes no answer.
constexpr int kMaxDepth = 10;

} // namespace

collider::collider()
    : m_scene(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
              std::numeric_limits<int>::max()),
      m_bounds(m_scene)
{
}

collider::~collider() = default;

// One node of the tree; its children are made only when a piece goes below it, so that a new
// scene costs one node rather than the whole tree down to its deepest level. Pieces land in the
// same nodes as in a tree built whole. The nodes lie in one array: a tree made anew costs a few
// growths of it rather than an allocation per node.
int collider::build(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int depth)
{
    node& n = m_nodes.emplace_back();
    n.cx = static_cast<int>(x0 + (x1 - x0) / 2);
    n.cy = static_cast<int>(y0 + (y1 - y0) / 2);
    n.x0 = x0;
    n.y0 = y0;
    n.x1 = x1;
    n.y1 = y1;
    n.depth = depth;
    return static_cast<int>(m_nodes.size()) - 1;
}

void collider::initScene(const TmRect<int>& scene)
{
    m_bounds = scene;
    if (!m_nodes.empty() && scene == m_scene) {
        free();
        return;
    }
    m_scene = scene;
    m_pieces.clear();
    m_frags.clear();
    m_nodes.clear();
    m_nodes.reserve(256);
    build(scene.x0, scene.y0, scene.x1, scene.y1, 0);
}

void collider::free()
{
    m_pieces.clear();
    m_frags.clear();
    for (node& n : m_nodes) {
        n.upright.clear();
        n.others.clear();
        n.sx0 = n.sy0 = std::numeric_limits<int>::max();
        n.sx1 = n.sy1 = std::numeric_limits<int>::min();
    }
}

void collider::insert(const labelCase& label)
{
    if (m_nodes.empty() || label.empty())
        return;
    for (const fragment& f : label.best().frags()) {
        const TmRect<int> b = f.border();
        int index = 0;
        for (;;) {
            node& n = m_nodes[static_cast<std::size_t>(index)];
            n.sx0 = std::min(n.sx0, b.x0);
            n.sy0 = std::min(n.sy0, b.y0);
            n.sx1 = std::max(n.sx1, b.x1);
            n.sy1 = std::max(n.sy1, b.y1);
            if (std::max(n.x1 - n.x0, n.y1 - n.y0) <= 50 || n.depth >= kMaxDepth)
                break;
            const int c = n.quarterHolding(b);
            if (c < 0)
                break;
            if (n.children == kNoChildren) {
                // Taken out first: building the children may move the array.
                const std::int64_t x0 = n.x0, y0 = n.y0, x1 = n.x1, y1 = n.y1, cx = n.cx, cy = n.cy;
                const int depth = n.depth + 1;
                const int first = build(x0, y0, cx, cy, depth);
                build(cx, y0, x1, cy, depth);
                build(x0, cy, cx, y1, depth);
                build(cx, cy, x1, y1, depth);
                m_nodes[static_cast<std::size_t>(index)].children = first;
            }
            index = m_nodes[static_cast<std::size_t>(index)].children + c;
        }
        node& n = m_nodes[static_cast<std::size_t>(index)];
        m_frags.push_back(f);
        m_pieces.push_back({b, kNoPiece});
        (b.x0 <= n.cx && n.cx <= b.x1 ? n.upright : n.others).add(static_cast<int>(m_pieces.size()) - 1, b, m_pieces);
    }
}

bool collider::search(int index, const fragment& piece, const TmRect<int>& b) const
{
    const node& n = m_nodes[static_cast<std::size_t>(index)];
    if (n.sx1 < b.x0 || b.x1 < n.sx0 || n.sy1 < b.y0 || b.y1 < n.sy0)
        return false;
    if (n.upright.touches(piece, b, m_pieces, m_frags) || n.others.touches(piece, b, m_pieces, m_frags))
        return true;
    if (n.children == kNoChildren)
        return false;
    const int only = n.quarterHolding(b);
    if (only >= 0)
        return search(n.children + only, piece, b);
    const bool leftPair = !(b.x0 > n.cx), rightPair = !(b.x1 < n.cx);
    const bool topPair = !(b.y0 > n.cy), bottomPair = !(b.y1 < n.cy);
    return (leftPair && topPair && search(n.children, piece, b)) ||
           (rightPair && topPair && search(n.children + 1, piece, b)) ||
           (leftPair && bottomPair && search(n.children + 2, piece, b)) ||
           (rightPair && bottomPair && search(n.children + 3, piece, b));
}

bool collider::collide(const labelCase& label) const
{
    if (label.empty())
        return false;
    for (const fragment& f : label.best().frags()) {
        const TmRect<int> b = f.border();
        if (b.x0 < m_bounds.x0 || b.y0 < m_bounds.y0 || b.x1 > m_bounds.x1 || b.y1 > m_bounds.y1)
            return true;
        if (!m_nodes.empty() && search(0, f, b))
            return true;
    }
    return false;
}

} // namespace laytext_engine
