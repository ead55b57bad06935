#include "label_layout/paver.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace laytext {

using laytext_engine::labelCase;
using laytext_engine::layVector;

namespace {

// Style metrics from 1/64 pixel to whole pixels.
int px(unsigned v6b)
{
    return static_cast<int>((v6b + 32) >> 6);
}

// Road numbers and house numbers need only one stretch per line.
constexpr int kCoarseStep = 100000;

} // namespace

paver::paver()
{
    resetParams();
}

paver::~paver()
{
    freeScene();
}

void paver::resetParams()
{
    m_params = {
        {5, 1, 1000},     {300, 0, 100000}, {100, 0, 100000}, {30, 1, 50},      {10, 0, 100000},
        {100, 0, 100000}, {15, 1, 50},      {5, 0, 1000},     {300, 0, 100000}, {0, 0, 1},
        {0, 0, 0},        {0, 0, 0},        {1, 0, 1},        {0, 0, 1},        {0, 0, 10000},
    };
}

void paver::paramSet(setIdx index, int value)
{
    if (index >= 0 && static_cast<std::size_t>(index) < m_params.size())
        m_params[index].value = value;
}

int paver::paramGet(setIdx index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_params.size() ? m_params[index].value : 0;
}

int paver::paramMin(setIdx index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_params.size() ? m_params[index].min : 0;
}

int paver::paramMax(setIdx index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_params.size() ? m_params[index].max : 0;
}

void paver::initScene(const TmRect<int>& scene)
{
    freeScene();
    m_scene = scene;
    m_collider.initScene(scene);
}

void paver::freeScene()
{
    m_extending = false;
    m_colliderFilled = true;
    m_held.clear();
    m_heldCounts.clear();
    m_collider.free();
    m_smaller.clear();
    m_placed.clear();
    m_placedTexts.clear();
    m_icons.clear();
}

void paver::moveScene(int dx, int dy)
{
    for (auto& entry : m_placed) {
        std::vector<labelCase>& labels = entry.second;
        for (labelCase& label : labels)
            label.move(dx, dy);
        labels.erase(std::remove_if(labels.begin(), labels.end(),
                                    [this](const labelCase& label) {
                                        const TmRect<int> b = label.best().border();
                                        return b.x1 < m_scene.x0 || b.x0 > m_scene.x1 || b.y1 < m_scene.y0 ||
                                               b.y0 > m_scene.y1;
                                    }),
                     labels.end());
    }
    // The collider holds the icons and the labels kept, each whole while a piece of it shows.
    for (laytext_engine::fragment& icon : m_icons)
        icon.move(dx, dy);
    m_icons.erase(std::remove_if(m_icons.begin(), m_icons.end(),
                                 [this](const laytext_engine::fragment& icon) {
                                     const TmRect<int> b = icon.border();
                                     return b.x1 < m_scene.x0 || b.x0 > m_scene.x1 || b.y1 < m_scene.y0 ||
                                            b.y0 > m_scene.y1;
                                 }),
                  m_icons.end());
    // The collider is filled again only when a label is next placed, and only with what lies in
    // the part it goes to (see fillCollider).
    m_collider.free();
    m_colliderFilled = false;
    m_extending = true;
    holdPlaced(true);
}

void paver::joinPart(const TmRect<int>& part)
{
    holdPlaced(false);
    m_part = TmRect<int>(std::max(part.x0, m_scene.x0), std::max(part.y0, m_scene.y0), std::min(part.x1, m_scene.x1),
                         std::min(part.y1, m_scene.y1));
    m_collider.limit(m_part);
    m_colliderFilled = false;
}

void paver::fillCollider()
{
    if (m_colliderFilled)
        return;
    // A new label lies within the part, so only the pieces that meet it can touch one.
    const auto meets = [this](const TmRect<int>& b) {
        return !(b.x1 < m_part.x0 || b.x0 > m_part.x1 || b.y1 < m_part.y0 || b.y0 > m_part.y1);
    };
    m_collider.free();
    for (const laytext_engine::fragment& icon : m_icons)
        if (meets(icon.border()))
            m_collider.insert(labelCase(nullptr, std::wstring(), &icon));
    for (const auto& entry : m_placed)
        for (const labelCase& label : entry.second)
            if (meets(label.best().border()))
                m_collider.insert(label);
    m_colliderFilled = true;
}

