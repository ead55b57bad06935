#include "ptolemaios/album.h"

#include "common/number.h"
#include "common/tokenizer.h"
#include "common/tuple.h"

namespace magma {

using velm::StrParseTuple;

const StrParseTuple PropsType[] = {{L"type", 0}, {L"text", 1},   {L"icon", 2},    {L"line", 3},
                                   {L"area", 4}, {L"effect", 5}, {L"overall", 6}, {nullptr, 0}};
const StrParseTuple LineJtype[] = {{L"join_type", 0}, {L"round", 0}, {L"bevel", 1}, {L"miter", 2}, {nullptr, 0}};
const StrParseTuple LineEtype[] = {{L"end_type", 0},  {L"round", 0}, {L"square", 1},
                                   {L"trapezium", 2}, {L"flat", 3},  {nullptr, 0}};
const StrParseTuple HorzAlign[] = {{L"horizontal_align", 0x1000000},
                                   {L"left", 0x1000000},
                                   {L"center", 0x2000000},
                                   {L"right", 0x3000000},
                                   {nullptr, 0}};
const StrParseTuple VertAlign[] = {
    {L"vertical_align", 0x8000000}, {L"top", 0x4000000}, {L"middle", 0x8000000}, {L"bottom", 0xC000000}, {nullptr, 0}};
const StrParseTuple TSurround[] = {{L"surround", 0x10000000}, {L"none", 0x10000000},     {L"box", 0x20000000},
                                   {L"outline", 0x30000000},  {L"bubble3D", 0x40000000}, {nullptr, 0}};

} // namespace magma

