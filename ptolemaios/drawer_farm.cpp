// The farm of one category: its drawers by model, meaning and purpose, and the style keys that
// read and write their parameters.

#include "ptolemaios/drawer.h"

#include "common/number.h"
#include "ptolemaios/album.h"
#include "ptolemaios/text_atom.h"

#include <algorithm>
#include <cwctype>

namespace ptolemaios {

using P = Properties;

namespace {

// Folds a key to lower case for the comparisons in findKey and in the farm's own keys, which makes
// key names independent of case. Values are not folded.
std::wstring lower(const std::wstring& text)
{
    std::wstring result = text;
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(c));
    return result;
}
// How a style key is stored: a value slot, a bit field of the text effect, a colour, a resource
// named by text, or a property of the drawer itself.
enum class KeyKind {
    Number,
    Enum,
    EffectField,
    EffectFlag,
    EffectByte,
    Colour,
    Resource,
    Zoom,
    Status,
    Meaning,
    Purpose
};

// One row per text key. The kind decides which branch of modelParam and setModelParam handles it;
// the table translates between words and numbers, and mask and shift locate a field in the text
// effect word.
struct StyleKey {
    const wchar_t* key;
    KeyKind kind;
    P::Parameter code;
    const velm::StrParseTuple* table = nullptr;
    int mask = 0; // bits of the effect word
    int shift = 0;
};

// Keys must be written in lower case here, because findKey folds only the wanted key. For the zoom
// keys the code is no real parameter: 0 means the lower end and 1 the upper.
const StyleKey kKeys[] = {
    {L"zoom_min", KeyKind::Zoom, P::Parameter(0)},
    {L"zoom_max", KeyKind::Zoom, P::Parameter(1)},
    {L"line_width", KeyKind::Number, P::LineWidthInit},
    {L"line_width_min", KeyKind::Number, P::LineWidthMin},
    {L"size_shrinking", KeyKind::Number, P::Shrink},
    {L"join_type", KeyKind::Enum, P::LineJoin, magma::LineJtype},
    {L"end_type", KeyKind::Enum, P::LineEnd, magma::LineEtype},
    {L"horizontal_align", KeyKind::EffectField, P::TextEffect, magma::HorzAlign, TextAtom::EffectHorizontal},
    {L"vertical_align", KeyKind::EffectField, P::TextEffect, magma::VertAlign, TextAtom::EffectVertical},
    {L"surround", KeyKind::EffectField, P::TextEffect, magma::TSurround, TextAtom::EffectSurround},
    {L"underline", KeyKind::EffectFlag, P::TextEffect, nullptr, TextAtom::EffectUnderline},
    {L"strikeout", KeyKind::EffectFlag, P::TextEffect, nullptr, TextAtom::EffectStrikeout},
    {L"font_ratio", KeyKind::EffectByte, P::TextEffect, nullptr, 0xFF, 0},
    {L"font_outline", KeyKind::EffectByte, P::TextEffect, nullptr, 0xFF00, 8},
    {L"scale", KeyKind::Number, P::ScaleInit},
    {L"scale_min", KeyKind::Number, P::ScaleMin},
    {L"font_size", KeyKind::Number, P::HeightInit},
    {L"font_size_min", KeyKind::Number, P::HeightMin},
    {L"difference_x", KeyKind::Number, P::DifferenceX6b},
    {L"difference_y", KeyKind::Number, P::DifferenceY6b},
    {L"tinge_color", KeyKind::Colour, P::ColourTinge},
    {L"fill_color", KeyKind::Colour, P::ColourFill},
    {L"frame_color", KeyKind::Colour, P::ColourFrame},
    {L"style_color", KeyKind::Colour, P::ColourStyle},
    {L"text_color", KeyKind::Colour, P::ColourText},
    {L"filename", KeyKind::Resource, P::PictureFile},
    {L"style_pattern", KeyKind::Resource, P::PatternText},
    {L"font_face", KeyKind::Resource, P::FontFace},
    {L"font_style", KeyKind::Resource, P::FontStyle},
    {L"drawer_status", KeyKind::Status, P::Parameter(0)},
    {L"drawer_meaning", KeyKind::Meaning, P::Parameter(0)},
    {L"drawer_purpose", KeyKind::Purpose, P::Parameter(0)},
};

const StyleKey* findKey(const std::wstring& key)
{
    const std::wstring wanted = lower(key);
    for (const StyleKey& k : kKeys)
        if (wanted == k.key)
            return &k;
    return nullptr;
}

// Supplies the colour that setModelParam passes along with the written text; a code without a
// default of its own gives an empty colour.
velm::Colour defaultColour(P::Parameter code)
{
    switch (code) {
    case P::ColourTinge:
        return P::DefaultColourTinge;
    case P::ColourFill:
        return P::DefaultColourFill;
    case P::ColourFrame:
        return P::DefaultColourFrame;
    case P::ColourStyle:
        return P::DefaultColourStyle;
    case P::ColourText:
        return P::DefaultColourText;
    default:
        return velm::Colour();
    }
}

const wchar_t* yesNo(bool value)
{
    return value ? L"yes" : L"no";
}
} // namespace
// ---------------------------------------------------------------------------------------------
// DrawerFarm

