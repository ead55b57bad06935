#pragma once

// The named actions, exclusive action groups and action lists of the "user_interface" part of
// the circuit document. Menus, menu bars, toolbars and context menus are filled from the lists;
// circuits find the actions and groups by name.
//
//   <user_interface>
//     <action_group><name>..</name>
//       <action_define><id/><name/> [description enabled pixmap accel toggle exclusion_group]
//     </action_group>
//     <action_list><id/> [name] then action_id, default_id and action_sublist items in order
//   </user_interface>
//
// The holder deletes its actions and groups; their Qt parent is the widget given to readActions.
// Actions or groups deleted from outside leave the holder through the destroyed slots.

#include "common/rovenna_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

class QAction;
class QActionGroup;
class QWidget;

namespace beacon {
class Doc;
}

namespace app {

class ROVENNA_EXPORT ActionHolder : public QObject {
    Q_OBJECT

public:
    ActionHolder();
    ~ActionHolder() override;

    // Reads every action definition; a definition without id or name fails with "Can't read.".
    void readActions(beacon::Doc* document, QWidget* parent, const QString& imageDirectory);
    // Reads the lists; after readActions, since lists name actions. A list without a title that
    // holds nothing but separators is not kept; a titled one is a menu filled at run time.
    void readActionLists(beacon::Doc* document);

    QAction* action(const QString& name) const { return m_actions.value(name); }
    QActionGroup* actionGroup(const QString& name) const { return m_groups.value(name); }
    const QHash<QString, QAction*>& actions() const { return m_actions; }

    // Adds the list's items to a QMenu, QMenuBar or QToolBar (not cleared first); sub-lists
    // become sub-menus of menus and menu bars. An unknown list adds nothing.
    void populateActionList(const QString& listId, QWidget* target) const;
    // The object names of the list's actions ("SEPARATOR" for separators); sub-lists are not
    // named. An unknown list leaves names as they are.
    void populateActionList(const QString& listId, QStringList& names) const;
    // Emits the default action's triggered(false) whatever its enabled and checked states.
    void activateDefaultAction(const QString& listId) const;
    // Actions, separators and sub-lists of the list; 0 for an unknown list.
    unsigned actionListItemsCount(const QString& listId) const;

public slots:
    void actionDestroyed(QObject* pAction);
    void actionGroupDestroyed(QObject* pActionGroup);

private:
    struct ActionList {
        QString title;
        QList<QObject*> items; // actions, and sub-list placeholders named by their list's id
        QAction* defaultAction = nullptr;
        QList<QObject*> sublists; // the placeholders, owned
    };

    void storeList(const QString& id, ActionList list);
    void populate(const QString& listId, QWidget* target, QSet<QString>& open) const;
    static void deletePlaceholders(ActionList& list);

    QHash<QString, QAction*> m_actions;
    QHash<QString, QActionGroup*> m_groups;
    std::map<QString, ActionList> m_lists;
};

} // namespace app
