/*
 * Lets the label placement measure, shrink and draw texts with a map text drawer. Construction and
 * refresh() copy the drawer's joined values, then set the alignment bits aside and store a left
 * and middle effect instead. Measuring reads the current values on each call, so a shrink() shows
 * in whatever depends on the label size. Drawing goes to the owning layer: startDraw() hands over
 * this drawer, and the text calls after it pass only text and position.
 */
#include "crust/paver_drawer.h"

#include "common/velm_math.h"
#include "crust/accessor_dynamite.h"
#include "ptolemaios/album.h"

namespace crust {

using ptolemaios::Properties;

namespace {

// Bits 28 to 30 of the text effect: the surround; a box needs room around the text.
constexpr int kSurroundBox = 2;
// Bits 24 to 27: horizontal and vertical alignment; left (1) and middle (2).
constexpr int kAlignmentBits = 0x0F000000;
// Left is 1 in bits 24 and 25, middle is 2 in bits 26 and 27: 1 + (2 << 2) = 9.
constexpr int kLeftMiddle = 0x09000000;

int surround(int effect)
{
    return (effect >> 28) & 7;
}

} // namespace

// The owner is held by reference, so it must outlive this object and its copies.
PaverDrawer::PaverDrawer(const AccessorDynamite& owner, const ptolemaios::Drawer& drawer)
    : ptolemaios::Drawer(*drawer.join()), m_owner(owner)
{
    refresh(drawer);
}

void PaverDrawer::refresh(const ptolemaios::Drawer& drawer)
{
    // This comes first because it overwrites the values, a shrunk height included; the settings
    // below go on top.
    ptolemaios::Drawer::operator=(*drawer.join());
    if (!drawer.hasOwnValues()) {
        // A drawer with faces joins with its first face: take the values of the face selected now.
        const ptolemaios::Album& album = drawer.album();
        const unsigned font = drawer.param(Properties::IdFont);
        setParam(Properties::FontFace, album.fontFace(font));
        setParam(Properties::FontStyle, album.fontStyle(font));
        for (const Properties::Parameter code :
             {Properties::HeightInit, Properties::HeightMin, Properties::DifferenceX6b, Properties::DifferenceY6b,
              Properties::Shrink})
            setParam(code, drawer.param(code, 0));
        for (const Properties::Parameter code :
             {Properties::ColourFill, Properties::ColourFrame, Properties::ColourText})
            setParam(code, drawer.values().param(code, velm::Colour()));
        setParam(Properties::Height, drawer.param(Properties::Height, 12));
    }
    // The placement lays every piece of a label from its left end along its centre line: the
    // piece is drawn from there, whatever alignment the style gives its other texts.
    const int effect = drawer.param(Properties::TextEffect, Properties::DefaultTextEffect);
    // Kept before the bits are replaced: an effect of 0x2A000005 leaves 0x0A000000 here and is
    // stored as 0x29000005, with its surround and low byte unchanged.
    m_alignment = effect & kAlignmentBits;
    setParam(Properties::TextEffect, (effect & ~kAlignmentBits) | kLeftMiddle);
}

PaverDrawer::PaverDrawer(const PaverDrawer& other)
    : laytext::category(other), ptolemaios::Drawer(other), m_owner(other.m_owner), m_alignment(other.m_alignment)
{
}

// The owner reference cannot be bound again, so the target keeps the owner it was built with.
PaverDrawer& PaverDrawer::operator=(const PaverDrawer& other)
{
    ptolemaios::Drawer::operator=(other);
    m_alignment = other.m_alignment;
    return *this;
}

// Reads the kept bits, since effect() now says left and middle for each style. Unset bits (0)
// count as 2: 0x04000000 gives 2 here and 1 from verticalAlignment().
int PaverDrawer::horizontalAlignment() const
{
    const int horizontal = (m_alignment >> 24) & 3;
    return horizontal == 0 ? 2 : horizontal;
}

int PaverDrawer::verticalAlignment() const
{
    const int vertical = (m_alignment >> 26) & 3;
    return vertical == 0 ? 2 : vertical;
}

PaverDrawer::~PaverDrawer() = default;

int PaverDrawer::effect() const
{
    return param(Properties::TextEffect, Properties::DefaultTextEffect);
}

int PaverDrawer::labelSize() const
{
    return param(Properties::Height, 12);
}

unsigned PaverDrawer::height6b() const
{
    const unsigned font = param(Properties::IdFont);
    const int height = album().fontYmax6b(font) - album().fontYmin6b(font);
    // The result is unsigned, so an empty or inverted font extent becomes 1 instead of zero or a
    // huge number.
    return height > 0 ? static_cast<unsigned>(height) : 1u;
}

unsigned PaverDrawer::width6b(wchar_t c) const
{
    // A nonzero low byte is a fixed advance per unit of label size, whatever the character: 40 at
    // size 12 gives 480.
    const int fixed = effect() & 0xFF;
    if (fixed != 0)
        return static_cast<unsigned>(fixed * labelSize());
    const int width = album().glyphWidth6b(param(Properties::IdFont), static_cast<unsigned>(c));
    return width > 0 ? static_cast<unsigned>(width) : 0u;
}

unsigned PaverDrawer::width6b(const std::wstring& text) const
{
    const int fixed = effect() & 0xFF;
    if (fixed != 0)
        return static_cast<unsigned>(text.size()) * static_cast<unsigned>(labelSize() * fixed);
    unsigned width = 0;
    for (const wchar_t c : text)
        width += width6b(c);
    return width;
}

unsigned PaverDrawer::horzBordDist6b() const
{
    // A negative distance can eat up the box's room: -100 with a box leaves 92, -250 is cut to 0.
    const int distance = param(Properties::DifferenceX6b, 0) + (surround(effect()) == kSurroundBox ? 192 : 0);
    return distance > 0 ? static_cast<unsigned>(distance) : 0u;
}

unsigned PaverDrawer::vertBordDist6b() const
{
    const int distance = param(Properties::DifferenceY6b, 0) + (surround(effect()) == kSurroundBox ? 64 : 0);
    return distance > 0 ? static_cast<unsigned>(distance) : 0u;
}

bool PaverDrawer::canShrink() const
{
    return labelSize() != param(Properties::HeightMin, 12);
}

// Takes a seventh off, or at least one unit, but stops exactly at the minimum, which is what
// canShrink() compares with. With a minimum of 40, 49 becomes 42, then 36 is raised to 40 and
// shrinking ends.
void PaverDrawer::shrink()
{
    const int size = labelSize();
    int smaller = velm::mulDiv(size, 6, 7);
    if (smaller == size)
        --smaller;
    smaller = std::max(smaller, param(Properties::HeightMin, 12));
    setParam(Properties::Height, smaller);
}

laytext::category* PaverDrawer::createNewCopy() const
{
    // No pointer to the copy is kept here, so the caller has to delete it. Its cache of advances
    // starts empty.
    return new PaverDrawer(*this);
}

void PaverDrawer::startDraw(const TmRect<int>&)
{
    m_owner.startDraw(*this);
}

int PaverDrawer::kerning6b(wchar_t left, wchar_t right) const
{
    if ((effect() & 0xFF) != 0)
        return 0;
    return album().kerning6b(param(Properties::IdFont), static_cast<unsigned>(left), static_cast<unsigned>(right));
}

void PaverDrawer::advances6b(const std::wstring& text, std::vector<int>& widths) const
{
    // Fixed advances need no font.
    if ((effect() & 0xFF) != 0) {
        laytext::category::advances6b(text, widths);
        return;
    }
    constexpr std::size_t kMostTexts = 2048;
    // The font id leads the key, so the same text in two fonts has two entries.
    std::wstring key(1, static_cast<wchar_t>(param(Properties::IdFont)));
    key += text;
    if (const auto found = m_advances.find(key); found != m_advances.end()) {
        widths = found->second;
        return;
    }
    laytext::category::advances6b(text, widths);
    // Emptied before the insertion, so the map never holds more than 2048 texts.
    if (m_advances.size() >= kMostTexts)
        m_advances.clear();
    m_advances.emplace(std::move(key), widths);
}

void PaverDrawer::textDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end)
{
    // The size is the signed step from begin to end, negative where the text runs left or up.
    m_owner.textDraw(text.c_str(), begin, TmSize<int>(end.x - begin.x, end.y - begin.y));
}

void PaverDrawer::textLayerDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end,
                                Layer layer)
{
    m_owner.textDraw(text.c_str(), begin, TmSize<int>(end.x - begin.x, end.y - begin.y),
                     layer == Halo ? ptolemaios::TextAtom::OutlineLayer : ptolemaios::TextAtom::LettersLayer);
}

} // namespace crust