DrawerFarm::DrawerFarm(DrawerCabinet& cabinet, std::uint16_t category, int effectStyle)
    : m_cabinet(cabinet), m_dataSet(category), m_effectStyle(effectStyle)
{
    // Every model is visible until setModelVisibility says otherwise, while the set of models to
    // load stays empty until activate fills it.
    m_visibility.set();
    m_dataSet.models().reset();
    m_effect.init(cabinet.album(), ptEffect);
}

DrawerFarm::~DrawerFarm() = default;

// The pointer must come from new and have no other owner, as the farm deletes it.
void DrawerFarm::addDrawer(Drawer* drawer)
{
    addDrawer(std::unique_ptr<Drawer>(drawer));
}

void DrawerFarm::addDrawer(std::unique_ptr<Drawer> drawer)
{
    if (!drawer)
        return;
    const Key key(static_cast<std::uint16_t>(drawer->model()), drawer->meaning(), drawer->purpose());
    const int model = static_cast<int>(drawer->model());
    // Read before the move below empties the pointer. Hidden drawers are stored but do not raise
    // the highest model.
    const bool counts = drawer->status() != dsHidden && model > m_maxModel;
    // The drawer stored there before is freed with the replaced pointer.
    m_drawers[key] = std::move(drawer);
    if (counts) {
        m_maxModel = model;
        // A new highest model resets the whole table to the defaults, lower models included;
        // activate and drawer bring the real colours back in.
        m_colours.fill(velm::Colour(), 0);
        for (int m = 0; m <= model; ++m)
            for (int slot : {RendererTable::slotFill, RendererTable::slotFrame, RendererTable::slotStyle})
                m_colours.setColour(m, slot,
                                    slot == RendererTable::slotFill    ? P::DefaultColourFill
                                    : slot == RendererTable::slotFrame ? P::DefaultColourFrame
                                                                       : P::DefaultColourStyle);
        // One entry for each model from 0 up, so a highest model of 3 needs four entries.
        m_patterns.assign(static_cast<std::size_t>(model) + 1, nullptr);
    }
}