void paver::holdPlaced(bool anew)
{
    // Labels are only added between holds (a half name taken back was added since the last one).
    for (std::size_t i = 0; !anew && i < m_heldCounts.size(); ++i)
        anew = m_placed[i].second.size() < m_heldCounts[i];
    if (anew) {
        m_held.clear();
        m_heldCounts.clear();
    }
    if (!m_extending)
        return;
    m_heldCounts.resize(m_placed.size(), 0);
    for (std::size_t i = 0; i < m_placed.size(); ++i) {
        const auto& [style, labels] = m_placed[i];
        for (std::size_t k = m_heldCounts[i]; k < labels.size(); ++k)
            m_held[labels[k].text()].emplace_back(style, labels[k].best().border());
        m_heldCounts[i] = labels.size();
    }
}

bool paver::repeatsHeld(const category* style, const labelCase& label) const
{
    if (!m_extending)
        return false;
    const auto found = m_held.find(label.text());
    if (found == m_held.end())
        return false;
    const TmRect<int> b = label.best().border();
    const int gap = m_repeatGap >= 0 ? m_repeatGap : std::max(b.x1 - b.x0, b.y1 - b.y0);
    for (const auto& [heldStyle, r] : found->second)
        if (heldStyle == style && r.x0 - gap <= b.x1 && b.x0 <= r.x1 + gap && r.y0 - gap <= b.y1 &&
            b.y0 <= r.y1 + gap)
            return true;
    return false;
}

std::vector<labelCase>& paver::placedOf(category* style)
{
    for (auto& entry : m_placed)
        if (entry.first == style)
            return entry.second;
    m_placed.emplace_back(style, std::vector<labelCase>());
    return m_placed.back().second;
}

int paver::computeLabelLens(const category* style, const std::wstring& text, std::vector<int>& widths)
{
    style->advances6b(text, widths);
    long long sum = 0;
    for (const int width : widths)
        sum += width;
    return static_cast<int>((sum + 32) / 64);
}

bool paver::solveCollisions(category* style, labelCase& label, bool dropNegative)
{
    if (label.empty())
        return false;
    fillCollider();
    while (m_collider.collide(label) || repeatsHeld(style, label)) {
        if (!label.tryAnother())
            return false;
        if (dropNegative && label.getScore() < 0)
            return false;
    }
    label.strip();
    std::vector<labelCase>& list = placedOf(style);
    list.push_back(label);
    m_collider.insert(list.back());
    return true;
}

bool paver::placeHoriz(category* style, const std::wstring& text, const TmPoint<int>& point,
                       laytext_engine::instanceCount* counter)
{
    const int width = static_cast<int>((style->width6b(text) + 2 * style->horzBordDist6b() + 32) >> 6);
    const int thickness = static_cast<int>((style->height6b() + 2 * style->vertBordDist6b() + 32) >> 6);
    labelCase label(counter, text);
    label.placeHorizNoSpider(width, thickness, TmPoint<int>(point.x - px(style->horzBordDist6b()), point.y));
    return solveCollisions(style, label, false);
}

void paver::placeOneArea(category* style, const std::wstring& text, const TmPoint<int>& leftEnd,
                         laytext_engine::instanceCount* counter)
{
    const int width = px(style->width6b(text));
    const int height = px(style->height6b());
    labelCase label(counter, text);
    if (p(simpleMode))
        label.placeHorizNoSpider(width, height, leftEnd);
    else
        label.placeHorizontally(width, height, leftEnd, p(ringStep), p(ringPenalty),
                                static_cast<unsigned>(std::max(p(ringCandidates), 1)));
    solveCollisions(style, label, false);
}

