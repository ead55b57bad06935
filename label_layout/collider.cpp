// The collider: a quadtree over the scene of the labels laid so far, asked whether a new label
// would overlap one of them.

#include "label_layout/placement.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace laytext_engine {

// ---------------------------------------------------------------------------------------------
// Collider

struct collider::node {
    std::vector<fragment> frags;
    std::vector<TmRect<int>> borders;  // of the pieces, in the same order
    std::unique_ptr<node> children[4]; // left-top, right-top, left-bottom, right-bottom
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
    // The one child that wholly holds the border, or -1 when it touches or crosses a centre line
    // or the node has no children (yet: nothing lies below it then).
    int childHolding(const TmRect<int>& b) const { return children[0] ? quarterHolding(b) : -1; }
};

namespace {

// Beyond this depth nodes stay leaves, so that a very large scene cannot build millions of
// nodes; pieces then gather in the deepest nodes, which changes no answer.
constexpr int kMaxDepth = 10;

} // namespace

collider::collider()
    : m_scene(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
              std::numeric_limits<int>::max())
{
}

collider::~collider() = default;

// One node of the tree; its children are made only when a piece goes below it, so that a new
// scene costs one node rather than the whole tree down to its deepest level. Pieces land in the
// same nodes as in a tree built whole.
std::unique_ptr<collider::node> collider::build(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                                int depth)
{
    auto n = std::make_unique<node>();
    n->cx = static_cast<int>(x0 + (x1 - x0) / 2);
    n->cy = static_cast<int>(y0 + (y1 - y0) / 2);
    n->x0 = x0;
    n->y0 = y0;
    n->x1 = x1;
    n->y1 = y1;
    n->depth = depth;
    return n;
}

void collider::initScene(const TmRect<int>& scene)
{
    if (m_root && scene == m_scene) {
        free();
        return;
    }
    m_scene = scene;
    m_root = build(scene.x0, scene.y0, scene.x1, scene.y1, 0);
}

void collider::free()
{
    std::vector<node*> stack;
    if (m_root)
        stack.push_back(m_root.get());
    while (!stack.empty()) {
        node* n = stack.back();
        stack.pop_back();
        n->frags.clear();
        n->borders.clear();
        for (auto& c : n->children)
            if (c)
                stack.push_back(c.get());
    }
}

void collider::insert(const labelCase& label)
{
    if (!m_root || label.empty())
        return;
    for (const fragment& f : label.best().frags()) {
        const TmRect<int> b = f.border();
        node* n = m_root.get();
        for (;;) {
            if (std::max(n->x1 - n->x0, n->y1 - n->y0) <= 50 || n->depth >= kMaxDepth)
                break;
            const int c = n->quarterHolding(b);
            if (c < 0)
                break;
            if (!n->children[0]) {
                const std::int64_t cx = n->cx, cy = n->cy;
                n->children[0] = build(n->x0, n->y0, cx, cy, n->depth + 1);
                n->children[1] = build(cx, n->y0, n->x1, cy, n->depth + 1);
                n->children[2] = build(n->x0, cy, cx, n->y1, n->depth + 1);
                n->children[3] = build(cx, cy, n->x1, n->y1, n->depth + 1);
            }
            n = n->children[c].get();
        }
        n->frags.push_back(f);
        n->borders.push_back(b);
    }
}

bool collider::search(const node& n, const fragment& piece, const TmRect<int>& b)
{
    // Most pieces of a node lie elsewhere: their borders are passed over here, without a call.
    for (std::size_t i = 0; i < n.borders.size(); ++i) {
        const TmRect<int>& a = n.borders[i];
        if (a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0)
            continue;
        if (n.frags[i].collision(piece, a, b))
            return true;
    }
    if (!n.children[0])
        return false;
    const int only = n.childHolding(b);
    if (only >= 0)
        return search(*n.children[only], piece, b);
    const bool leftPair = !(b.x0 > n.cx), rightPair = !(b.x1 < n.cx);
    const bool topPair = !(b.y0 > n.cy), bottomPair = !(b.y1 < n.cy);
    return (leftPair && topPair && search(*n.children[0], piece, b)) ||
           (rightPair && topPair && search(*n.children[1], piece, b)) ||
           (leftPair && bottomPair && search(*n.children[2], piece, b)) ||
           (rightPair && bottomPair && search(*n.children[3], piece, b));
}

bool collider::collide(const labelCase& label) const
{
    if (label.empty())
        return false;
    for (const fragment& f : label.best().frags()) {
        const TmRect<int> b = f.border();
        if (b.x0 < m_scene.x0 || b.y0 < m_scene.y0 || b.x1 > m_scene.x1 || b.y1 > m_scene.y1)
            return true;
        if (m_root && search(*m_root, f, b))
            return true;
    }
    return false;
}

} // namespace laytext_engine