// Must run after the cabinet's zoom and pixel ratio are set and before the farm's drawers are
// asked for, because it clears the raster patterns that drawer fills in.
bool DrawerFarm::activate(DrawerStatus status)
{
    if (isDisabled())
        return false;
    std::fill(m_patterns.begin(), m_patterns.end(), nullptr);
    m_dataSet.models().reset();
    bool result = false;
    const int zoom = m_cabinet.zoom();
    for (const auto& [key, drawer] : m_drawers) {
        const unsigned model = drawer->model();
        // The status test relies on the numeric order of DrawerStatus: asking for dsLoaded also
        // accepts visible and blinking drawers. resetFace comes last, so drawers that fail the
        // first two tests are not reselected.
        if (!m_visibility.test(model) || drawer->status() < status || !drawer->resetFace(zoom, m_cabinet.pixelRatio()))
            continue;
        result = true;
        // One applying drawer is enough to bring its model into the data set.
        m_dataSet.models().set(model);
        // Loading needs no colours, so the table is filled only when drawing. The values read here
        // belong to the face that resetFace has just selected.
        if (status > dsLoaded && (drawer->meaning() == dmLine || drawer->meaning() == dmArea)) {
            m_colours.setColour(static_cast<int>(model), RendererTable::slotFill,
                                drawer->param(P::ColourFill, P::DefaultColourFill));
            m_colours.setColour(static_cast<int>(model), RendererTable::slotFrame,
                                drawer->param(P::ColourFrame, P::DefaultColourFrame));
        }
    }
    return result;
}

const Drawer* DrawerFarm::drawer(unsigned model, DataMeaning meaning, DrawerPurpose purpose) const
{
    // The key holds 16 bits; without this test 0x10001 would be cut to 1 and find the wrong model.
    if (model > 0xFFFF)
        return nullptr;
    const auto found = m_drawers.find(Key(static_cast<std::uint16_t>(model), meaning, purpose));
    // Status and visibility are not tested here, unlike in activate; only the key and the zoom
    // decide.
    if (found == m_drawers.end() || !found->second->resetFace(m_cabinet.zoom(), m_cabinet.pixelRatio()))
        return nullptr;
    const Drawer* d = found->second.get();
    if (meaning == dmLine || meaning == dmArea) {
        m_colours.setColour(static_cast<int>(model), RendererTable::slotStyle,
                            d->param(P::ColourStyle, P::DefaultColourStyle));
        const Embosser& pattern = m_cabinet.album().embosser(d->param(P::IdPattern));
        if (pattern.type() == Embosser::Raster) {
            // The list can be shorter than needed, since hidden drawers do not enlarge it when
            // they are added.
            if (m_patterns.size() <= model)
                m_patterns.resize(model + 1, nullptr);
            // Points to a pattern owned by the album, so it is valid only as long as the album
            // keeps that pattern; the next activate clears it.
            m_patterns[model] = &pattern;
        }
    }
    return d;
}

// A named effect style takes the place of the farm's own effect values as a whole; the two are not
// mixed.
const Properties& DrawerFarm::effect() const
{
    return m_effectStyle >= 0 ? m_cabinet.album().properties(static_cast<unsigned>(m_effectStyle)) : m_effect;
}

int DrawerFarm::frameZoom() const
{
    return effect().param(P::FrameZoom, P::DefaultFrameZoom);
}

int DrawerFarm::opacity() const
{
    return effect().param(P::Opacity, P::DefaultOpacity);
}

bool DrawerFarm::isDisabled() const
{
    return effect().param(P::Disabled, P::DefaultDisabled) > 0;
}

bool DrawerFarm::paintFrame() const
{
    return m_cabinet.zoom() < frameZoom();
}

Drawer* DrawerFarm::mainDrawer(unsigned model) const
{
    // Keys are sorted by model, then meaning, so among several main drawers of a model the one
    // with the lowest meaning number is found.
    for (const auto& [key, drawer] : m_drawers)
        if (std::get<0>(key) == model && std::get<2>(key) == dpMain)
            return drawer.get();
    return nullptr;
}

bool DrawerFarm::isBlinking() const
{
    // The first main drawer in key order decides alone; the status of later ones is not looked at.
    for (const auto& [key, drawer] : m_drawers)
        if (std::get<2>(key) == dpMain)
            return drawer->status() == dsBlinking;
    return false;
}

