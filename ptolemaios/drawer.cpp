#include "ptolemaios/drawer.h"

#include "atlas/atlas_categoriser.h"
#include "common/log_file.h"
#include "common/number.h"
#include "ptolemaios/album.h"
#include "ptolemaios/text_atom.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>

namespace magma {

const velm::StrParseTuple DrwPurpos[] = {{L"purpose", 1},     {L"main", 1},       {L"streetname", 2},
                                         {L"housenumber", 3}, {L"roadnumber", 4}, {L"horizontaltext", 5},
                                         {nullptr, 0}};
const velm::StrParseTuple DrwStatus[] = {{L"status", 2},  {L"hidden", 0},   {L"loaded", 1},
                                         {L"visible", 2}, {L"blinking", 3}, {nullptr, 0}};

} // namespace magma

namespace ptolemaios {

using P = Properties;

namespace {

std::wstring lower(const std::wstring& text)
{
    std::wstring result = text;
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(c));
    return result;
}

std::wstring attribute(const beacon::XPathNode& node, int index)
{
    const wchar_t* value = index < node.nAttribute() ? node.getAttributeValue(index) : nullptr;
    return value ? value : L"";
}

const wchar_t* namedAttribute(const beacon::XPathNode& node, const wchar_t* name)
{
    for (int i = 0; i < node.nAttribute(); ++i) {
        const wchar_t* n = node.getAttributeName(i);
        if (n && std::wstring(n) == name)
            return node.getAttributeValue(i);
    }
    return nullptr;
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

struct StyleKey {
    const wchar_t* key;
    KeyKind kind;
    P::Parameter code;
    const velm::StrParseTuple* table = nullptr;
    int mask = 0; // bits of the effect word
    int shift = 0;
};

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

int roundedZoom(double scale)
{
    const double zoom = std::floor(1000.0 * scale + 0.5);
    return zoom >= 2147483647.0 ? Drawer::kNoZoom : zoom <= 0.0 ? 0 : static_cast<int>(zoom);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Drawer

Drawer::Drawer(Album& album, DataMeaning meaning, DrawerPurpose purpose, DrawerStatus status, unsigned model)
    : m_album(&album), m_meaning(meaning), m_purpose(purpose), m_status(status),
      m_model(static_cast<std::uint8_t>(model))
{
    m_values.init(album, static_cast<PropertiesType>(meaning));
}

Drawer::~Drawer() = default;

int Drawer::param(P::Parameter code, int fallback) const
{
    return m_values.param(code, fallback);
}

velm::Colour Drawer::param(P::Parameter code, const velm::Colour& fallback) const
{
    return m_album->translator()->translate(m_values.param(code, fallback), code);
}

unsigned Drawer::param(P::Parameter code) const
{
    return m_values.param(code);
}

bool Drawer::validFor(DataMeaning meaning, P::Parameter code)
{
    switch (code) {
    case P::LineWidthInit:
    case P::LineWidthMin:
    case P::LineWidth:
    case P::LineJoin:
    case P::LineEnd:
        return meaning == dmLine;
    case P::Shrink:
        return meaning == dmText || meaning == dmIcon || meaning == dmLine;
    case P::TextEffect:
    case P::HeightInit:
    case P::HeightMin:
    case P::Height:
    case P::DifferenceX6b:
    case P::DifferenceY6b:
    case P::ColourText:
    case P::FontFace:
    case P::FontStyle:
        return meaning == dmText;
    case P::ScaleInit:
    case P::ScaleMin:
    case P::Scale:
    case P::ColourTinge:
    case P::PictureFile:
        return meaning == dmIcon;
    case P::ColourFill:
    case P::ColourFrame:
        return meaning == dmText || meaning == dmLine || meaning == dmArea;
    case P::ColourStyle:
    case P::PatternText:
        return meaning == dmLine || meaning == dmArea;
    default:
        return false;
    }
}

bool Drawer::setParam(P::Parameter code, int value)
{
    if (!m_own || !validFor(m_meaning, code))
        return false;
    // A changed size is taken into the effective size at the next use.
    m_faceZoom = -1;
    return m_values.setParam(code, *m_album, value);
}

bool Drawer::setParam(P::Parameter code, const velm::Colour& colour)
{
    if (!m_own || !validFor(m_meaning, code))
        return false;
    return m_values.setParam(code, *m_album, flagged(colour));
}

bool Drawer::setParam(P::Parameter code, const std::wstring& text)
{
    if (!m_own || !validFor(m_meaning, code))
        return false;
    return m_values.setParam(code, *m_album, text);
}

velm::Colour Drawer::flagged(const velm::Colour& colour) const
{
    return colour.isEmpty() ? colour : colour.setBlink(m_status == dsBlinking);
}

void Drawer::setMinZoom(int zoom)
{
    if (m_own) {
        m_zoomMin = zoom;
        m_faceZoom = -1;
    }
}

void Drawer::setMaxZoom(int zoom)
{
    if (m_own) {
        m_zoomMax = zoom;
        m_faceZoom = -1;
    }
}

void Drawer::addFace(int zoomMin, int zoomMax, int style)
{
    if (m_own) {
        m_own = false;
        m_zoomMin = kNoZoom;
        m_zoomMax = 0;
    }
    // Room for four faces; more are refused rather than written past the table.
    if (m_faceCount == kFaces) {
        g_log.warning(false, L"Drawer: model %u has four faces already; the face [%d, %d) is ignored",
                      unsigned(m_model), zoomMin, zoomMax);
        return;
    }
    m_faces[m_faceCount++] = Face{zoomMin, zoomMax, style};
    m_zoomMin = std::min(m_zoomMin, zoomMin);
    m_zoomMax = std::max(m_zoomMax, zoomMax);
    m_faceZoom = -1;
}

void Drawer::setStatus(DrawerStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    // Values copied from a face take the blink flag at their next selection.
    m_faceZoom = -1;
    if (!m_own)
        return;
    if (m_meaning == dmIcon) {
        const velm::Colour tinge = m_values.param(P::ColourTinge, velm::Colour());
        if (!tinge.isEmpty())
            m_values.setParam(P::ColourTinge, *m_album, flagged(tinge));
    } else if (m_meaning == dmLine || m_meaning == dmArea) {
        for (P::Parameter code : {P::ColourFill, P::ColourFrame})
            m_values.setParam(code, *m_album, flagged(m_values.param(code, velm::Colour())));
    }
}

void Drawer::computeSizes(int zoom) const
{
    P::Parameter init;
    P::Parameter least;
    P::Parameter current;
    switch (m_meaning) {
    case dmText:
        init = P::HeightInit, least = P::HeightMin, current = P::Height;
        break;
    case dmIcon:
        init = P::ScaleInit, least = P::ScaleMin, current = P::Scale;
        break;
    case dmLine:
        init = P::LineWidthInit, least = P::LineWidthMin, current = P::LineWidth;
        break;
    default:
        return;
    }
    const int size = m_album->translator()->zoomise(m_values.param(init, 0), m_values.param(P::Shrink, 50), zoom);
    m_values.setParam(current, *m_album, std::max(size, m_values.param(least, 0)));
}

bool Drawer::resetFace(int zoom) const
{
    if (zoom == m_faceZoom)
        return m_active;
    m_faceZoom = zoom;
    m_active = false;
    if (m_own) {
        m_active = m_zoomMin <= zoom && zoom < m_zoomMax;
    } else {
        for (int i = 0; i < m_faceCount; ++i) {
            const Face& face = m_faces[i];
            if (face.zoomMin <= zoom && zoom < face.zoomMax) {
                // A style the album does not know draws with the defaults of the drawer's type.
                if (face.style >= 0 && face.style < m_album->numProperties())
                    m_values = m_album->properties(static_cast<unsigned>(face.style));
                else
                    m_values.init(*m_album, static_cast<PropertiesType>(m_meaning));
                if (m_status == dsBlinking && (m_meaning == dmLine || m_meaning == dmArea))
                    for (P::Parameter code : {P::ColourFill, P::ColourFrame})
                        m_values.setParam(code, *m_album, flagged(m_values.param(code, velm::Colour())));
                m_active = true;
                break;
            }
        }
    }
    if (m_active)
        computeSizes(zoom);
    return m_active;
}

std::unique_ptr<Drawer> Drawer::join() const
{
    auto copy = std::make_unique<Drawer>(*this);
    if (!m_own) {
        if (m_faces[0].style >= 0 && m_faces[0].style < m_album->numProperties())
            copy->m_values = m_album->properties(static_cast<unsigned>(m_faces[0].style));
        else
            copy->m_values.init(*m_album, static_cast<PropertiesType>(m_meaning));
        copy->m_own = true;
        copy->m_faceCount = 0;
    }
    copy->m_faceZoom = -1;
    copy->m_active = false;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// DrawerFarm

DrawerFarm::DrawerFarm(DrawerCabinet& cabinet, std::uint16_t category, int effectStyle)
    : m_cabinet(cabinet), m_dataSet(category), m_effectStyle(effectStyle)
{
    m_visibility.set();
    m_dataSet.models().reset();
    m_effect.init(cabinet.album(), ptEffect);
}

DrawerFarm::~DrawerFarm() = default;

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
    const bool counts = drawer->status() != dsHidden && model > m_maxModel;
    // The drawer stored there before is freed with the replaced pointer.
    m_drawers[key] = std::move(drawer);
    if (counts) {
        m_maxModel = model;
        m_colours.fill(velm::Colour(), 0);
        for (int m = 0; m <= model; ++m)
            for (int slot : {RendererTable::slotFill, RendererTable::slotFrame, RendererTable::slotStyle})
                m_colours.setColour(m, slot,
                                    slot == RendererTable::slotFill    ? P::DefaultColourFill
                                    : slot == RendererTable::slotFrame ? P::DefaultColourFrame
                                                                       : P::DefaultColourStyle);
        m_patterns.assign(static_cast<std::size_t>(model) + 1, nullptr);
    }
}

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
        if (!m_visibility.test(model) || drawer->status() < status || !drawer->resetFace(zoom))
            continue;
        result = true;
        m_dataSet.models().set(model);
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
    if (model > 0xFFFF)
        return nullptr;
    const auto found = m_drawers.find(Key(static_cast<std::uint16_t>(model), meaning, purpose));
    if (found == m_drawers.end() || !found->second->resetFace(m_cabinet.zoom()))
        return nullptr;
    const Drawer* d = found->second.get();
    if (meaning == dmLine || meaning == dmArea) {
        m_colours.setColour(static_cast<int>(model), RendererTable::slotStyle,
                            d->param(P::ColourStyle, P::DefaultColourStyle));
        const Embosser& pattern = m_cabinet.album().embosser(d->param(P::IdPattern));
        if (pattern.type() == Embosser::Raster) {
            if (m_patterns.size() <= model)
                m_patterns.resize(model + 1, nullptr);
            m_patterns[model] = &pattern;
        }
    }
    return d;
}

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
    for (const auto& [key, drawer] : m_drawers)
        if (std::get<0>(key) == model && std::get<2>(key) == dpMain)
            return drawer.get();
    return nullptr;
}

bool DrawerFarm::isBlinking() const
{
    for (const auto& [key, drawer] : m_drawers)
        if (std::get<2>(key) == dpMain)
            return drawer->status() == dsBlinking;
    return false;
}

int DrawerFarm::maxActiveDimension() const
{
    const Drawer* main = mainDrawer(0);
    if (!main)
        return 0;
    if (main->meaning() == dmArea)
        return 1;
    if (main->meaning() != dmLine)
        return 0;
    int widest = 0;
    for (const auto& [key, drawer] : m_drawers)
        if (drawer->meaning() == dmLine && drawer->resetFace(m_cabinet.zoom()))
            widest = std::max(widest, drawer->param(P::LineWidth, 1));
    return (widest + 1) / 2;
}

bool DrawerFarm::setModelVisibility(const std::bitset<256>& models)
{
    m_visibility = models;
    return true;
}

void DrawerFarm::resetDrawers()
{
    for (auto& [key, drawer] : m_drawers)
        drawer->reset();
}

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

bool DrawerFarm::setFarmParam(const std::wstring& key, const std::wstring& value, bool& handled)
{
    const std::wstring wanted = lower(key);
    handled = true;
    Album& album = m_cabinet.album();
    if (wanted == L"data_meaning")
        return false;
    if (wanted == L"disabled")
        return m_effect.setParam(P::Disabled, album, value == L"yes" ? 1 : 0);
    if (wanted == L"frame_zoom")
        return m_effect.setParam(P::FrameZoom, album, DrawerCabinet::parseZoom(value, P::DefaultFrameZoom));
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
    const int effect = d->param(P::TextEffect, P::DefaultTextEffect);
    switch (k->kind) {
    case KeyKind::Number:
        return velm::WNumber::toWstring(static_cast<long>(d->param(k->code, 0)));
    case KeyKind::Enum:
        return velm::Tuple::printValue(k->table, static_cast<unsigned>(d->param(k->code, 0)));
    case KeyKind::EffectField:
        return velm::Tuple::printValue(k->table, static_cast<unsigned>(effect & k->mask));
    case KeyKind::EffectFlag:
        return yesNo((effect & k->mask) != 0);
    case KeyKind::EffectByte:
        return velm::WNumber::toWstring(static_cast<long>((effect & k->mask) >> k->shift));
    case KeyKind::Colour:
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
        if (!findKey(key))
            return false;
        // Any other key goes to every main drawer, up to the first that refuses it.
        for (auto& [k, drawer] : m_drawers)
            if (std::get<2>(k) == dpMain && !setModelParam(std::get<0>(k), key, value))
                return false;
        return true;
    }
    const StyleKey* k = findKey(key);
    Drawer* d = model < 256 ? mainDrawer(model) : nullptr;
    if (!k || !d)
        return false;
    switch (k->kind) {
    case KeyKind::Zoom: {
        if (!d->hasOwnValues())
            return false;
        const int zoom = DrawerCabinet::parseZoom(value, k->code == 0 ? 0 : Drawer::kNoZoom);
        k->code == 0 ? d->setMinZoom(zoom) : d->setMaxZoom(zoom);
        return true;
    }
    case KeyKind::Status:
        d->setStatus(static_cast<DrawerStatus>(velm::Tuple::parseValue(magma::DrwStatus, value)));
        return true;
    case KeyKind::Meaning:
    case KeyKind::Purpose:
        return false;
    default:
        break;
    }
    if (!d->hasOwnValues() || !Drawer::validFor(d->meaning(), k->code))
        return false;
    const int effect = d->param(P::TextEffect, P::DefaultTextEffect);
    switch (k->kind) {
    case KeyKind::Number:
        return d->setParam(k->code, velm::WNumber::toInt(value));
    case KeyKind::Enum:
        return d->setParam(k->code, static_cast<int>(velm::Tuple::parseValue(k->table, value)));
    case KeyKind::EffectField:
        return d->setParam(k->code, (effect & ~k->mask) | static_cast<int>(velm::Tuple::parseValue(k->table, value)));
    case KeyKind::EffectFlag:
        // Only "yes" sets the flag.
        return d->setParam(k->code, value == L"yes" ? effect | k->mask : effect & ~k->mask);
    case KeyKind::EffectByte:
        return d->setParam(k->code, (effect & ~k->mask) | ((velm::WNumber::toInt(value) << k->shift) & k->mask));
    case KeyKind::Colour:
        return d->setParam(k->code, velm::Colour(value.c_str(), defaultColour(k->code)));
    case KeyKind::Resource: {
        std::wstring text = value;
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
    old.swap(m_drawers);
    m_maxModel = -1;
    m_colours.fill(velm::Colour(), 0);
    m_patterns.clear();
    for (const auto& [key, own] : old) {
        const Drawer* model = own.get();
        for (const auto& [sourceKey, candidate] : source.m_drawers)
            if (std::get<0>(sourceKey) == std::get<0>(key) && std::get<2>(sourceKey) == std::get<2>(key)) {
                model = candidate.get();
                break;
            }
        std::unique_ptr<Drawer> copy = model->join();
        copy->setStatus(dsBlinking);
        switch (copy->meaning()) {
        case dmIcon:
            copy->setParam(P::Shrink, 10);
            copy->setParam(P::ScaleMin, 25);
            copy->setParam(P::ScaleInit, 67);
            break;
        case dmLine:
            copy->setParam(P::LineWidthInit, copy->param(P::LineWidthInit, 1) + 10);
            copy->setParam(P::LineWidthMin, 7);
            copy->setParam(P::PatternText, std::wstring(P::DefaultValPattern));
            m_effect.setParam(P::FrameZoom, album, Drawer::kNoZoom);
            m_effect.setParam(P::Opacity, album, 160);
            break;
        case dmArea:
            m_effect.setParam(P::Opacity, album, 160);
            break;
        default:
            break;
        }
        addDrawer(std::move(copy));
    }
}

// ---------------------------------------------------------------------------------------------
// DrawerCabinet

DrawerCabinet::DrawerCabinet(Album& album) : m_album(&album) {}

DrawerCabinet::~DrawerCabinet() = default;

int DrawerCabinet::parseZoom(const std::wstring& text, int fallback)
{
    if (text.empty())
        return fallback;
    const double value = velm::WNumber::toDouble(text);
    return value >= 2147483647.0 ? Drawer::kNoZoom : value <= 0.0 ? 0 : static_cast<int>(value);
}

std::wstring DrawerCabinet::printZoom(int zoom)
{
    return velm::WNumber::toWstring(static_cast<long>(zoom));
}

DrawerFarm* DrawerCabinet::operator[](std::uint16_t category)
{
    const auto found = m_farms.find(category);
    return found == m_farms.end() ? nullptr : found->second.get();
}

const DrawerFarm* DrawerCabinet::operator[](std::uint16_t category) const
{
    const auto found = m_farms.find(category);
    return found == m_farms.end() ? nullptr : found->second.get();
}

void DrawerCabinet::configure(const AtlasComposer& atlas, const beacon::XPathNode& map, bool all)
{
    std::vector<std::pair<std::uint16_t, std::unique_ptr<DrawerFarm>>> kept;
    if (!all)
        for (const std::uint16_t id : m_ordering) {
            const auto found = m_farms.find(id);
            if (id >= magma::CategorySet::firstUser() && found != m_farms.end() && found->second)
                kept.emplace_back(id, std::move(found->second));
        }
    m_farms.clear();
    m_ordering.clear();

    for (const beacon::XPathNode& category : map.evaluate(L"/map/grinder/ordered_categories/category")) {
        const std::uint16_t id = velm::WNumber::toUnsignedShort(attribute(category, 0));
        const auto effects = category.evaluate(L"effect");
        const int effectStyle = effects.empty() ? -1 : m_album->idProperties(attribute(effects.front(), 0).c_str());
        auto farm = std::make_unique<DrawerFarm>(*this, id, effectStyle);
        for (const beacon::XPathNode& model : category.evaluate(L"model")) {
            const int index = velm::WNumber::toInt(attribute(model, 0));
            if (index < 0 || index > 255) {
                g_log.warning(false, L"DrawerCabinet: category %u has the model %d outside 0 to 255; it is skipped",
                              unsigned(id), index);
                continue;
            }
            for (const beacon::XPathNode& element : model.evaluate(L"drawer")) {
                const auto meaning =
                    static_cast<DataMeaning>(velm::Tuple::parseValue(magma::DataMning, attribute(element, 0)));
                const auto purpose =
                    static_cast<DrawerPurpose>(velm::Tuple::parseValue(magma::DrwPurpos, attribute(element, 1)));
                const auto status =
                    static_cast<DrawerStatus>(velm::Tuple::parseValue(magma::DrwStatus, attribute(element, 2)));
                auto drawer = std::make_unique<Drawer>(*m_album, meaning, purpose, status, unsigned(index));
                for (const beacon::XPathNode& face : element.evaluate(L"face")) {
                    const std::wstring name = attribute(face, 0);
                    const int style = m_album->idProperties(name.c_str());
                    if (style < 0)
                        g_log.warning(false, L"DrawerCabinet: the style '%ls' of category %u is not in the album",
                                      name.c_str(), unsigned(id));
                    const wchar_t* zoomMin = namedAttribute(face, L"zoom_min");
                    const wchar_t* zoomMax = namedAttribute(face, L"zoom_max");
                    drawer->addFace(zoomMin ? parseZoom(zoomMin, 0) : 0,
                                    zoomMax ? parseZoom(zoomMax, Drawer::kNoZoom) : Drawer::kNoZoom, style);
                }
                farm->addDrawer(std::move(drawer));
            }
        }
        if (std::find(m_ordering.begin(), m_ordering.end(), id) == m_ordering.end())
            m_ordering.push_back(id);
        m_farms[id] = std::move(farm);
    }

    if (const auto* categoriser = dynamic_cast<const AtlasCategoriser*>(&atlas)) {
        for (const AtlasCategoriser::AtlasImportInfo& info : categoriser->additionalConfig()) {
            if (info.config.m_driver.empty() || info.config.m_defaultStyle.type() != ImportStyle::ObjectIcon)
                continue;
            filedriver::FilePath folder;
            for (const AtlasComposer::Sheet& sheet : atlas.mapSheets())
                if (sheet.index == info.sheetIndex) {
                    folder = sheet.dataPath;
                    break;
                }
            auto farm = std::make_unique<DrawerFarm>(*this, info.infoIndex, -1);
            addImport(*farm, info.config.m_defaultStyle, folder);
            for (const ImportStyle& style : info.config.m_styles)
                addImport(*farm, style, folder);
            if (std::find(m_ordering.begin(), m_ordering.end(), info.infoIndex) == m_ordering.end())
                m_ordering.push_back(info.infoIndex);
            m_farms[info.infoIndex] = std::move(farm);
        }
    }

    for (auto& [id, farm] : kept) {
        m_ordering.push_back(id);
        m_farms[id] = std::move(farm);
    }

    const auto overall = map.evaluate(L"/map/grinder/grinder_main/overall");
    m_overallStyle = overall.empty() ? -1 : m_album->idProperties(attribute(overall.front(), 0).c_str());
}

void DrawerCabinet::addImport(DrawerFarm& farm, const ImportStyle& style, const filedriver::FilePath& folder)
{
    // Imported data sets give their scale range in map scales; the drawers want view zooms.
    const int zoomMin = style.minScale() == 2147483647 ? 0 : roundedZoom(style.minScale());
    const int zoomMax = style.maxScale() == 2147483647 ? Drawer::kNoZoom : roundedZoom(style.maxScale());
    const unsigned model = style.idxModel();
    if (model > 255) {
        g_log.warning(false, L"DrawerCabinet: an imported style names the model %u outside 0 to 255", model);
        return;
    }
    auto icon = std::make_unique<Drawer>(*m_album, dmIcon, dpMain, dsVisible, model);
    icon->setMinZoom(zoomMin);
    icon->setMaxZoom(zoomMax);
    icon->setParam(P::Shrink, 10);
    icon->setParam(P::ScaleInit, 70);
    icon->setParam(P::ScaleMin, 40);
    // Only the file's own name counts, so a configuration cannot point outside its data set.
    const std::wstring file = filedriver::FilePath(style.value(ImportStyle::ParamFileCopied)).extractFileName(false);
    if (!file.empty())
        icon->setParam(P::PictureFile, std::wstring(folder) + file);
    farm.addDrawer(std::move(icon));

    auto text = std::make_unique<Drawer>(*m_album, dmText, dpHorizontalText, dsVisible, model);
    text->setMinZoom(zoomMin);
    text->setMaxZoom(zoomMax);
    text->setParam(P::Shrink, 10);
    text->setParam(P::TextEffect, 0x25006000);
    farm.addDrawer(std::move(text));
}

magma::CategoryState DrawerCabinet::createCategory(std::uint16_t category, DataMeaning meaning, int models)
{
    if (m_farms.count(category))
        return magma::csExists;
    auto farm = std::make_unique<DrawerFarm>(*this, category, -1);
    for (int m = 0; m < models && m < 256; ++m)
        farm->addDrawer(std::make_unique<Drawer>(*m_album, meaning, dpMain, dsVisible, unsigned(m)));
    m_farms[category] = std::move(farm);
    m_ordering.push_back(category);
    return magma::csDone;
}

magma::CategoryState DrawerCabinet::destroyCategory(std::uint16_t category)
{
    if (!m_farms.erase(category))
        return magma::csExists;
    m_ordering.erase(std::remove(m_ordering.begin(), m_ordering.end(), category), m_ordering.end());
    return magma::csDone;
}

std::wstring DrawerCabinet::modelParam(std::uint16_t category, unsigned model, const std::wstring& key) const
{
    const DrawerFarm* farm = (*this)[category];
    return farm ? farm->modelParam(model, key) : std::wstring();
}

bool DrawerCabinet::setModelParam(std::uint16_t category, unsigned model, const std::wstring& key,
                                  const std::wstring& value)
{
    DrawerFarm* farm = (*this)[category];
    return farm && farm->setModelParam(model, key, value);
}

bool DrawerCabinet::setModelVisibility(std::uint16_t category, const std::bitset<256>& models)
{
    DrawerFarm* farm = (*this)[category];
    return farm && farm->setModelVisibility(models);
}

void DrawerCabinet::resetDrawers()
{
    for (auto& [id, farm] : m_farms)
        farm->resetDrawers();
}

velm::Colour DrawerCabinet::overallColour(P::Parameter code, const velm::Colour& fallback) const
{
    const Properties& overall = m_overallStyle >= 0 ? m_album->properties(static_cast<unsigned>(m_overallStyle))
                                                    : Properties::defaultProperties();
    velm::Colour colour = overall.param(code, fallback);
    if (colour.isEmpty())
        colour = fallback;
    return m_album->translator()->translate(colour, code);
}

velm::Colour DrawerCabinet::colourBackground() const
{
    return overallColour(P::ColourBackground, P::DefaultColourBackground);
}

velm::Colour DrawerCabinet::colourHorizon() const
{
    return overallColour(P::ColourHorizon, P::DefaultColourHorizon);
}

} // namespace ptolemaios
