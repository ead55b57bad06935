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

    // The one child that wholly holds the border, or -1 when it touches or crosses a centre line.
    int childHolding(const TmRect<int>& b) const
    {
        if (!children[0])
            return -1;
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
              std::numeric_limits<int>::max())
{
}

collider::~collider() = default;

std::unique_ptr<collider::node> collider::build(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                                int depth)
{
    auto n = std::make_unique<node>();
    const std::int64_t cx = x0 + (x1 - x0) / 2;
    const std::int64_t cy = y0 + (y1 - y0) / 2;
    n->cx = static_cast<int>(cx);
    n->cy = static_cast<int>(cy);
    if (std::max(x1 - x0, y1 - y0) > 50 && depth < kMaxDepth) {
        n->children[0] = build(x0, y0, cx, cy, depth + 1);
        n->children[1] = build(cx, y0, x1, cy, depth + 1);
        n->children[2] = build(x0, cy, cx, y1, depth + 1);
        n->children[3] = build(cx, cy, x1, y1, depth + 1);
    }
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
        for (int c = n->childHolding(b); c >= 0; c = n->childHolding(b))
            n = n->children[c].get();
        n->frags.push_back(f);
        n->borders.push_back(b);
    }
}

bool collider::search(const node& n, const fragment& piece, const TmRect<int>& b)
{
    for (std::size_t i = 0; i < n.frags.size(); ++i)
        if (n.frags[i].collision(piece, n.borders[i], b))
            return true;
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
