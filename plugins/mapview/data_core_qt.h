#pragma once

// The part of a map view subsystem (or of the embedded control) that owns the map content and
// the map windows: it makes the content holder, registers its two effectors in the
// application's user-object store, configures the content when the settings or the map
// document change, creates windows and passes the owner's requests to the active window or to
// all of them. The picture bag is one for the process, loaded by the first data core.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class MpvMeatHolder;
class MpvOperator;
class PictureBag;
class QMdiArea;
class QWidget;
class ViewCoreQt;

namespace beacon {
class Doc;
}
namespace bss {
class AnApplication;
}
namespace ptolemaios {
struct Position;
}

class CHARTPANE_EXPORT DataCoreQt {
public:
    DataCoreQt(bss::AnApplication& application, MpvOperator& owner);
    DataCoreQt(const DataCoreQt&) = delete;
    DataCoreQt& operator=(const DataCoreQt&) = delete;
    // Releases the effectors, deletes the windows that remain and then the content.
    virtual ~DataCoreQt();

    MpvMeatHolder& meatHolder() const { return *m_pMeatHolder; }
    bss::AnApplication& application() const { return m_application; }
    static const PictureBag& pictureBag();

    // Before the table database is rebuilt: the retriever lets go of it.
    void tieBaseShutDown();
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, beacon::Doc* mapDoc);
    // A new window, active, shown in the workspace when there is one.
    ViewCoreQt* createView(beacon::Doc* mapDoc, QMdiArea* workspace);
    void destroyView();
    // Marks the window active and reports its mouse operation; one not of this map view leaves
    // none active.
    void activateView(const QWidget* view);

    // The requests on the active window; false (or an empty answer) without windows.
    bool viewParam(TmPoint<int>* centre, int* zoom, int* rotation) const;
    QSize viewSize(const QString& type) const;
    QPixmap viewPixmap(const QSize* size) const;
    bool viewTest(const TmPoint<int>& point) const;
    bool viewTest(const std::vector<TmPoint<int>>& points, bool testAllPoints) const;
    bool adaptView(const TmPoint<int>& centre, int zoom, int rotation);
    bool adaptView(const TmRect<int>& rectangle, bool canZoomIn);
    bool adaptView(const TmPoint<int>& position, int percent, bool centered, bool fixed);
    bool touchView(mapview::TouchViewMode mode);
    // An operation alone changes the active window; anything with an action goes to every window.
    void setMouseMode(mapview::MouseActionMode action, mapview::MouseOperationMode operation, const QString& requester);

    // Vehicle tracks drawn over every window.
    void tourCreate(unsigned code);
    void tourDelete(unsigned code);
    bool tourExists(unsigned code) const;
    void tourMovePosition(unsigned code, const ptolemaios::Position& position);
    void tourMovePosition(unsigned code, const std::vector<ptolemaios::Position>& positions);
    void tourSetParam(unsigned code, const QString& name, const QString& value);

private:
    ViewCoreQt* active() const;

    bss::AnApplication& m_application;
    MpvOperator& m_owner;
    std::unique_ptr<MpvMeatHolder> m_pMeatHolder;
};
