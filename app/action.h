#pragma once

// Named actions of the menus and toolbars, read from the "user_interface" part of the circuit
// document (app::ActionHolder). An action re-emits its Qt signals with its own name, so circuits
// wire it by name to any slot and the slot can tell which action called it.

#include "common/rovenna_export.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QString>

namespace app {

class ROVENNA_EXPORT Action : public QAction {
    Q_OBJECT

public:
    // The name becomes the object name. "SEPARATOR" makes a separator and nothing else.
    Action(QObject* parent, const QString& name, bool checkable);

    void setGroupName(const QString& groupName) { m_groupName = groupName; }
    // The translated name of the action group that defined the action.
    QString setGroupName() const { return m_groupName; }

signals:
    void triggeredNamed(QString name);
    void toggledNamed(QString name, bool bToggled);

public slots:
    void emitTriggeredNamed();
    virtual void emitToggledNamed(bool bToggled);

private:
    QString m_groupName;
};

// An exclusive group whose actions are also found by name.
class ROVENNA_EXPORT ActionGroup : public QActionGroup {
    Q_OBJECT

public:
    ActionGroup(QObject* parent, const QString& name);

    // Enters the action under the name (replacing an earlier one) and adds it to the Qt group.
    void addAction(QAction* action, const QString& name);
    // Forgets the first entry that holds the action; the action stays in the Qt group.
    void removeAction(QAction* action);

public slots:
    // Checks the action of that name; an unknown name changes nothing.
    void setOn(QString actionName);

private:
    friend class ActionHolder;
    // As removeAction, for an action being destroyed, which is no longer a QAction.
    void forget(const QObject* action);

    QHash<QString, QAction*> m_actions;
};

} // namespace app
