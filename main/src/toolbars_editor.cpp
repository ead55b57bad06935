/*
 * Lets the user rearrange the toolbars of the "_current_layout" layout in two trees, one of
 * available actions by group and one of toolbars with their entries. The constructor fills both
 * trees from the action hash and the settings document. From then on the buttons change only the
 * trees, and the document is written when OK is pressed. In both trees column 0 is the visible
 * text and hidden column 1 the id, which is what the lookups and the writing go by. Every change
 * of selection or content has to end in a refresh of the buttons' enabled state.
 */
#include "main/toolbars_editor.h"

#include "app/action.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "main/settings_nodes.h"

#include <QAction>
#include <QApplication>
#include <QSet>

namespace tavila {

namespace {

const QString kSeparator = QStringLiteral("SEPARATOR");
const QString kToolbarPrefix = QStringLiteral("toolbar");

QString plainText(const QAction* action)
{
    return action->text().remove(QLatin1Char('&'));
}

} // namespace

ToolbarsEditor::ToolbarsEditor(beacon::Doc* settings, const QHash<QString, QAction*>& actions, QWidget* parent)
    : QDialog(parent), m_pSettings(settings), m_actions(actions)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    // Both trees feed the state of the Add action button, so a selection change in either one has
    // to refresh it.
    for (QTreeWidget* tree : {m_pActionsTreeWidget, m_pToolbarsTreeWidget}) {
        tree->setHeaderLabels({tr("Action name")});
        tree->setColumnHidden(1, true);
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &ToolbarsEditor::updateButtons);
    }
    connect(m_pAddToolbarPushButton, &QPushButton::clicked, this, &ToolbarsEditor::addToolbar);
    connect(m_pAddActionPushButton, &QPushButton::clicked, this, &ToolbarsEditor::addAction);
    connect(m_pAddSeparatorPushButton, &QPushButton::clicked, this, &ToolbarsEditor::addSeparator);
    connect(m_pRemovePushButton, &QPushButton::clicked, this, &ToolbarsEditor::remove);
    connect(m_pRemoveAllPushButton, &QPushButton::clicked, this, &ToolbarsEditor::removeAll);
    connect(m_pOkPushButton, &QPushButton::clicked, this, &ToolbarsEditor::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &ToolbarsEditor::reject);

    fillActions();
    // Has to come before the toolbars are filled, which only ever raises this number.
    m_highestToolbar = 0;
    fillToolbars(QStringLiteral("_current_layout"));
    // Needed even after filling, because an empty toolbar tree selects nothing and so sends no
    // selection signal.
    updateButtons();
}

// Builds the two-level action tree, making a group's item when its first action turns up. QHash
// iterates in no defined order, so nothing may rely on the order in which groups are added.
void ToolbarsEditor::fillActions()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const auto* action = qobject_cast<const app::Action*>(it.value());
        // Actions without a set group are not offered here, yet a toolbar that already holds one
        // still shows it, since its entries are looked up in the hash directly.
        if (!action || action->setGroupName().isEmpty())
            continue;
        const QString group = action->setGroupName();
        QTreeWidgetItem* groupItem = nullptr;
        for (int i = 0; i < m_pActionsTreeWidget->topLevelItemCount() && !groupItem; ++i)
            if (m_pActionsTreeWidget->topLevelItem(i)->text(0) == group)
                groupItem = m_pActionsTreeWidget->topLevelItem(i);
        if (!groupItem)
            groupItem = new QTreeWidgetItem(m_pActionsTreeWidget, {group});
        auto* item = new QTreeWidgetItem(groupItem, {plainText(action), it.key()});
        item->setIcon(0, action->icon());
    }
}

// Adds the item for one stored id at the end of the toolbar, which then owns it. Returns null,
// adding nothing, when the id is neither the separator nor a known action.
QTreeWidgetItem* ToolbarsEditor::appendEntry(QTreeWidgetItem* toolbar, const QString& actionId) const
{
    if (actionId == kSeparator) {
        // Shown as the line it makes in the toolbar.
        auto* item = new QTreeWidgetItem(toolbar, {QString(12, QChar(0x2500)), kSeparator});
        item->setToolTip(0, tr("Separator"));
        return item;
    }
    const QAction* action = m_actions.value(actionId);
    if (!action)
        return nullptr;
    auto* item = new QTreeWidgetItem(toolbar, {plainText(action), actionId});
    item->setIcon(0, action->icon());
    return item;
}

