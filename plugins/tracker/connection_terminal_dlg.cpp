/*
 * Turns the stream of per-action messages into a two-level tree: one top-level entry per action
 * id, message lines as its children. A new entry is first built outside the tree and waits in a
 * list; a zero-interval timer, an error, or any call that needs the complete log moves the waiting
 * ones in, filters them and trims the bottom. The id map covers both waiting and inserted entries,
 * so whatever removes an entry must also remove its id, or a later message would reach a deleted
 * item. Hidden and expanded states are kept by the view, not by the item, so they can be set only
 * once an entry is in the tree.
 */
#include "plugins/tracker/connection_terminal_dlg.h"

#include "plugins/tracker/dock_pictures.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "vehicles/vehicle.h"
#include "widgets/button_delegate.h"
#include "widgets/contents_columns.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tracker {

namespace {

const QColor kErrorColour(128, 0, 0);

} // namespace

ConnectionTerminalDlg::ConnectionTerminalDlg(TrackerSubsystem& subsystem, QWidget* parent)
    : QWidget(parent), m_pSubsystem(&subsystem)
{
    setObjectName(QStringLiteral("ConnectionTerminalDlg"));
    buildForm();
    setWindowIcon(QApplication::windowIcon());
    registerInTrackerCircuit(subsystem.app(), QStringLiteral("TRACKERSYS-CONNECTIONTERMINAL"), this);
    // The defaults are set before the toggled signals are connected, so they trigger no filtering
    // here.
    m_pShowOnlyErrorsRadioButton->setChecked(true);
    m_pOnlySelectedVehiclesCheckBox->setChecked(false);

    m_deletePicture = finishedEntryPicture(subsystem);

    // The click arrives with the index of the button column, while the action id is stored in
    // column 0 of the same row.
    connect(m_pDisconnectDelegate, &qex::ButtonDelegate::clicked, this, [this](const QModelIndex& index) {
        m_pSubsystem->disconnectAction(index.siblingAtColumn(0).data(kActionRole).toInt());
    });
    // One radio button is enough to watch: the two share a parent and exclude each other, so
    // choosing either one toggles this one.
    connect(m_pShowAllMessagesRadioButton, &QRadioButton::toggled, this,
            qOverload<>(&ConnectionTerminalDlg::showHideMessages));
    connect(m_pOnlySelectedVehiclesCheckBox, &QCheckBox::toggled, this,
            qOverload<>(&ConnectionTerminalDlg::showHideMessages));
    connect(m_pTerminalWindowTreeWidget, &QTreeWidget::itemClicked, this, &ConnectionTerminalDlg::deleteMessage);
    connect(m_pClearMessagesToolButton, &QToolButton::clicked, this, &ConnectionTerminalDlg::clear);
    connect(m_pHideTabButton, &QToolButton::clicked, this, &ConnectionTerminalDlg::hide);
    // A single-shot timer of 0 ms fires when control is back in the event loop, so all entries
    // made during one turn share one insertion.
    m_insertTimer.setSingleShot(true);
    m_insertTimer.setInterval(0);
    connect(&m_insertTimer, &QTimer::timeout, this, &ConnectionTerminalDlg::insertNewEntries);
    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setInterval(0);
    // The target is a persistent index: it follows its row when others are inserted above, and
    // turns invalid if the row is removed before the timer fires, hence the check.
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] {
        if (m_scrollTarget.isValid())
            m_pTerminalWindowTreeWidget->scrollTo(m_scrollTarget);
    });
}

ConnectionTerminalDlg::~ConnectionTerminalDlg()
{
    // Entries still waiting belong to no tree, so they are deleted here, their lines with them;
    // inserted ones go with the tree widget.
    qDeleteAll(m_newEntries);
    if (beacon::Doc* settings = m_pSubsystem->sfsDoc()) {
        beacon::RWBOperator writer(settings, L"/TRACKER");
        writer.write(L"communication_terminal_show_all", m_pShowAllMessagesRadioButton->isChecked() ? 1 : 0,
                     std::nothrow);
        writer.write(L"communication_terminal_selected_vehicles", m_pOnlySelectedVehiclesCheckBox->isChecked() ? 1 : 0,
                     std::nothrow);
    }
}

