#pragma once

// The application's context actions on a selection of user objects: it builds the user-object
// part of a context menu (a named action list, the list "APP-USEROBJECTSCTX" and a "Copy as"
// submenu that the subsystems fill), keeps the selection for the actions of that menu and hands
// it to the subsystems, and zooms the map to it, highlights it or deletes it.
//
// The selection lives from populateActionList until the next list with ids or until the context
// menu it was built for is destroyed, so the menu's own actions find it even when no subsystem
// offered a copy entry. The main program registers the object as "TAVILAUSERACTIONS".

#include "bss/block_state.h"
#include "common/rovenna_export.h"
#include "common/tm_rect.h"
#include "kanagom/usr_object.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QMenu;

namespace bss {

class AMap;
class AnApplication;

class ROVENNA_EXPORT UserObjectsActions : public QObject {
    Q_OBJECT

public:
    explicit UserObjectsActions(AnApplication& application);
    // Deletes the sub-menus the subsystems handed in that are still listed.
    ~UserObjectsActions() override;

    // The open map, or null after it closed.
    void initMap(AMap* map);
    // Fills the context menu with the named action list and, for the user objects whose "_id"
    // values are given, with "APP-USEROBJECTSCTX" and the subsystems' "Copy as" entries; those
    // objects become the selection. Ids without a stored object are skipped. Errors are logged;
    // the menu keeps what was added before.
    void populateActionList(const QString& actionListName, QMenu* menu, const std::vector<unsigned int>& ids);
    // What the current context menu was built for; the subsystems read it in their copy actions.
    const std::vector<kanagom::usrObject>& selectedUserObjects() const { return m_selection; }

signals:
    void getUserObjectsCopyMenus();
    void adaptView(Rect32bit geoRectangle);
    void setBlockState(BlockState);

protected slots:
    void copyUserObjectsMenuDestroyed(QObject* pObject);

public slots:
    // Answers to getUserObjectsCopyMenus: a ready submenu with its title, or an action list. A
    // submenu handed in becomes the copy menu's child and is deleted with it.
    void newUserObjectsCopyMenu(QString name, QMenu* pSubMenu);
    void newUserObjectsCopyMenu(QString actionListName);
    void highlightUserObjects();
    // Shows the selection's positions and coordinates with an eighth of their extent around them.
    void zoomToUserObjects();
    void deleteUserObjects();

private:
    AnApplication& m_app;
    AMap* m_pMap = nullptr;
    QMenu* m_pCopyMenu = nullptr;
    // The context menu the selection was built for; compared only, never dereferenced.
    QObject* m_pContextMenu = nullptr;
    QList<QPointer<QMenu>> m_subMenus;
    std::vector<kanagom::usrObject> m_selection;
};

} // namespace bss
