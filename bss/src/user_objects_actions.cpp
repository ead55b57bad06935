#include "bss/user_objects_actions.h"

#include "bss/a_map.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/geometry/border.h"
#include "common/geometry/vector.h"
#include "kanagom/attribute.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

#include <QMenu>

#include <exception>

namespace bss {

namespace {

kanagom::usrObjectLoose withId(unsigned id)
{
    kanagom::usrObjectLoose filter;
    *filter.attp("_id") = id;
    return filter;
}

unsigned idOf(const kanagom::usrObject& object)
{
    return object.attrExists("_id") ? object.attrc("_id").value(0u) : 0u;
}

// Blocks map drawing for its lifetime, so that every way out of an operation releases it.
class DrawingBlock {
public:
    explicit DrawingBlock(UserObjectsActions& actions) : m_actions(actions) { emit m_actions.setBlockState(33); }
    ~DrawingBlock() { emit m_actions.setBlockState(32); }
    DrawingBlock(const DrawingBlock&) = delete;
    DrawingBlock& operator=(const DrawingBlock&) = delete;

private:
    UserObjectsActions& m_actions;
};

// Slots are reached through Qt's signal delivery, which no exception may cross.
template <class Work> void reportingFailures(Work work)
{
    try {
        work();
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

} // namespace

UserObjectsActions::UserObjectsActions(AnApplication& application) : m_app(application) {}

UserObjectsActions::~UserObjectsActions()
{
    for (const QPointer<QMenu>& menu : m_subMenus)
        delete menu.data();
}

void UserObjectsActions::initMap(AMap* map)
{
    m_pMap = map;
}

void UserObjectsActions::populateActionList(const QString& actionListName, QMenu* menu,
                                            const std::vector<unsigned int>& ids)
{
    if (menu == nullptr)
        return;
    reportingFailures([&] {
        if (!actionListName.isEmpty())
            m_app.populateActionList(actionListName, menu);
        if (ids.empty())
            return;
        if (!menu->actions().isEmpty())
            menu->addSeparator();
        m_app.populateActionList(QStringLiteral("APP-USEROBJECTSCTX"), menu);

        // A new context menu: the selection of an earlier one ends here.
        m_selection.clear();
        if (m_pContextMenu != menu) {
            m_pContextMenu = menu;
            connect(menu, &QObject::destroyed, this, &UserObjectsActions::copyUserObjectsMenuDestroyed,
                    Qt::UniqueConnection);
        }
        m_pCopyMenu = new QMenu(menu);
        connect(m_pCopyMenu, &QObject::destroyed, this, &UserObjectsActions::copyUserObjectsMenuDestroyed);

        for (const unsigned id : ids) {
            const std::vector<kanagom::usrObject> found = m_app.tube()->fetch(withId(id));
            // An object deleted meanwhile simply leaves the selection.
            if (!found.empty())
                m_selection.push_back(found.front());
        }

        emit getUserObjectsCopyMenus();

        if (m_pCopyMenu->actions().isEmpty()) {
            delete m_pCopyMenu;
            return;
        }
        menu->addSeparator();
        m_pCopyMenu->setTitle(tr("Copy as"));
        menu->addMenu(m_pCopyMenu);
    });
}

void UserObjectsActions::copyUserObjectsMenuDestroyed(QObject* pObject)
{
    if (pObject == nullptr)
        return;
    if (pObject == m_pCopyMenu) {
        m_subMenus.clear();
        m_pCopyMenu = nullptr;
    }
    if (pObject == m_pContextMenu) {
        m_subMenus.clear();
        m_selection.clear();
        m_pCopyMenu = nullptr;
        m_pContextMenu = nullptr;
    }
}

void UserObjectsActions::newUserObjectsCopyMenu(QString name, QMenu* pSubMenu)
{
    if (m_pCopyMenu == nullptr || pSubMenu == nullptr)
        return;
    pSubMenu->setTitle(name);
    // Handed over: it goes with the copy menu, keeping its popup flags.
    pSubMenu->setParent(m_pCopyMenu, pSubMenu->windowFlags());
    m_pCopyMenu->addMenu(pSubMenu);
    m_subMenus.append(pSubMenu);
}

void UserObjectsActions::newUserObjectsCopyMenu(QString actionListName)
{
    if (m_pCopyMenu == nullptr)
        return;
    reportingFailures([&] { m_app.populateActionList(actionListName, m_pCopyMenu); });
}

void UserObjectsActions::zoomToUserObjects()
{
    if (m_selection.empty())
        return;
    reportingFailures([&] {
        geometry::Border border;
        for (const kanagom::usrObject& object : m_selection) {
            if (object.attrExists("position")) {
                border.enlarge(object.attrc("position").value(TmPoint<int>(0, 0)));
            } else if (object.attrExists("coordinates")) {
                const std::vector<TmPoint<int>>& points = object.attrc("coordinates").coordArray();
                geometry::Vector shape;
                if (shape.setPoints(points.data(), unsigned(points.size())))
                    border.enlarge(shape.border());
            }
        }
        if (border.isEmpty())
            return;
        const int dx = border.rect().cx() / 8;
        const int dy = border.rect().cy() / 8;
        emit adaptView(Rect32bit(border.x1() - dx, border.y1() - dy, border.x2() + dx, border.y2() + dy));
    });
}

void UserObjectsActions::highlightUserObjects()
{
    if (m_pMap == nullptr || m_pMap->highlightsProfile() == nullptr || m_selection.empty())
        return;
    reportingFailures([&] {
        const DrawingBlock block(*this);
        static unsigned counter = 0;
        ++counter;
        HighlightsProfile* profile = m_pMap->highlightsProfile();
        const QString name = tr("User object") + QStringLiteral(" #") + QString::number(counter);
        const unsigned highlight = profile->highlightStart(tr("User objects").toStdWString(), name.toStdWString(),
                                                           L"showUserObjectOnMap", true, true, true, true);
        kanagom::usrObjectLoose params;
        *params.attp("highlight_id") = highlight;
        for (const kanagom::usrObject& object : m_selection)
            m_app.tube()->apply(withId(idOf(object)), "highlight", &params);
        profile->highlightEnd(highlight);
    });
}

void UserObjectsActions::deleteUserObjects()
{
    reportingFailures([&] {
        const DrawingBlock block(*this);
        while (!m_selection.empty()) {
            const unsigned id = idOf(m_selection.front());
            m_selection.erase(m_selection.begin());
            // The store runs the profile's clean-up of the object (its map entity) as it erases.
            m_app.tube()->erase(withId(id));
        }
    });
}

} // namespace bss