void ConnectionTerminalDlg::buildForm()
{
    setWindowTitle(tr("Connection terminal"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    m_pShowAllMessagesRadioButton = new QRadioButton(tr("All messages"), this);
    m_pShowAllMessagesRadioButton->setObjectName(QStringLiteral("m_pShowAllMessagesRadioButton"));
    m_pShowOnlyErrorsRadioButton = new QRadioButton(tr("Only errors"), this);
    m_pShowOnlyErrorsRadioButton->setObjectName(QStringLiteral("m_pShowOnlyErrorsRadioButton"));
    m_pOnlySelectedVehiclesCheckBox = new QCheckBox(tr("Messages only for selected vehicles"), this);
    m_pOnlySelectedVehiclesCheckBox->setObjectName(QStringLiteral("m_pOnlySelectedVehiclesCheckBox"));
    bar->addWidget(m_pShowAllMessagesRadioButton);
    bar->addWidget(m_pShowOnlyErrorsRadioButton);
    bar->addWidget(m_pOnlySelectedVehiclesCheckBox);
    bar->addStretch(1);
    const auto toolButton = [&](QToolButton*& member, const char* name, QStyle::StandardPixmap icon,
                                const QString& tip) {
        member = new QToolButton(this);
        member->setObjectName(QLatin1String(name));
        member->setAutoRaise(true);
        member->setMaximumSize(20, 18);
        member->setIcon(style()->standardIcon(icon));
        member->setToolTip(tip);
        bar->addWidget(member);
    };
    toolButton(m_pClearMessagesToolButton, "m_pClearMessagesToolButton", QStyle::SP_DialogResetButton,
               tr("Clear all messages"));
    toolButton(m_pHideTabButton, "m_pHideTabButton", QStyle::SP_TitleBarCloseButton, tr("Close tab"));
    m_pHideTabButton->setFocusPolicy(Qt::NoFocus);
    layout->addLayout(bar);

    m_pTerminalWindowTreeWidget = new QTreeWidget(this);
    m_pTerminalWindowTreeWidget->setObjectName(QStringLiteral("m_pTerminalWindowTreeWidget"));
    m_pTerminalWindowTreeWidget->setColumnCount(4);
    m_pTerminalWindowTreeWidget->setHeaderHidden(true);
    // Row order is insertion order, newest first. The trimming in insertNewEntries relies on this
    // when it takes the last rows as the oldest.
    m_pTerminalWindowTreeWidget->setSortingEnabled(false);
    // One height for all rows, from the first: a row's height is not measured again at each change.
    m_pTerminalWindowTreeWidget->setUniformRowHeights(true);
    m_pTerminalWindowTreeWidget->header()->setStretchLastSection(false);
    m_pColumns = new qex::ContentsColumns(m_pTerminalWindowTreeWidget);
    m_pDisconnectDelegate = new qex::ButtonDelegate(tr("Disconnect"), kRunningRole, this);
    m_pTerminalWindowTreeWidget->setItemDelegateForColumn(kButtonColumn, m_pDisconnectDelegate);
    layout->addWidget(m_pTerminalWindowTreeWidget);
}

void ConnectionTerminalDlg::readSettings()
{
    const beacon::ROperator settings(m_pSubsystem->sfsDoc(), L"/TRACKER");
    const bool all = settings.read(L"communication_terminal_show_all", 0, std::nothrow) != 0;
    (all ? m_pShowAllMessagesRadioButton : m_pShowOnlyErrorsRadioButton)->setChecked(true);
    m_pOnlySelectedVehiclesCheckBox->setChecked(
        settings.read(L"communication_terminal_selected_vehicles", 0, std::nothrow) != 0);
    // The setters above filter through their toggled signals only if a choice really changed; this
    // call applies the filters in any case.
    showHideMessages();
}

void ConnectionTerminalDlg::xmlDocumentsChanged(bool, bool sfsChanged, bool)
{
    if (sfsChanged && m_pSubsystem->sfsDoc())
        readSettings();
}

QTreeWidget* ConnectionTerminalDlg::log() const
{
    // Inserting is put off, so even a const reader has to flush first to see every entry.
    const_cast<ConnectionTerminalDlg*>(this)->insertNewEntries();
    return m_pTerminalWindowTreeWidget;
}

QTreeWidgetItem* ConnectionTerminalDlg::entry(uint actionId) const
{
    // The flush comes before the lookup because it may trim entries: a trimmed action then gives
    // null, not a dangling pointer.
    const_cast<ConnectionTerminalDlg*>(this)->insertNewEntries();
    return m_entries.value(actionId, nullptr);
}

bool ConnectionTerminalDlg::finished(const QTreeWidgetItem* entry)
{
    // Message lines have a parent and never count as finished, so callers may pass any item of the
    // tree, or null.
    return entry && !entry->parent() && !entry->data(kButtonColumn, kRunningRole).toBool();
}

void ConnectionTerminalDlg::newMessage(uint vehicleId, uint actionId, QString actionName, QString vehicleName,
                                       QString status, QString message, bool bIsErrorMessage,
                                       bool bRewriteLastMessage, bool bActionFinished)
{
    QTreeWidgetItem* item = m_entries.value(actionId, nullptr);
    const bool made = !item;
    // An entry has three states: unknown, made but waiting (no tree widget yet), and in the tree.
    // The first two count as waiting.
    const bool waiting = made || !item->treeWidget();
    if (made) {
        item = new QTreeWidgetItem;
        item->setText(1, vehicleName + QStringLiteral(" (") + actionName + QLatin1Char(')'));
        item->setData(0, kActionRole, actionId);
        item->setData(0, kVehicleRole, vehicleId);
        item->setData(0, kErrorRole, false);
        m_newEntries.push_back(item);
        m_entries.insert(actionId, item);
        m_insertTimer.start();
    }
    // The mark is never taken back: after one error the entry keeps passing the errors-only
    // filter, whatever messages follow.
    if (bIsErrorMessage)
        item->setData(0, kErrorRole, true);
    // A waiting entry is left out because insertNewEntries filters it on its way in. For one in
    // the tree, a first error may have to reveal a row hidden until now.
    if (!waiting) {
        // Only this entry's state changed; the others keep what the last filtering gave them.
        std::vector<vehicles::Vehicle*> selected;
        if (m_pOnlySelectedVehiclesCheckBox->isChecked())
            emit getSelectedVehicles(selected);
        applyFilter(item, selected);
    }

    // The painted "Disconnect" button shows while the action runs.
    if (made || item->data(kButtonColumn, kRunningRole).toBool() == bActionFinished) {
        item->setData(kButtonColumn, kRunningRole, !bActionFinished);
        item->setIcon(0, bActionFinished ? QIcon(m_deletePicture) : QIcon());
    }
    if (!status.isEmpty())
        item->setText(2, status);

    // With an empty message no line is made or rewritten, and an error then scrolls to the entry
    // itself.
    QTreeWidgetItem* line = nullptr;
    if (!message.isEmpty()) {
        if (bRewriteLastMessage && item->childCount() > 0) {
            line = item->child(item->childCount() - 1);
        } else {
            line = new QTreeWidgetItem(item);
        }
        line->setText(1, message);
    }
    if (bIsErrorMessage) {
        item->setForeground(2, kErrorColour);
        if (line)
            line->setForeground(1, kErrorColour);
        // Expanding the entry and taking its index need it in the tree, so an error does not wait
        // for the timer.
        if (waiting)
            insertNewEntries();
        item->setExpanded(true);
        // A scroll sizes the columns over the whole log: a burst of errors (a fleet's actions
        // ending at once) scrolls once, to its last line, when its messages are in.
        m_scrollTarget = m_pTerminalWindowTreeWidget->indexFromItem(line ? line : item);
        m_scrollTimer.start();
        emit showConnectionTerminal();
    }
}

void ConnectionTerminalDlg::insertNewEntries()
{
    if (m_newEntries.isEmpty())
        return;
    m_insertTimer.stop();
    QTreeWidget* log = m_pTerminalWindowTreeWidget;
    // Newest on top, all in one insertion.
    QList<QTreeWidgetItem*> entries(m_newEntries.rbegin(), m_newEntries.rend());
    // From here the tree owns the entries. The list is emptied before the signal below goes out,
    // so a nested call finds nothing to insert twice.
    m_newEntries.clear();
    log->insertTopLevelItems(0, entries);
    std::vector<vehicles::Vehicle*> selected;
    // The receivers fill the vector through the reference during the emit, so it is complete on
    // the next line only with a direct connection.
    if (m_pOnlySelectedVehiclesCheckBox->isChecked())
        emit getSelectedVehicles(selected);
    for (QTreeWidgetItem* item : entries) {
        applyFilter(item, selected);
        if (item->data(0, kErrorRole).toBool())
            item->setExpanded(true);
    }
    // The oldest entries beyond the bound go in one removal.
    const int excess = log->topLevelItemCount() - (kMostEntries + 1);
    if (excess > 0) {
        const int first = log->topLevelItemCount() - excess;
        // The ids are read before removeRows, which deletes the items.
        for (int i = first; i < log->topLevelItemCount(); ++i)
            m_entries.remove(log->topLevelItem(i)->data(0, kActionRole).toUInt());
        log->model()->removeRows(first, excess);
    }
}

void ConnectionTerminalDlg::showHideMessages()
{
    std::vector<vehicles::Vehicle*> selected;
    if (m_pOnlySelectedVehiclesCheckBox->isChecked())
        emit getSelectedVehicles(selected);
    showHideMessages(selected);
}

// Takes the selection from the caller, so a changed selection can be applied without asking for it
// again.
void ConnectionTerminalDlg::showHideMessages(std::vector<vehicles::Vehicle*> selectedVehicles)
{
    insertNewEntries();
    for (int i = 0; i < m_pTerminalWindowTreeWidget->topLevelItemCount(); ++i)
        applyFilter(m_pTerminalWindowTreeWidget->topLevelItem(i), selectedVehicles);
    m_pColumns->remeasure();
}

void ConnectionTerminalDlg::applyFilter(QTreeWidgetItem* entry,
                                        const std::vector<vehicles::Vehicle*>& selectedVehicles) const
{
    const uint vehicleId = entry->data(0, kVehicleRole).toUInt();
    const bool selected = std::any_of(selectedVehicles.begin(), selectedVehicles.end(),
                                      [&](const vehicles::Vehicle* vehicle) { return vehicle->id() == vehicleId; });
    // The vehicle filter comes first: with the box ticked, an entry of an unselected vehicle stays
    // hidden even if it holds an error. An entry that passes must still hold an error when only
    // errors are shown.
    const bool hidden = m_pOnlySelectedVehiclesCheckBox->isChecked() && !selected
                            ? true
                            : m_pShowOnlyErrorsRadioButton->isChecked() && !entry->data(0, kErrorRole).toBool();
    if (entry->isHidden() != hidden)
        entry->setHidden(hidden);
}

void ConnectionTerminalDlg::clear()
{
    insertNewEntries();
    // Runs from the last row up, so taking row i does not shift the rows still to be visited.
    // Finished entries hidden by the filters are removed too; running ones stay.
    for (int i = m_pTerminalWindowTreeWidget->topLevelItemCount() - 1; i >= 0; --i) {
        if (!finished(m_pTerminalWindowTreeWidget->topLevelItem(i)))
            continue;
        QTreeWidgetItem* item = m_pTerminalWindowTreeWidget->takeTopLevelItem(i);
        m_entries.remove(item->data(0, kActionRole).toUInt());
        delete item;
    }
}

// Hides the QWidget slot of the same name and only asks for the terminal to be hidden; the
// widget's own visibility is not changed here.
void ConnectionTerminalDlg::hide() { emit hideConnectionTerminal(); }

void ConnectionTerminalDlg::deleteMessage(QTreeWidgetItem* pItem, int column)
{
    // Only column 0, which carries the picture, deletes. Clicks on message lines or running
    // entries do nothing.
    if (column != 0 || !pItem || !finished(pItem) || !pItem->treeWidget())
        return;
    // The id is read from the item, so the map is updated before the item is deleted.
    // takeTopLevelItem hands ownership back, hence the delete.
    m_entries.remove(pItem->data(0, kActionRole).toUInt());
    delete m_pTerminalWindowTreeWidget->takeTopLevelItem(m_pTerminalWindowTreeWidget->indexOfTopLevelItem(pItem));
}

} // namespace tracker
