/*
 * Holds the style values of one drawer and picks the ones that apply at a zoom. resetFace takes
 * the drawer's own values, or copies the album style named by the matching face, and computeSizes
 * then derives the effective size. The param readers answer from that selection, so sizes are
 * current only after resetFace. The last zoom and pixel ratio are remembered; changes to numbers,
 * ranges, faces or status set m_faceZoom to -1 to force a new selection. Selection writes mutable
 * members from const methods, so two threads must not select on one drawer at the same time.
 */
#include "ptolemaios/drawer.h"

#include "common/log_file.h"
#include "ptolemaios/album.h"

#include <algorithm>
#include <cmath>

namespace magma {

// The numbers must match DrawerPurpose, because the parsed value is cast straight to it. The null
// entry closes the table.
const velm::StrParseTuple DrwPurpos[] = {{L"purpose", 1},     {L"main", 1},       {L"streetname", 2},
                                         {L"housenumber", 3}, {L"roadnumber", 4}, {L"horizontaltext", 5},
                                         {nullptr, 0}};
const velm::StrParseTuple DrwStatus[] = {{L"status", 2},  {L"hidden", 0},   {L"loaded", 1},
                                         {L"visible", 2}, {L"blinking", 3}, {nullptr, 0}};

} // namespace magma

namespace ptolemaios {

using P = Properties;

// ---------------------------------------------------------------------------------------------
// Drawer

Drawer::Drawer(Album& album, DataMeaning meaning, DrawerPurpose purpose, DrawerStatus status, unsigned model)
    : m_album(&album), m_meaning(meaning), m_purpose(purpose), m_status(status),
      m_model(static_cast<std::uint8_t>(model))
{
    // The meaning's number doubles as the properties type, so both enumerations must keep the same
    // numbers.
    m_values.init(album, static_cast<PropertiesType>(meaning));
}

Drawer::~Drawer() = default;

int Drawer::param(P::Parameter code, int fallback) const
{
    const int value = m_values.param(code, fallback);
    if (m_faceRatio == 1.0)
        return value;
    // Height, Scale and LineWidth are absent here because computeSizes has already stored them
    // multiplied by the ratio; scaling them again would apply it twice.
    switch (code) {
    case P::DifferenceX6b:
    case P::DifferenceY6b:
        return static_cast<int>(std::lround(value * m_faceRatio));
    case P::TextEffect: {
        // The outline radius (1/64 pixel) in its byte.
        const int outline = std::min(255, static_cast<int>(std::lround(((value >> 8) & 0xFF) * m_faceRatio)));
        // An outline byte of 0x60 at ratio 1.5 becomes 96 * 1.5 = 144, or 0x90. At ratio 3 it
        // would be 288 and is held at 255, so it cannot spill into the next byte.
        return (value & ~0xFF00) | (outline << 8);
    }
    default:
        return value;
    }
}

int Drawer::scaled(int size) const
{
    // Zero and negative sizes pass through unchanged; the lower limit of 1 below is for positive
    // sizes that would round to 0, such as 1 at ratio 0.4.
    if (m_faceRatio == 1.0 || size <= 0)
        return size;
    return std::max(1, static_cast<int>(std::lround(size * m_faceRatio)));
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
    // No new selection is forced here, since computeSizes reads no colour.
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
        // The range restarts from its neutral ends, or the default [0, kNoZoom) would swallow the
        // faces' limits. Faces [100, 500) and [500, 2000) then give [100, 2000).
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
    // The result goes to a slot of its own and the initial size stays untouched, so repeated
    // selections do not add up. The ratio is applied after the lower limit: a size of 5 with a
    // least size of 7 at ratio 2 gives 14.
    const int size = m_album->translator()->zoomise(m_values.param(init, 0), m_values.param(P::Shrink, 50), zoom);
    m_values.setParam(current, *m_album, scaled(std::max(size, m_values.param(least, 0))));
}

bool Drawer::resetFace(int zoom, double pixelRatio) const
{
    if (zoom == m_faceZoom && pixelRatio == m_faceRatio)
        return m_active;
    m_faceZoom = zoom;
    m_faceRatio = pixelRatio;
    m_active = false;
    if (m_own) {
        m_active = m_zoomMin <= zoom && zoom < m_zoomMax;
    } else {
        for (int i = 0; i < m_faceCount; ++i) {
            const Face& face = m_faces[i];
            // The upper end is excluded, so adjoining faces share no zoom; where ranges overlap,
            // the face added first wins.
            if (face.zoomMin <= zoom && zoom < face.zoomMax) {
                // A style the album does not know draws with the defaults of the drawer's type.
                if (face.style >= 0 && face.style < m_album->numProperties())
                    m_values = m_album->properties(static_cast<unsigned>(face.style));
                else
                    m_values.init(*m_album, static_cast<PropertiesType>(m_meaning));
                // The copy from the album has just overwritten the values, so the blink flag has
                // to be set again at each new selection.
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
        // The copy keeps the zoom range, which for a drawer with faces spans all of them although
        // only the first face's style is taken.
        copy->m_own = true;
        copy->m_faceCount = 0;
    }
    copy->m_faceZoom = -1;
    copy->m_faceRatio = 1.0;
    copy->m_active = false;
    return copy;
}

} // namespace ptolemaios