void ToolbarsEditor::fillToolbars(const QString& layoutName)
{
    m_pToolbarsTreeWidget->clear();
    const std::wstring key = layoutName.toStdWString();
    beacon::ROperator layout;
    // On this return the layout name is not set, and while it is empty writeTree() writes nothing.
    if (!m_pSettings || !layout.init(m_pSettings, L"/APP/layout", L"id", key.c_str()))
        return;
    beacon::ROperator dock;
    for (dock.init(layout, L"dockLayout"); dock.isValid(); dock.next()) {
        const QString id = readText(dock, L"id");
        // Finds the highest number in use, so that new ids do not clash: with "toolbar2" and
        // "toolbar7" present it becomes 7 and the next new toolbar is "toolbar8". An id whose rest
        // is not a decimal number is shown but not counted.
        if (id.startsWith(kToolbarPrefix)) {
            bool ok = false;
            const unsigned number = id.mid(kToolbarPrefix.size()).toUInt(&ok, 10);
            if (ok && number > m_highestToolbar)
                m_highestToolbar = number;
        }
        auto* toolbar = new QTreeWidgetItem(m_pToolbarsTreeWidget, {readText(dock, L"name"), id});
        toolbar->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        beacon::ROperator actionId;
        for (actionId.init(dock, L"action_id"); actionId.isValid(); actionId.next())
            appendEntry(toolbar, QString::fromStdWString(actionId.read(std::nothrow)));
    }
    // Selecting a toolbar at once makes the separator button usable without a click in the tree.
    if (m_pToolbarsTreeWidget->topLevelItemCount() > 0)
        m_pToolbarsTreeWidget->setCurrentItem(m_pToolbarsTreeWidget->topLevelItem(0));
    m_layoutName = layoutName;
}

// Null when nothing is selected or when the selection is an entry inside a toolbar, which is told
// by its having a parent.
QTreeWidgetItem* ToolbarsEditor::selectedToolbar() const
{
    const QList<QTreeWidgetItem*> selected = m_pToolbarsTreeWidget->selectedItems();
    if (selected.isEmpty() || selected.first()->parent())
        return nullptr;
    return selected.first();
}

// The actions that Add action would put on the toolbar: those selected, or whose group is
// selected, minus those already there. A selected group of three actions, one of them on the
// toolbar, gives two. Each action is visited once, so selecting both it and its group does not
// double it.
QList<QTreeWidgetItem*> ToolbarsEditor::candidates(const QTreeWidgetItem* toolbar) const
{
    QSet<QString> present;
    for (int i = 0; i < toolbar->childCount(); ++i)
        present.insert(toolbar->child(i)->text(1));
    QList<QTreeWidgetItem*> result;
    for (int g = 0; g < m_pActionsTreeWidget->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_pActionsTreeWidget->topLevelItem(g);
        for (int a = 0; a < group->childCount(); ++a) {
            QTreeWidgetItem* action = group->child(a);
            if ((action->isSelected() || group->isSelected()) && !present.contains(action->text(1)))
                result << action;
        }
    }
    return result;
}

void ToolbarsEditor::updateButtons()
{
    m_pAddToolbarPushButton->setEnabled(true);
    m_pRemoveAllPushButton->setEnabled(true);
    const QList<QTreeWidgetItem*> selected = m_pToolbarsTreeWidget->selectedItems();
    if (selected.isEmpty()) {
        m_pAddActionPushButton->setEnabled(false);
        m_pAddSeparatorPushButton->setEnabled(false);
        m_pRemovePushButton->setEnabled(false);
    } else if (selected.first()->parent()) {
        m_pAddActionPushButton->setEnabled(false);
        m_pAddSeparatorPushButton->setEnabled(false);
        m_pRemovePushButton->setEnabled(true);
    } else {
        m_pAddSeparatorPushButton->setEnabled(true);
        m_pRemovePushButton->setEnabled(true);
        // Uses the same list as addAction(), so the button is enabled only when a click would add
        // something.
        m_pAddActionPushButton->setEnabled(!candidates(selected.first()).isEmpty());
    }
}

