#include "bss/a_map.h"

#include "atlas/atlas_composer.h"
#include "bss/an_application.h"
#include "bss/profile_highlights_ufo.h"
#include "common/convertor/convertor_common.h"
#include "common/exception.h"
#include "kanagom/tube.h"
#include "tie_deps/map_database_effectors.h"

namespace bss {

AMap::AMap(AnApplication& application) : m_app(application)
{
    m_pDataConversion = std::make_unique<kanagom::effectorDataConversion>();
    m_pObjLookup = std::make_unique<kanagom::effectorObjLookup>();
    m_app.tube()->registerEffector(m_pDataConversion.get());
    m_app.tube()->registerEffector(m_pObjLookup.get());
    m_pHighlights = std::make_unique<ProfileHighlightsUFO>(m_app.tube());

    const struct {
        const wchar_t* key;
        QString word;
    } words[] = {
        {L"west_short", QObject::tr("W")},
        {L"east_short", QObject::tr("E")},
        {L"south_short", QObject::tr("S")},
        {L"north_short", QObject::tr("N")},
        {L"west_long", QObject::tr("west")},
        {L"east_long", QObject::tr("east")},
        {L"south_long", QObject::tr("south")},
        {L"north_long", QObject::tr("north")},
        {L"easting", QObject::tr("Easting")},
        {L"northing", QObject::tr("Northing")},
        {L"out", QObject::tr("Out of coordinate range")},
    };
    for (const auto& entry : words)
        convertor::ConvertorCommon::localise(entry.key, entry.word.toStdWString().c_str());
}

AMap::~AMap()
{
    m_pHighlights->deleteAllUserObjects();
    m_pHighlights.reset();
    m_app.tube()->releaseEffector(m_pObjLookup.get());
    m_app.tube()->releaseEffector(m_pDataConversion.get());
    m_pObjLookup.reset();
    m_pDataConversion.reset();
}

void AMap::initializeEffectors()
{
    if (m_app.atlasComposer() == nullptr)
        VELM_THROW(velm::exception("AMap::initializeEffectors no atlas to bind the effectors to"));
    m_pDataConversion->init(*m_app.atlasComposer());
    m_pObjLookup->init(m_app.base(), *m_app.dbsConfig());
}

void AMap::freeEffectors()
{
    if (m_pDataConversion)
        m_pDataConversion->free();
    if (m_pObjLookup)
        m_pObjLookup->free();
}

HighlightsProfile* AMap::highlightsProfile() const
{
    return m_pHighlights.get();
}

} // namespace bss