void paver::placeAlongPoint(category* style, const std::wstring& text, const TmPoint<int>& point,
                            const TmSize<int>& icon)
{
    m_repeatGap = -1;
    const int width = px(style->width6b(text));
    const int border = px(style->horzBordDist6b());
    const int centred = point.x + border - px(style->width6b(text) / 2);
    if (icon.cx <= 0 || icon.cy <= 0) {
        placeHoriz(style, text, TmPoint<int>(centred, point.y), nullptr);
        return;
    }
    // Beside the icon, a pixel off its box: the text's strip already holds the style's margins.
    const int height = px(style->height6b() + 2 * style->vertBordDist6b());
    const int after = point.x + (icon.cx + 1) / 2 + 1 + border;
    const int before = point.x - icon.cx / 2 - 1 - border - width;
    const int below = point.y + (icon.cy + 1) / 2 + 1 + (height + 1) / 2;
    const int above = point.y - icon.cy / 2 - 1 - (height + 1) / 2;
    const int horizontal = style->horizontalAlignment();
    int vertical = style->verticalAlignment();
    // Centred both ways the name would cover the icon: it goes below it.
    if (horizontal != 1 && horizontal != 3 && vertical != 1 && vertical != 3)
        vertical = 1;
    const int y = vertical == 1 ? below : vertical == 3 ? above : point.y;
    const int mirroredY = vertical == 1 ? above : vertical == 3 ? below : point.y;
    const int x = horizontal == 1 ? after : horizontal == 3 ? before : centred;
    const int mirroredX = horizontal == 1 ? before : horizontal == 3 ? after : centred;
    if (!placeHoriz(style, text, TmPoint<int>(x, y), nullptr))
        placeHoriz(style, text, TmPoint<int>(mirroredX, mirroredY), nullptr);
}

void paver::reserveIcon(const TmPoint<int>& point, const TmSize<int>& icon)
{
    if (icon.cx <= 0 || icon.cy <= 0)
        return;
    const laytext_engine::fragment box(0, 0, icon.cy, TmPoint<int>(point.x - icon.cx / 2, point.y),
                                       TmPoint<int>(point.x + (icon.cx + 1) / 2, point.y));
    if (m_colliderFilled)
        m_collider.insert(labelCase(nullptr, std::wstring(), &box));
    m_icons.push_back(box);
}

void paver::placeRoadNumber(category* style, const std::wstring& text, const lineSet& lines)
{
    m_repeatGap = p(repeatSpacing);
    for (const geometry::VectorC& line : lines) {
        if (line.count() == 0)
            continue;
        const layVector v(line, kCoarseStep);
        placeHoriz(style, text, v.pointByLength(static_cast<int>(v.length() / 2), false), nullptr);
    }
}