void ToolbarsEditor::addToolbar()
{
    // The counter is not lowered on removal, so an id is not handed out twice while the dialog is
    // open.
    auto* toolbar = new QTreeWidgetItem(m_pToolbarsTreeWidget,
                                        {tr("New toolbar"), kToolbarPrefix + QString::number(++m_highestToolbar)});
    // The editable flag must be set before editItem(), which does not open an editor on an item
    // without it.
    toolbar->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    m_pToolbarsTreeWidget->editItem(toolbar, 0);
    updateButtons();
}

void ToolbarsEditor::addAction()
{
    QTreeWidgetItem* toolbar = selectedToolbar();
    if (!toolbar)
        return;
    // The list is complete before the first entry is added, so the additions do not affect it. The
    // entries are new items, and the action tree keeps its own.
    for (const QTreeWidgetItem* candidate : candidates(toolbar)) {
        auto* entry = new QTreeWidgetItem(toolbar, {candidate->text(0), candidate->text(1)});
        entry->setIcon(0, candidate->icon(0));
    }
    updateButtons();
}

// Unlike actions, separators may be repeated on a toolbar.
void ToolbarsEditor::addSeparator()
{
    if (QTreeWidgetItem* toolbar = selectedToolbar())
        appendEntry(toolbar, kSeparator);
    updateButtons();
}

void ToolbarsEditor::remove()
{
    const QList<QTreeWidgetItem*> selected = m_pToolbarsTreeWidget->selectedItems();
    // Deleting the item also takes it out of the tree, and a toolbar takes its entries with it.
    if (!selected.isEmpty())
        delete selected.first();
    updateButtons();
}

void ToolbarsEditor::removeAll()
{
    m_pToolbarsTreeWidget->clear();
    updateButtons();
}

void ToolbarsEditor::accept()
{
    try {
        writeTree();
    } catch (velm::exception& ex) {
        // A slot: nothing may cross the signal delivery; the dialog stays open.
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return;
    }
    QDialog::accept();
}

void ToolbarsEditor::writeTree()
{
    const std::wstring key = m_layoutName.toStdWString();
    beacon::RWBOperator layout;
    if (m_pSettings && !m_layoutName.isEmpty() && layout.init(m_pSettings, L"/APP/layout", L"id", key.c_str())) {
        QSet<QString> named;
        for (int i = 0; i < m_pToolbarsTreeWidget->topLevelItemCount(); ++i)
            named.insert(m_pToolbarsTreeWidget->topLevelItem(i)->text(1));

        // Toolbars made in the editor go when the tree no longer has them; the others are the
        // layout's own and stay.
        beacon::RWBOperator dock;
        dock.init(layout, L"dockLayout");
        while (dock.isValid()) {
            const QString id = readText(dock, L"id");
            if (id.startsWith(kToolbarPrefix) && !named.contains(id)) {
                // The copy stays on the doomed node while the loop's cursor moves on, as the
                // cursor could not step from a node already removed.
                beacon::RWBOperator victim(dock);
                dock.next();
                victim.removeNode(L".");
            } else {
                dock.next();
            }
        }

        for (int i = 0; i < m_pToolbarsTreeWidget->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* toolbar = m_pToolbarsTreeWidget->topLevelItem(i);
            beacon::RWBOperator element;
            bool found = false;
            // Stops on the match, so that the element is left standing on the dock to be updated.
            for (element.init(layout, L"dockLayout"); element.isValid(); element.next())
                if (readText(element, L"id") == toolbar->text(1)) {
                    found = true;
                    break;
                }
            if (found) {
                element.write(L"name", toolbar->text(0).toStdWString());
                element.removeNode(L"action_id");
            } else {
                // The search has run off the end of the docks here, so the element restarts from
                // the layout to get a new dock beneath it.
                element = layout;
                element.createNode(L".", L"dockLayout");
                appendChild(element, L"id", toolbar->text(1));
                appendChild(element, L"name", toolbar->text(0));
            }
            // Writes the entries in tree order; separators need no special case, as their column 1
            // holds the separator id.
            for (int e = 0; e < toolbar->childCount(); ++e)
                appendChild(element, L"action_id", toolbar->child(e)->text(1));
        }
    }
}

} // namespace tavila