int DrawerFarm::maxActiveDimension() const
{
    // The main drawer of model 0 stands for the whole farm, so a farm without one gives 0 even if
    // other models have lines.
    const Drawer* main = mainDrawer(0);
    if (!main)
        return 0;
    if (main->meaning() == dmArea)
        return 1;
    if (main->meaning() != dmLine)
        return 0;
    int widest = 0;
    // Line drawers of every model and purpose count, whatever their status. resetFace has to
    // succeed first, as it computes the LineWidth read below, which is in device pixels.
    for (const auto& [key, drawer] : m_drawers)
        if (drawer->meaning() == dmLine && drawer->resetFace(m_cabinet.zoom(), m_cabinet.pixelRatio()))
            widest = std::max(widest, drawer->param(P::LineWidth, 1));
    // Rounds up: a width of 5 gives 3.
    return (widest + 1) / 2;
}

bool DrawerFarm::setModelVisibility(const std::bitset<256>& models)
{
    // Only stored here; it takes effect at the next activate.
    m_visibility = models;
    return true;
}

void DrawerFarm::resetDrawers()
{
    for (auto& [key, drawer] : m_drawers)
        drawer->reset();
}

// Answers the keys of the farm as a whole. An unknown key gives an empty text, and so does the
// data meaning when model 0 has no main drawer.
std::wstring DrawerFarm::farmParam(const std::wstring& key) const
{
    const std::wstring wanted = lower(key);
    if (wanted == L"data_meaning") {
        const Drawer* main = mainDrawer(0);
        return main ? velm::Tuple::printValue(magma::DataMning, static_cast<unsigned>(main->meaning())) : L"";
    }
    if (wanted == L"disabled")
        return yesNo(isDisabled());
    if (wanted == L"frame_zoom")
        return DrawerCabinet::printZoom(frameZoom());
    if (wanted == L"opacity")
        return velm::WNumber::toWstring(static_cast<long>(opacity()));
    return L"";
}

// Two answers are needed: handled tells whether the key belongs to the farm, the result whether
// the value was accepted. setModelParam passes a key on to the drawers only when handled is false.
bool DrawerFarm::setFarmParam(const std::wstring& key, const std::wstring& value, bool& handled)
{
    const std::wstring wanted = lower(key);
    handled = true;
    Album& album = m_cabinet.album();
    // The data meaning can be read but not set. handled remains true, so the key is refused here
    // and goes no further.
    if (wanted == L"data_meaning")
        return false;
    // The comparison is exact, so a value other than "yes" in lower case enables the farm.
    if (wanted == L"disabled")
        return m_effect.setParam(P::Disabled, album, value == L"yes" ? 1 : 0);
    if (wanted == L"frame_zoom")
        return m_effect.setParam(P::FrameZoom, album, DrawerCabinet::parseZoom(value, P::DefaultFrameZoom));
    // Out of range numbers are held at the ends: 300 becomes 255 and -5 becomes 0.
    if (wanted == L"opacity")
        return m_effect.setParam(P::Opacity, album, std::clamp(velm::WNumber::toInt(value), 0, 255));
    handled = false;
    return false;
}