namespace ptolemaios {

namespace {

using magma::HorzAlign;
using magma::LineEtype;
using magma::LineJtype;
using magma::PropsType;
using magma::TSurround;
using magma::VertAlign;
using velm::StrParseTuple;

int valueSlot(Properties::Parameter code)
{
    if (code >= 100 && code <= 106)
        return code - 100;
    if (code >= 107 && code <= 109)
        return code - 107;
    if (code >= 110 && code <= 112)
        return code - 110;
    if (code >= 113 && code <= 114)
        return code - 109;
    if (code >= 115 && code <= 117)
        return code - 115;
    return -1;
}

int colourSlot(Properties::Parameter code)
{
    static const int slots[] = {0, 0, 1, 2, 2, 0, 1};
    return code >= 201 && code <= 207 ? slots[code - 201] : -1;
}

// The fields of a style line; a field past the end reads as empty, so defaults apply.
struct Fields {
    velm::WTokenizer parts;
    // An empty line has no fields at all (not one empty field), so every field takes its default.
    bool empty;
    explicit Fields(const std::wstring& text) : parts(text, L"|", true), empty(text.empty()) {}
    bool has(std::size_t i) const { return !empty && i < parts.size(); }
    std::wstring text(std::size_t i) const { return has(i) ? parts[i] : std::wstring(); }
    int number(std::size_t i, int fallback) const { return has(i) ? velm::WNumber::toInt(parts[i]) : fallback; }
    velm::Colour colour(std::size_t i, const velm::Colour& fallback) const
    {
        return has(i) ? velm::Colour(parts[i].c_str(), fallback) : fallback;
    }
    unsigned name(std::size_t i, const StrParseTuple* table) const { return velm::Tuple::parseValue(table, text(i)); }
};

} // namespace

const Properties Properties::m_default;
PropertyTranslator Album::m_defaultTranslator;

void Properties::clean()
{
    std::fill(std::begin(m_values), std::end(m_values), -1);
    std::fill(std::begin(m_colours), std::end(m_colours), velm::Colour());
    m_id = DefaultAlbumId;
}

int Properties::param(Parameter code, int fallback) const
{
    const int slot = valueSlot(code);
    return slot < 0 ? fallback : m_values[slot];
}

velm::Colour Properties::param(Parameter code, const velm::Colour& fallback) const
{
    const int slot = colourSlot(code);
    return slot < 0 ? fallback : m_colours[slot];
}

unsigned Properties::param(Parameter code) const
{
    return code >= IdFont && code <= IdPattern ? m_id : DefaultAlbumId;
}

void Properties::resolveFont(Album& album, const wchar_t* face, const wchar_t* style, int size)
{
    m_id = album.idFont(face, style, size);
    // Asked again by the names found, so a fallback face shares the record of its own name.
    if (m_id != PoolFont::kNoFont)
        m_id = album.idFont(album.fontFace(m_id).c_str(), album.fontStyle(m_id).c_str(), size);
}

bool Properties::setParam(Parameter code, Album& album, int value)
{
    const int slot = valueSlot(code);
    if (slot < 0)
        return false;
    if (code == Height)
        m_id = album.idFont(album.fontFace(m_id).c_str(), album.fontStyle(m_id).c_str(), value);
    m_values[slot] = value;
    return true;
}

bool Properties::setParam(Parameter code, Album& album, const velm::Colour& colour)
{
    const int slot = colourSlot(code);
    if (slot < 0)
        return false;
    if (code == ColourTinge && m_id != DefaultAlbumId)
        m_id = album.idPicture(album.pictureFile(m_id).c_str(), colour);
    m_colours[slot] = colour;
    return true;
}

bool Properties::setParam(Parameter code, Album& album, const std::wstring& text)
{
    switch (code) {
    case PictureFile:
        if (text.empty()) {
            m_id = DefaultAlbumId;
            return false;
        }
        m_id = album.idPicture(text.c_str(), m_colours[0]);
        return true;
    case PatternText:
        m_id = album.idPattern(text.c_str());
        return true;
    case FontFace:
        m_id = album.idFont(text.c_str(), album.fontStyle(m_id).c_str(), m_values[0]);
        return m_id != PoolFont::kNoFont;
    case FontStyle:
        m_id = album.idFont(album.fontFace(m_id).c_str(), text.c_str(), m_values[0]);
        return m_id != PoolFont::kNoFont;
    default:
        return false;
    }
}

void Properties::init(Album& album, PropertiesType type)
{
    init(album, type, std::wstring());
}

void Properties::init(Album& album, PropertiesType type, const std::wstring& text)
{
    clean();
    const Fields f(text);
    switch (type) {
    case ptText: {
        const int height = f.number(2, DefaultHeightInit);
        const std::wstring face = f.has(0) ? f.text(0) : DefaultValFontFace;
        const std::wstring style = f.has(1) ? f.text(1) : DefaultValFontStyle;
        resolveFont(album, face.c_str(), style.c_str(), height);
        m_values[0] = m_values[2] = height;
        m_values[1] = f.number(3, DefaultHeightMin);
        int effect = (f.number(4, 0) & 0xFF) | ((f.number(5, 0) & 0xFF) << 8);
        if (velm::WNumber::toBool(f.text(9)))
            effect |= 0x10000;
        if (velm::WNumber::toBool(f.text(10)))
            effect |= 0x20000;
        effect |= static_cast<int>(f.name(11, HorzAlign) | f.name(12, VertAlign) | f.name(13, TSurround));
        // A line without effect fields keeps the plain default: left, middle, nothing else.
        m_values[6] = f.has(4) ? effect : DefaultTextEffect;
        m_colours[0] = f.colour(6, DefaultColourFill);
        m_colours[1] = f.colour(7, DefaultColourFrame);
        m_colours[2] = f.colour(8, DefaultColourText);
        m_values[3] = f.number(14, DefaultShrink);
        m_values[4] = f.number(15, DefaultDifferenceX6b);
        m_values[5] = f.number(16, DefaultDifferenceY6b);
        break;
    }
    case ptIcon:
        m_values[0] = m_values[2] = f.number(0, DefaultScaleInit);
        m_values[1] = f.number(1, DefaultScaleMin);
        m_values[3] = f.number(2, DefaultShrink);
        setParam(PictureFile, album, f.text(3));
        break;
    case ptLine:
        m_values[0] = m_values[2] = f.number(0, DefaultWidthInit);
        m_values[1] = f.number(1, DefaultWidthMin);
        m_values[3] = f.number(2, DefaultShrink);
        m_values[4] = static_cast<int>(f.has(3) ? f.name(3, LineJtype) : DefaultLineJoin);
        m_values[5] = static_cast<int>(f.has(4) ? f.name(4, LineEtype) : DefaultLineEnd);
        m_colours[0] = f.colour(5, DefaultColourFill);
        m_colours[1] = f.colour(6, DefaultColourFrame);
        m_colours[2] = f.colour(7, DefaultColourStyle);
        setParam(PatternText, album, f.has(8) ? f.text(8) : std::wstring(DefaultValPattern));
        break;
    case ptArea:
        m_colours[0] = f.colour(0, DefaultColourFill);
        m_colours[1] = f.colour(1, DefaultColourFrame);
        m_colours[2] = f.colour(2, DefaultColourStyle);
        setParam(PatternText, album, f.has(3) ? f.text(3) : std::wstring(DefaultValPattern));
        break;
    case ptEffect:
        m_values[0] = f.number(0, DefaultFrameZoom);
        m_values[1] = f.number(1, DefaultOpacity);
        // Documents write the flag as "yes" or as a number.
        m_values[2] = f.has(2) ? (velm::WNumber::toBool(f.text(2)) || f.number(2, 0) != 0 ? 1 : 0) : DefaultDisabled;
        break;
    case ptOverall:
        m_colours[0] = f.colour(0, DefaultColourBackground);
        m_colours[1] = f.colour(1, DefaultColourHorizon);
        break;
    default:
        break;
    }
}

PropertyTranslator::~PropertyTranslator() = default;

velm::Colour PropertyTranslator::translate(const velm::Colour& colour, Properties::Parameter)
{
    return colour;
}

int PropertyTranslator::zoomise(int value, int shrink, int zoom)
{
    return m_cache.zoomise(value, shrink, zoom);
}

int PoolProperty::idProperties(const wchar_t* drawer) const
{
    const auto found = m_byDrawer.find(drawer ? drawer : L"");
    return found == m_byDrawer.end() ? -1 : found->second;
}

const Properties& PoolProperty::properties(unsigned id) const
{
    return id < m_properties.size() ? m_properties[id] : Properties::m_default;
}

void PoolProperty::_load(Album& album, const std::wstring& scheme)
{
    m_properties.clear();
    m_byDrawer.clear();
    for (const beacon::XPathNode& drawer : album.config().evaluate(L"/style/all_drawers/drawer")) {
        const auto ids = drawer.evaluate(L"id");
        // A style without a name cannot be referred to.
        if (ids.empty())
            continue;
        // A drawer without its own "default" line takes its type's defaults, never another
        // drawer's line, whose fields may belong to another type.
        std::wstring defaultText;
        std::wstring schemeText;
        for (const beacon::XPathNode& props : drawer.evaluate(L"props")) {
            const wchar_t* attribute = props.nAttribute() > 0 ? props.getAttributeValue(0) : nullptr;
            const std::wstring which = attribute ? attribute : L"";
            if (which == m_defaultScheme)
                defaultText = props.value();
            if (which == scheme)
                schemeText = props.value();
        }
        const beacon::XPathNode& id = ids.front();
        const std::wstring typeName = id.nAttribute() > 0 && id.getAttributeValue(0) ? id.getAttributeValue(0) : L"";
        const auto type = static_cast<PropertiesType>(velm::Tuple::parseValue(PropsType, typeName));
        Properties properties;
        properties.init(album, type, schemeText.empty() ? defaultText : schemeText);
        m_properties.push_back(properties);
        m_byDrawer[id.value()] = static_cast<int>(m_properties.size() - 1);
    }
}

Album::Album(const filedriver::FilePath& path) : m_config(path.c_str(), beacon::XPathNode::FromFile), m_path(path)
{
    for (const beacon::XPathNode& scheme : m_config.evaluate(L"/style/all_schemes/scheme")) {
        const auto id = scheme.evaluate(L"scheme_id");
        const auto name = scheme.evaluate(L"name");
        m_schemes.emplace_back(id.empty() ? std::wstring() : id.front().value(),
                               name.empty() ? std::wstring() : name.front().value());
    }
}

} // namespace ptolemaios
