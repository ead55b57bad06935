#pragma once

// Clips one map entity and keeps the clipped copy with its own point and text buffers: a text or
// icon is kept when the rectangle holds its point (edges included), a line or area goes through
// the clipper. The kept record points into this object's buffers, so it stays valid only until
// the next copyClipped.
//
// Written over the entity record type (fields ids, type, points, count, text), so it does not
// depend on where the record is declared; magma::MpvClipper is the form over magma::MpvData.

#include "magma/clipper.h"

#include <cwchar>

namespace magma {

template <typename Data> class BasicMpvClipper : public Clipper<TmPoint<int>> {
public:
    BasicMpvClipper() = default;
    BasicMpvClipper(const BasicMpvClipper& other) : Clipper(other), m_core(other.m_core), m_text(other.m_text)
    {
        followCopy(other);
    }
    BasicMpvClipper& operator=(const BasicMpvClipper& other)
    {
        if (this != &other) {
            Clipper::operator=(other);
            m_core = other.m_core;
            m_text = other.m_text;
            followCopy(other);
        }
        return *this;
    }
    ~BasicMpvClipper() override = default;

    bool copyClipped(const Data& entity)
    {
        startClipping();
        m_text.clear(false);
        m_core = entity;
        switch (entity.type) {
        case dmText:
        case dmIcon:
            m_hasResult = entity.count > 0 && entity.points && isValid(entity.points[0]);
            if (m_hasResult) {
                m_points.append(entity.points[0]);
                if (entity.type == dmText)
                    m_text.append(entity.text ? entity.text : L"",
                                  static_cast<int>(entity.text ? std::wcslen(entity.text) : 0) + 1);
                pointIntoOwnBuffers();
            }
            break;
        case dmLine:
        case dmArea:
            addPoints(entity.points, entity.count);
            finishClipping(entity.type);
            pointIntoOwnBuffers();
            break;
        default:
            m_hasResult = false;
            break;
        }
        return m_hasResult;
    }

    const Data& core() const { return m_core; }

private:
    // The point-array form of the base makes no entity.
    bool copyClipped(const TmPoint<int>*, int, DataMeaning) { return false; }

    // A copy's record points into the copy's own buffers where the original's did into its own.
    void followCopy(const BasicMpvClipper& other)
    {
        if (other.m_core.points == other.m_points.data() && other.m_core.points)
            pointIntoOwnBuffers();
    }

    void pointIntoOwnBuffers()
    {
        m_core.points = m_points.data();
        m_core.count = m_points.count();
        if (m_core.type == dmText)
            m_core.text = m_text.count() > 0 ? m_text.data() : nullptr;
    }

    Data m_core;
    ItemSet<wchar_t, 1024> m_text;
};

} // namespace magma

// The entity record comes with the map entities.
#if __has_include("magma/mpv_entities.h")
#include "magma/mpv_entities.h"
namespace magma {
using MpvClipper = BasicMpvClipper<MpvData>;
} // namespace magma
#endif
