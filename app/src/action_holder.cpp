#include "app/action_holder.h"

#include "app/action.h"
#include "beacon/r_operator.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <new>

namespace app {

namespace {

const QString kSeparator = QStringLiteral("SEPARATOR");

QString text(const beacon::ROperator& cursor, const wchar_t* path)
{
    return QString::fromStdWString(cursor.read(path));
}

QString optionalText(const beacon::ROperator& cursor, const wchar_t* path)
{
    return QString::fromStdWString(cursor.read(path, std::nothrow));
}

// Sources are UTF-8 in Qt 6: texts outside ASCII pass untranslated but intact.
QString translated(const char* context, const QString& source)
{
    return QCoreApplication::translate(context, source.toUtf8().constData());
}

} // namespace

ActionHolder::ActionHolder() = default;

ActionHolder::~ActionHolder()
{
    // Each deletion passes through the destroyed slots, which edit the tables: walk copies.
    qDeleteAll(QList<QActionGroup*>(m_groups.cbegin(), m_groups.cend()));
    const QList<QAction*> actions(m_actions.cbegin(), m_actions.cend());
    for (QAction* action : QSet<QAction*>(actions.cbegin(), actions.cend()))
        delete action;
    for (auto& entry : m_lists)
        deletePlaceholders(entry.second);
}

void ActionHolder::readActions(beacon::Doc* document, QWidget* parent, const QString& imageDirectory)
{
    auto* separator = new Action(parent, kSeparator, false);
    m_actions.insert(kSeparator, separator);
    connect(separator, &QObject::destroyed, this, &ActionHolder::actionDestroyed);

    for (beacon::ROperator group(document, L"/user_interface/action_group"); group.isValid(); group.next()) {
        const QString groupName = translated("StatusBar", optionalText(group, L"name"));
        beacon::ROperator define;
        for (define.init(group, L"action_define"); define.isValid(); define.next()) {
            const QString id = text(define, L"id");
            const QString name = text(define, L"name");
            const QString description = optionalText(define, L"description");
            const QString enabled = optionalText(define, L"enabled");
            const QString pixmap = optionalText(define, L"pixmap");
            const QString accel = optionalText(define, L"accel");
            const QString toggle = optionalText(define, L"toggle");
            const QString exclusionGroup = optionalText(define, L"exclusion_group");

            auto* action = new Action(parent, id, false);
            connect(action, &QObject::destroyed, this, &ActionHolder::actionDestroyed);
            action->setGroupName(groupName);
            action->setText(translated("Menu", name));
            action->setStatusTip(translated("StatusBar", description));
            action->setEnabled(enabled == QLatin1String("TRUE"));
            if (!pixmap.isEmpty())
                action->setIcon(QIcon(imageDirectory + pixmap));
            if (!accel.isEmpty())
                action->setShortcut(QKeySequence(accel));
            if (!toggle.isEmpty()) {
                action->setCheckable(true);
                action->setChecked(toggle == QLatin1String("on"));
            }
            if (!exclusionGroup.isEmpty()) {
                auto* exclusive = qobject_cast<ActionGroup*>(m_groups.value(exclusionGroup));
                if (!exclusive) {
                    exclusive = new ActionGroup(parent, exclusionGroup);
                    connect(exclusive, &QObject::destroyed, this, &ActionHolder::actionGroupDestroyed);
                    exclusive->setExclusive(true);
                    m_groups.insert(exclusionGroup, exclusive);
                }
                exclusive->addAction(action, id);
                action->setCheckable(true);
            }
            m_actions.insert(id, action);
        }
    }
}

void ActionHolder::readActionLists(beacon::Doc* document)
{
    for (beacon::ROperator element(document, L"/user_interface/action_list"); element.isValid(); element.next()) {
        const QString id = text(element, L"id");
        ActionList list;
        list.title = translated("Menu", optionalText(element, L"name"));
        beacon::ROperator child;
        for (child.init(element, L"*"); child.isValid(); child.next()) {
            const std::wstring kind = child.nodeName();
            const QString value = QString::fromStdWString(child.read(std::nothrow));
            if (kind == L"action_id" || kind == L"default_id") {
                QAction* action = m_actions.value(value);
                if (!action)
                    continue;
                list.items.append(action);
                if (kind == L"default_id")
                    list.defaultAction = action;
            } else if (kind == L"action_sublist" && m_lists.count(value)) {
                auto* placeholder = new QObject;
                placeholder->setObjectName(value);
                list.items.append(placeholder);
                list.sublists.append(placeholder);
            }
        }
        storeList(id, std::move(list));
    }
}

void ActionHolder::storeList(const QString& id, ActionList list)
{
    const bool onlySeparators = std::all_of(list.items.cbegin(), list.items.cend(),
                                            [](const QObject* item) { return item->objectName() == kSeparator; });
    // A list with a title is a menu, which its owner may fill only when the program runs (the
    // reports, the docks and toolbars to show): it is kept however empty it is read.
    if (onlySeparators && list.title.isEmpty()) {
        deletePlaceholders(list);
        return;
    }
    const auto earlier = m_lists.find(id);
    if (earlier != m_lists.end()) {
        deletePlaceholders(earlier->second);
        m_lists.erase(earlier);
    }
    m_lists.emplace(id, std::move(list));
}

void ActionHolder::deletePlaceholders(ActionList& list)
{
    qDeleteAll(list.sublists);
    list.sublists.clear();
}

void ActionHolder::populateActionList(const QString& listId, QWidget* target) const
{
    QSet<QString> open;
    populate(listId, target, open);
}

// open holds the lists being filled on the way down: a list that (through a list read again
// later) contains itself is not entered a second time.
void ActionHolder::populate(const QString& listId, QWidget* target, QSet<QString>& open) const
{
    const auto found = m_lists.find(listId);
    if (found == m_lists.end() || open.contains(listId))
        return;
    auto* menu = qobject_cast<QMenu*>(target);
    auto* menuBar = qobject_cast<QMenuBar*>(target);
    auto* toolBar = qobject_cast<QToolBar*>(target);
    if (!menu && !menuBar && !toolBar)
        return;
    open.insert(listId);
    for (QObject* item : found->second.items) {
        if (auto* action = qobject_cast<QAction*>(item)) {
            // An action shows once per widget: each separator of a list gets one of its own.
            if (action->isSeparator()) {
                action = new QAction(target);
                action->setSeparator(true);
            }
            target->addAction(action);
            continue;
        }
        // A sub-list: a sub-menu in menus and menu bars; toolbars have no place for one.
        const QString sublistId = item->objectName();
        const auto sublist = m_lists.find(sublistId);
        if (sublist == m_lists.end() || open.contains(sublistId) || !(menu || menuBar))
            continue;
        QMenu* submenu = menu ? menu->addMenu(sublist->second.title) : menuBar->addMenu(sublist->second.title);
        submenu->setObjectName(sublistId);
        populate(sublistId, submenu, open);
    }
    open.remove(listId);
}

void ActionHolder::populateActionList(const QString& listId, QStringList& names) const
{
    const auto found = m_lists.find(listId);
    if (found == m_lists.end())
        return;
    names.clear();
    for (QObject* item : found->second.items) {
        if (auto* action = qobject_cast<QAction*>(item))
            if (action->text() != kSeparator)
                names.append(action->objectName());
    }
}

void ActionHolder::activateDefaultAction(const QString& listId) const
{
    const auto found = m_lists.find(listId);
    if (found == m_lists.end())
        return;
    if (auto* action = qobject_cast<Action*>(found->second.defaultAction))
        emit action->triggered(false);
}

unsigned ActionHolder::actionListItemsCount(const QString& listId) const
{
    const auto found = m_lists.find(listId);
    return found == m_lists.end() ? 0u : static_cast<unsigned>(found->second.items.size());
}

void ActionHolder::actionDestroyed(QObject* pAction)
{
    // Only entries that hold this object: a later action of the same id stays.
    const QString name = pAction->objectName();
    for (auto it = m_actions.find(name); it != m_actions.end() && it.key() == name;)
        it = it.value() == pAction ? m_actions.erase(it) : std::next(it);
    for (QActionGroup* group : std::as_const(m_groups)) {
        if (auto* named = qobject_cast<ActionGroup*>(group))
            named->forget(pAction);
    }
    for (auto& entry : m_lists) {
        entry.second.items.removeAll(pAction);
        if (entry.second.defaultAction == pAction)
            entry.second.defaultAction = nullptr;
    }
}

void ActionHolder::actionGroupDestroyed(QObject* pActionGroup)
{
    const QString name = pActionGroup->objectName();
    for (auto it = m_groups.find(name); it != m_groups.end() && it.key() == name;)
        it = it.value() == pActionGroup ? m_groups.erase(it) : std::next(it);
}

} // namespace app
