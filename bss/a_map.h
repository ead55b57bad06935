#pragma once

// The open map, handed to every subsystem while a map is open. The framework's part is the
// application and the map's settings document; the effectors and the highlights profile join
// it with their own areas.

#include "bss/rovenna_export.h"

#include <QObject>

class QMdiArea;

namespace beacon {
class Doc;
}

namespace bss {

class AnApplication;

class ROVENNA_EXPORT AMap : public QObject {
public:
    explicit AMap(AnApplication& application) : m_app(application) {}
    ~AMap() override = default;

    virtual void init() {}
    // The workspace in which map views are opened.
    virtual void cbkGetMapViewParent(QMdiArea*& workspace) = 0;

    AnApplication& app() const { return m_app; }
    // Null until the derived map opens the map's settings document.
    beacon::Doc* mapDoc() const { return m_pMapDoc; }

protected:
    AnApplication& m_app;
    beacon::Doc* m_pMapDoc = nullptr;
};

} // namespace bss
