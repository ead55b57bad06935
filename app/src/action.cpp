#include "app/action.h"

namespace app {

Action::Action(QObject* parent, const QString& name, bool checkable) : QAction(parent)
{
    setObjectName(name);
    if (name == QLatin1String("SEPARATOR")) {
        setSeparator(true);
        return;
    }
    setCheckable(checkable);
    connect(this, SIGNAL(triggered()), this, SLOT(emitTriggeredNamed()));
    connect(this, SIGNAL(toggled(bool)), this, SLOT(emitToggledNamed(bool)));
}

void Action::emitTriggeredNamed()
{
    emit triggeredNamed(objectName());
}

void Action::emitToggledNamed(bool bToggled)
{
    emit toggledNamed(objectName(), bToggled);
}

ActionGroup::ActionGroup(QObject* parent, const QString& name) : QActionGroup(parent)
{
    setObjectName(name);
}

void ActionGroup::addAction(QAction* action, const QString& name)
{
    m_actions.insert(name, action);
    QActionGroup::addAction(action);
}

void ActionGroup::removeAction(QAction* action)
{
    forget(action);
}

void ActionGroup::forget(const QObject* action)
{
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        if (it.value() == action) {
            m_actions.erase(it);
            return;
        }
    }
}

void ActionGroup::setOn(QString actionName)
{
    if (QAction* action = m_actions.value(actionName))
        action->setChecked(true);
}

} // namespace app