std::wstring DrawerFarm::modelParam(unsigned model, const std::wstring& key) const
{
    if (model == kFarm)
        return farmParam(key);
    const StyleKey* k = findKey(key);
    const Drawer* d = model < 256 ? mainDrawer(model) : nullptr;
    if (!k || !d)
        return L"";
    Album& album = m_cabinet.album();
    // These kinds are properties of the drawer and not style values, so they are answered before
    // validFor, which would test a code that is no real parameter for them.
    switch (k->kind) {
    case KeyKind::Zoom:
        return DrawerCabinet::printZoom(k->code == 0 ? d->zoomMin() : d->zoomMax());
    case KeyKind::Status:
        return velm::Tuple::printValue(magma::DrwStatus, static_cast<unsigned>(d->status()));
    case KeyKind::Meaning:
        return velm::Tuple::printValue(magma::DataMning, static_cast<unsigned>(d->meaning()));
    case KeyKind::Purpose:
        return velm::Tuple::printValue(magma::DrwPurpos, static_cast<unsigned>(d->purpose()));
    default:
        break;
    }
    if (!Drawer::validFor(d->meaning(), k->code))
        return L"";
    // The values of the drawer's first zooms: its own, or those of its first face.
    d->resetFace(d->zoomMin());
    // The selection above used the default pixel ratio of 1, so the outline byte and the offsets
    // come back as stored and not in device pixels.
    const int effect = d->param(P::TextEffect, P::DefaultTextEffect);
    switch (k->kind) {
    case KeyKind::Number:
        return velm::WNumber::toWstring(static_cast<long>(d->param(k->code, 0)));
    case KeyKind::Enum:
        return velm::Tuple::printValue(k->table, static_cast<unsigned>(d->param(k->code, 0)));
    case KeyKind::EffectField:
        // The field is looked up without a shift, so the numbers in these tables must already sit
        // at their bit positions in the effect word.
        return velm::Tuple::printValue(k->table, static_cast<unsigned>(effect & k->mask));
    case KeyKind::EffectFlag:
        return yesNo((effect & k->mask) != 0);
    case KeyKind::EffectByte:
        // With the effect word 0x25006000 the key font_outline gives 0x6000 >> 8 = 96.
        return velm::WNumber::toWstring(static_cast<long>((effect & k->mask) >> k->shift));
    case KeyKind::Colour:
        // Reads the stored colour directly; Drawer::param would return it changed by the album's
        // translator.
        return d->values().param(k->code, velm::Colour()).print();
    case KeyKind::Resource: {
        const unsigned id = d->param(P::IdPicture);
        if (k->code == P::PictureFile)
            return album.pictureFile(id);
        if (k->code == P::PatternText)
            return album.patternName(id);
        return k->code == P::FontFace ? album.fontFace(id) : album.fontStyle(id);
    }
    default:
        return L"";
    }
}

bool DrawerFarm::setModelParam(unsigned model, const std::wstring& key, const std::wstring& value)
{
    if (model == kFarm) {
        bool handled = false;
        const bool result = setFarmParam(key, value, handled);
        if (handled)
            return result;
        // Tested before the loop, because a farm without main drawers would otherwise accept an
        // unknown key.
        if (!findKey(key))
            return false;
        // Any other key goes to every main drawer, up to the first that refuses it.
        for (auto& [k, drawer] : m_drawers)
            if (std::get<2>(k) == dpMain && !setModelParam(std::get<0>(k), key, value))
                return false;
        // Also reached when the farm has no main drawer. If one refuses, the drawers set before it
        // keep the new value.
        return true;
    }
    const StyleKey* k = findKey(key);
    Drawer* d = model < 256 ? mainDrawer(model) : nullptr;
    if (!k || !d)
        return false;
    switch (k->kind) {
    case KeyKind::Zoom: {
        // The zoom setters silently ignore a drawer with faces, so the refusal has to be reported
        // from here.
        if (!d->hasOwnValues())
            return false;
        // An empty text opens the end in question: 0 for the lower, kNoZoom for the upper.
        const int zoom = DrawerCabinet::parseZoom(value, k->code == 0 ? 0 : Drawer::kNoZoom);
        k->code == 0 ? d->setMinZoom(zoom) : d->setMaxZoom(zoom);
        return true;
    }
    case KeyKind::Status:
        // The status can be changed for drawers with faces too, as it belongs to the drawer and
        // not to its style.
        d->setStatus(static_cast<DrawerStatus>(velm::Tuple::parseValue(magma::DrwStatus, value)));
        return true;
    // Meaning and purpose are part of the key in m_drawers; changing them on a stored drawer would
    // leave it under the wrong key.
    case KeyKind::Meaning:
    case KeyKind::Purpose:
        return false;
    default:
        break;
    }
    // A drawer with faces draws from shared album styles, so a single value of it cannot be set.
    if (!d->hasOwnValues() || !Drawer::validFor(d->meaning(), k->code))
        return false;
    const int effect = d->param(P::TextEffect, P::DefaultTextEffect);
    switch (k->kind) {
    case KeyKind::Number:
        return d->setParam(k->code, velm::WNumber::toInt(value));
    case KeyKind::Enum:
        return d->setParam(k->code, static_cast<int>(velm::Tuple::parseValue(k->table, value)));
    case KeyKind::EffectField:
        // The old bits of the field are cleared first; or'ing alone would mix the old and the new
        // alignment.
        return d->setParam(k->code, (effect & ~k->mask) | static_cast<int>(velm::Tuple::parseValue(k->table, value)));
    case KeyKind::EffectFlag:
        // Only "yes" sets the flag.
        return d->setParam(k->code, value == L"yes" ? effect | k->mask : effect & ~k->mask);
    case KeyKind::EffectByte:
        // A font_outline of 96 is stored as 0x6000. The mask cuts off bits above the byte, so a
        // large number cannot reach the neighbouring fields.
        return d->setParam(k->code, (effect & ~k->mask) | ((velm::WNumber::toInt(value) << k->shift) & k->mask));
    case KeyKind::Colour:
        return d->setParam(k->code, velm::Colour(value.c_str(), defaultColour(k->code)));
    case KeyKind::Resource: {
        std::wstring text = value;
        // A bare file name is placed in the album's picture folder; a value that already has a
        // path is used as given. The name sign.mca only completes the path from which the
        // directory is taken.
        if (k->code == P::PictureFile && !filedriver::FilePath(value).fileNameContainsPath())
            text = filedriver::FilePath(m_cabinet.album().picturePath() + L"sign.mca").completeDirectoryName() + value;
        return d->setParam(k->code, text);
    }
    default:
        return false;
    }
}

