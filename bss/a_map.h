#pragma once

// The open map, handed to every subsystem while a map is open. It owns what belongs to one open
// map and is shared by the plug-ins: the map's settings document (set by the derived map), the
// two effectors that translate between the table database and the map, registered in the
// application's user-object store, and the highlights profile.

#include "common/rovenna_export.h"

#include <QObject>

#include <memory>

class HighlightsProfile;
class QMdiArea;

namespace beacon {
class Doc;
}
namespace tie_deps {
class Convert;
class Lookup;
} // namespace tie_deps
namespace kanagom {
template <class Converter> class effectorDataConversionOf;
template <class Lookup> class effectorObjLookupOf;
using effectorDataConversion = effectorDataConversionOf<tie_deps::Convert>;
using effectorObjLookup = effectorObjLookupOf<tie_deps::Lookup>;
} // namespace kanagom

namespace bss {

class AnApplication;
class ProfileHighlightsUFO;

class ROVENNA_EXPORT AMap : public QObject {
public:
    // Registers both effectors in the application's store, makes the highlights profile on it
    // and gives the coordinate texts their translated words.
    explicit AMap(AnApplication& application);
    // Removes the highlights from the store, so that the next map starts without them, and
    // releases the effectors from it.
    ~AMap() override;

    virtual void init() {}
    // The workspace in which map views are opened.
    virtual void cbkGetMapViewParent(QMdiArea*& workspace) = 0;

    // Binds the effectors to the application's atlas, table database and database
    // configuration; after the map document is set and the database made. Throws
    // velm::exception without an atlas.
    void initializeEffectors();
    // Unbinds them before the database is freed or rebuilt; they stay registered and answer
    // nothing that needs the database.
    void freeEffectors();

    AnApplication& app() const { return m_app; }
    // Null until the derived map opens the map's settings document.
    beacon::Doc* mapDoc() const { return m_pMapDoc; }
    kanagom::effectorDataConversion* dataConversionEffector() const { return m_pDataConversion.get(); }
    HighlightsProfile* highlightsProfile() const;

protected:
    AnApplication& m_app;
    beacon::Doc* m_pMapDoc = nullptr;

private:
    std::unique_ptr<kanagom::effectorDataConversion> m_pDataConversion;
    std::unique_ptr<kanagom::effectorObjLookup> m_pObjLookup;
    std::unique_ptr<ProfileHighlightsUFO> m_pHighlights;
};

} // namespace bss