void paver::placeIntoArea(category* style, const std::wstring& text, const lineSet& areas)
{
    m_repeatGap = -1;
    for (const geometry::VectorC& area : areas) {
        if (area.count() == 0)
            continue;
        const TmRect<int> b = area.border();
        placeOneArea(style, text, TmPoint<int>((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), nullptr);
        if (p(simpleMode))
            break;
    }
}

bool paver::placeOneLine(category* style, const std::wstring& text, const layVector& line, int preferredCentre,
                         laytext_engine::instanceCount* counter, const std::vector<int>& widths, int labelLength)
{
    const int thickness = static_cast<int>((style->height6b() + style->vertBordDist6b() + 32) >> 6);
    labelCase label(counter, text);
    label.placeAlongLine(widths, labelLength, thickness, line, p(directionWeight), preferredCentre, p(distanceWeight),
                         static_cast<unsigned>(std::max(p(lineCandidates), 0)), p(straightPieces) == 1);
    return solveCollisions(style, label, true);
}

void paver::placeLineLong(category* style, const std::wstring& text, const layVector& line,
                          const std::vector<int>& widths, int labelLength)
{
    const unsigned total = line.length();
    const unsigned divisor = static_cast<unsigned>(labelLength) + static_cast<unsigned>(p(repeatSpacing));
    // A label of no width with no spacing would repeat without end: it is laid once.
    const unsigned n = std::max(divisor ? total / divisor : 1u, 1u);
    const unsigned part = total / n;
    unsigned centre = part / 2;
    for (unsigned i = 0; i < n; ++i, centre += part)
        placeOneLine(style, text, line, static_cast<int>(centre), nullptr, widths, labelLength);
}

void paver::placeAlongLine(category* style, const std::wstring& text, const lineSet& lines)
{
    m_repeatGap = p(repeatSpacing);
    if (p(simpleMode)) {
        if (std::find(m_placedTexts.begin(), m_placedTexts.end(), text) != m_placedTexts.end())
            return;
        m_placedTexts.push_back(text);
    }
    std::vector<int> widths;
    const int labelLength = computeLabelLens(style, text, widths);
    for (const geometry::VectorC& source : lines) {
        if (source.count() == 0)
            continue;
        const layVector line(source, p(lineStep));
        const int total = static_cast<int>(line.length());
        if (p(simpleMode)) {
            TmPoint<int> middle;
            line.middlePoint(middle);
            if (middle.y >= p(simpleLift))
                middle.y -= p(simpleLift);
            placeOneArea(style, text, middle, nullptr);
            return;
        }
        if (labelLength + p(lineMargin) < total)
            placeLineLong(style, text, line, widths, labelLength);
        else if (p(fitShortLines))
            placeLineShort(style, text, line);
    }
}

void paver::placeLineShort(category* style, const std::wstring& text, const layVector& line)
{
    const int total = static_cast<int>(line.length());
    const int margin = p(lineMargin);
    std::vector<int> widths;

    // A shorter form of the last word that has one.
    const std::wstring abbreviated = m_dictionary.shorten(text);
    if (abbreviated != text) {
        const int length = computeLabelLens(style, abbreviated, widths);
        if (length + margin < total) {
            placeOneLine(style, abbreviated, line, total / 2, nullptr, widths, length);
            return;
        }
    }

    // Two lines on either side of the chord.
    std::wstring first, second;
    if (canSplitLabel(text, first, second)) {
        // The copies lie a label's strip and a pixel apart, so that the two halves do not touch
        // each other: at the text height alone the strips of the halves would always meet and
        // the second half could never be placed.
        const unsigned h = static_cast<unsigned>(((style->height6b() + style->vertBordDist6b() + 32) >> 6) + 2);
        // Both copies are the chord moved sideways, so both are as long as the chord: the
        // copies are only made when the halves fit.
        const TmPoint<int> chord[2] = {line[0], line[line.count() - 1]};
        const int ta = static_cast<int>(geometry::VectorC(chord, 2).length()), tb = ta;
        std::vector<int> firstWidths, secondWidths;
        const int firstLength = computeLabelLens(style, first, firstWidths);
        const int secondLength = computeLabelLens(style, second, secondWidths);
        if (firstLength + margin < ta && secondLength + margin < tb) {
            layVector a(geometry::VectorC(chord, 2), line.step()), b = a;
            a.simplify(h, false);
            b.simplify(h, true);
            // The first half goes on the upper copy, so the two read from top to bottom.
            const bool swap = mustSwap(a, b);
            const layVector& firstLine = swap ? b : a;
            const layVector& secondLine = swap ? a : b;
            if (placeOneLine(style, first, firstLine, ta / 2, nullptr, firstWidths, firstLength) &&
                !placeOneLine(style, second, secondLine, tb / 2, nullptr, secondWidths, secondLength)) {
                // Half a name misleads: the first half goes again. Its pieces stay in the
                // collider until the scene ends.
                placedOf(style).pop_back();
            }
            return;
        }
    }

    // A smaller font, one step at a time; a style that cannot shrink is not copied.
    if (!style->canShrink())
        return;
    std::unique_ptr<category> copy(style->createNewCopy());
    if (!copy)
        return;
    unsigned level = 0;
    while (copy->canShrink()) {
        copy->shrink();
        ++level;
        const int length = computeLabelLens(copy.get(), text, widths);
        if (length + margin < total) {
            category* smaller = storeCat(style, std::move(copy), level);
            placeOneLine(smaller, text, line, total / 2, nullptr, widths, length);
            return;
        }
    }
    if (level == 0)
        return;
    const int length = computeLabelLens(copy.get(), abbreviated, widths);
    if (length + margin < total) {
        category* smaller = storeCat(style, std::move(copy), level);
        placeOneLine(smaller, abbreviated, line, total / 2, nullptr, widths, length);
    }
}

category* paver::storeCat(category* source, std::unique_ptr<category> copy, unsigned level)
{
    std::vector<std::unique_ptr<category>>* list = nullptr;
    for (auto& entry : m_smaller)
        if (entry.first == source)
            list = &entry.second;
    if (!list) {
        m_smaller.emplace_back(source, std::vector<std::unique_ptr<category>>());
        list = &m_smaller.back().second;
    }
    if (list->size() < level)
        list->resize(level);
    std::unique_ptr<category>& slot = (*list)[level - 1];
    if (!slot)
        slot = std::move(copy);
    return slot.get();
}

bool paver::canSplitLabel(const std::wstring& text, std::wstring& first, std::wstring& second)
{
    const auto separator = [&](std::size_t i) { return text[i] == L' ' || text[i] == L'-'; };
    if (text.find_first_of(L" -") == std::wstring::npos)
        return false;
    std::size_t r = text.size() / 2, l = text.size() / 2;
    for (;;) {
        std::size_t at;
        if (r < text.size() && separator(r))
            at = r;
        else if (separator(l))
            at = l;
        else {
            if (l == 0 || r + 1 >= text.size())
                return false;
            ++r;
            --l;
            continue;
        }
        if (at < 2 || text.size() - at - 1 < 2)
            return false;
        first = text.substr(0, at);
        second = text.substr(at + 1);
        return true;
    }
}

bool paver::mustSwap(const geometry::VectorC& a, const geometry::VectorC&)
{
    if (a.count() < 2)
        return false;
    return a[0].x < a[1].x || (a[0].x == a[1].x && a[0].y < a[1].y);
}

void paver::placeHouseNumbers(category* style, const std::vector<std::wstring>& numbers, const geometry::VectorC& line)
{
    m_repeatGap = -1;
    std::wstring texts[4];
    for (std::size_t i = 0; i < 4 && i < numbers.size(); ++i)
        texts[i] = numbers[i];
    std::vector<int> widths[4];
    int lengths[4];
    for (int i = 0; i < 4; ++i)
        lengths[i] = computeLabelLens(style, texts[i], widths[i]);
    const layVector coarse(line, kCoarseStep);
    const int total = static_cast<int>(coarse.length());
    const int a = static_cast<int>(std::floor(1.2 * std::max(lengths[0], lengths[1]) + 0.5));
    const int b = static_cast<int>(std::floor(1.2 * std::max(lengths[2], lengths[3]) + 0.5));
    const int s = px(style->shiftLabel6b());
    if (total < a + b + 2 * s)
        return;
    const int d = static_cast<int>((style->shiftLabel6b() + style->height6b() / 2 + 32) >> 6);
    geometry::Vector strips[4];
    if (a != 0)
        layVector::spawnLines(coarse.pointByLength(s, false), coarse.pointByLength(s + a, false), strips[0], strips[1],
                              d);
    if (b != 0)
        layVector::spawnLines(coarse.pointByLength(s, true), coarse.pointByLength(s + b, true), strips[3], strips[2],
                              d);
    for (int i = 0; i < 4; ++i) {
        if (texts[i].empty() || strips[i].count() == 0)
            continue;
        const layVector strip(strips[i], p(lineStep));
        if (lengths[i] < static_cast<int>(strip.length()))
            placeOneLine(style, texts[i], strip, lengths[i] / 2, nullptr, widths[i], lengths[i]);
    }
}

void paver::drawScene(const TmRect<int>& near, int reach)
{
    for (auto& [style, labels] : m_placed) {
        bool started = false;
        for (const labelCase& label : labels) {
            if (label.empty())
                continue;
            const TmRect<int> b = label.best().border();
            if (b.x1 + reach < near.x0 || b.x0 - reach > near.x1 || b.y1 + reach < near.y0 ||
                b.y0 - reach > near.y1)
                continue;
            if (!started)
                style->startDraw(m_scene);
            started = true;
            label.best().draw(label.text(), style, near, reach);
        }
        if (started)
            style->stopDraw();
    }
}

void paver::drawScene()
{
    for (auto& [style, labels] : m_placed) {
        style->startDraw(m_scene);
        for (const labelCase& label : labels)
            label.draw(style);
        style->stopDraw();
    }
}

} // namespace laytext