void DrawerFarm::highlightiseFrom(const DrawerFarm& source)
{
    m_effect.init(m_cabinet.album(), ptEffect);
    // The highlight's own effect values decide, not a named effect style.
    m_effectStyle = -1;
    Album& album = m_cabinet.album();
    std::map<Key, std::unique_ptr<Drawer>> old;
    // The old drawers stay alive here while addDrawer fills the emptied map, since they serve as
    // originals when the source has no match.
    old.swap(m_drawers);
    // Starting again from -1 makes the first drawer added below rebuild the colour table and the
    // pattern list.
    m_maxModel = -1;
    m_colours.fill(velm::Colour(), 0);
    m_patterns.clear();
    for (const auto& [key, own] : old) {
        const Drawer* model = own.get();
        // The meaning is left out of the comparison, so the copy may have another meaning than the
        // drawer it replaces. The first match in key order is taken.
        for (const auto& [sourceKey, candidate] : source.m_drawers)
            if (std::get<0>(sourceKey) == std::get<0>(key) && std::get<2>(sourceKey) == std::get<2>(key)) {
                model = candidate.get();
                break;
            }
        // join gives the copy values of its own, without which the setters below would refuse; the
        // source drawer stays unchanged.
        std::unique_ptr<Drawer> copy = model->join();
        copy->setStatus(dsBlinking);
        switch (copy->meaning()) {
        case dmIcon:
            copy->setParam(P::Shrink, 10);
            copy->setParam(P::ScaleMin, 25);
            copy->setParam(P::ScaleInit, 67);
            break;
        case dmLine:
            // The highlight is drawn wider than the line itself: an initial width of 3 becomes 13,
            // and LineWidthMin keeps it at 7 or more when it shrinks.
            copy->setParam(P::LineWidthInit, copy->param(P::LineWidthInit, 1) + 10);
            copy->setParam(P::LineWidthMin, 7);
            copy->setParam(P::PatternText, std::wstring(P::DefaultValPattern));
            // With the frame zoom at its maximum, paintFrame holds at every zoom below 2147483647.
            // One line drawer is enough to set this for the whole farm.
            m_effect.setParam(P::FrameZoom, album, Drawer::kNoZoom);
            m_effect.setParam(P::Opacity, album, 160);
            break;
        case dmArea:
            m_effect.setParam(P::Opacity, album, 160);
            break;
        default:
            break;
        }
        // Stored under the copy's own key. Two old drawers that matched the same source drawer
        // therefore end up as one.
        addDrawer(std::move(copy));
    }
}

} // namespace ptolemaios
