/*
 * Shows remote commands as rows of a sortable list and follows each one from start to response. A
 * row carries its state in item data: the command id, by which later reports find it, the vehicle
 * id for the filter, and a running flag for the status column's button. A new command creates or
 * resumes a row, status texts change it, and the response colours it, ends the running state and
 * adds the picture that makes it deletable by a click. The filter for selected vehicles is applied
 * to new rows and again when the check box, the selection or the settings change.
 */
#include "plugins/tracker/remote_commands_history_dlg.h"

#include "plugins/tracker/dock_pictures.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "sound/a_sounds_player.h"
#include "widgets/button_delegate.h"
#include "widgets/contents_columns.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tracker {

namespace {

// Formats the time as given, so callers convert to local time first.
QString dateTimeText(const velm::DateTime& local) { return QString::fromStdWString(local.text()); }

} // namespace

RemoteCommandsHistoryDlg::RemoteCommandsHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent)
    : QWidget(parent), m_pSubsystem(&subsystem)
{
    // Lets Ubig arguments travel through queued signal connections, which copy their arguments by
    // registered type.
    qRegisterMetaType<Ubig>("Ubig");
    setObjectName(QStringLiteral("RemoteCommandsHistoryDlg"));
    buildForm();
    setWindowIcon(QApplication::windowIcon());
    registerInTrackerCircuit(subsystem.app(), QStringLiteral("TRACKERSYS-REMOTECOMMANDSHISTORY"), this);
    // The click arrives with an index in the status column, while the command id is stored in the
    // picture column of the same row.
    connect(m_pDisconnectDelegate, &qex::ButtonDelegate::clicked, this, [this](const QModelIndex& index) {
        m_pSubsystem->disconnectAction(index.siblingAtColumn(PictureColumn).data(kCommandRole).toInt());
    });
    m_deletePicture = finishedEntryPicture(subsystem);
    m_soundsPath = subsystem.atlasComposer().item(L"sounds");
    // showHideMessages is overloaded; this picks the version without arguments, which fetches the
    // selection itself. The signal's bool is dropped.
    connect(m_pOnlySelectedVehiclesCheckBox, &QCheckBox::toggled, this,
            qOverload<>(&RemoteCommandsHistoryDlg::showHideMessages));
    connect(m_pRemoteCommunicationTreeWidget, &QTreeWidget::itemClicked, this,
            &RemoteCommandsHistoryDlg::deleteMessage);
    connect(m_pClearMessagesToolButton, &QToolButton::clicked, this, &RemoteCommandsHistoryDlg::clear);
    connect(m_pHideTabButton, &QToolButton::clicked, this, &RemoteCommandsHistoryDlg::hide);
}

// Saves the filter choice for readSettings. The check box is still alive here, because Qt deletes
// child widgets only in the base class destructor, but the subsystem has to outlive this widget.
RemoteCommandsHistoryDlg::~RemoteCommandsHistoryDlg()
{
    if (beacon::Doc* settings = m_pSubsystem->sfsDoc()) {
        beacon::RWBOperator writer(settings, L"/TRACKER");
        writer.write(L"remote_communication_selected_vehicles", m_pOnlySelectedVehiclesCheckBox->isChecked() ? 1 : 0,
                     std::nothrow);
    }
}

void RemoteCommandsHistoryDlg::buildForm()
{
    setWindowTitle(tr("Remote communication"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    m_pOnlySelectedVehiclesCheckBox = new QCheckBox(tr("Only selected vehicles"), this);
    m_pOnlySelectedVehiclesCheckBox->setObjectName(QStringLiteral("m_pOnlySelectedVehiclesCheckBox"));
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
    layout->addLayout(bar);

    m_pRemoteCommunicationTreeWidget = new QTreeWidget(this);
    m_pRemoteCommunicationTreeWidget->setObjectName(QStringLiteral("m_pRemoteCommunicationTreeWidget"));
    m_pRemoteCommunicationTreeWidget->setColumnCount(7);
    m_pRemoteCommunicationTreeWidget->setHeaderLabels({QString(), tr("Vehicle"), tr("Command"), tr("Command Time"),
                                                        tr("Response"), tr("Response Time"), tr("Status")});
    m_pRemoteCommunicationTreeWidget->setRootIsDecorated(false);
    // With sorting on, a row may move when its text changes, so the other methods hold on to item
    // pointers and ids rather than row numbers.
    m_pRemoteCommunicationTreeWidget->setSortingEnabled(true);
    m_pRemoteCommunicationTreeWidget->sortByColumn(CommandTimeColumn, Qt::DescendingOrder);
    m_pRemoteCommunicationTreeWidget->header()->setStretchLastSection(true);
    m_pColumns = new qex::ContentsColumns(m_pRemoteCommunicationTreeWidget);
    m_pDisconnectDelegate = new qex::ButtonDelegate(tr("Disconnect"), kRunningRole, this);
    // The delegate gets the role of the running flag, which newRemoteCommand sets and
    // remoteCommandResponse clears.
    m_pRemoteCommunicationTreeWidget->setItemDelegateForColumn(StatusColumn, m_pDisconnectDelegate);
    layout->addWidget(m_pRemoteCommunicationTreeWidget);
}

void RemoteCommandsHistoryDlg::readSettings()
{
    const beacon::ROperator settings(m_pSubsystem->sfsDoc(), L"/TRACKER");
    m_pOnlySelectedVehiclesCheckBox->setChecked(
        settings.read(L"remote_communication_selected_vehicles", 0, std::nothrow) != 0);
    m_soundsPath = m_pSubsystem->atlasComposer().item(L"sounds");
    // Changing the check box above already filters through its signal, but an unchanged state
    // emits nothing, so the rows are filtered here in either case.
    showHideMessages();
}

void RemoteCommandsHistoryDlg::xmlDocumentsChanged(bool, bool sfsChanged, bool)
{
    if (sfsChanged && m_pSubsystem->sfsDoc())
        readSettings();
}

// Searches all rows, hidden ones included, and returns null for an unknown id.
QTreeWidgetItem* RemoteCommandsHistoryDlg::row(uint id) const
{
    for (int i = 0; i < m_pRemoteCommunicationTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pRemoteCommunicationTreeWidget->topLevelItem(i);
        if (item->data(PictureColumn, kCommandRole).toUInt() == id)
            return item;
    }
    return nullptr;
}

// The picture itself is the mark: only remoteCommandResponse sets it, so a row without one is
// still waiting. A null row counts as not finished.
bool RemoteCommandsHistoryDlg::finished(const QTreeWidgetItem* row)
{
    return row && !row->icon(PictureColumn).isNull();
}

// An id that is already listed is updated in place and shown as resumed, so one command does not
// get two rows.
void RemoteCommandsHistoryDlg::newRemoteCommand(uint id, QString vehicleName, uint vehicleId, QString command,
                                                Ubig startTime)
{
    QTreeWidgetItem* item = row(id);
    const bool known = item != nullptr;
    if (!item) {
        item = new QTreeWidgetItem;
        m_pRemoteCommunicationTreeWidget->insertTopLevelItem(0, item);
    }
    item->setText(VehicleColumn, vehicleName);
    item->setText(CommandColumn, command.trimmed());
    item->setText(CommandTimeColumn,
                  dateTimeText(RemoteDeviceCommunicationThread::unpackTime(startTime).toLocal()));
    item->setText(ResponseColumn, known ? tr("Resumed") : tr("Send to remote device"));
    item->setData(PictureColumn, kCommandRole, id);
    item->setData(PictureColumn, kVehicleRole, vehicleId);
    item->setData(StatusColumn, kRunningRole, true);
    // The selection is asked for only while the filter is on; otherwise the list stays empty and
    // applyFilter shows the row anyway.
    std::vector<vehicles::Vehicle*> selected;
    if (m_pOnlySelectedVehiclesCheckBox->isChecked())
        emit getSelectedVehicles(selected);
    applyFilter(item, selected);
}

// Unpacks the action for the overload above. The explicit length keeps zero bytes inside the
// command, and Latin-1 turns each byte into one character. The time is packed here and unpacked
// there.
void RemoteCommandsHistoryDlg::newRemoteCommand(thd::VehicleAction action)
{
    const vehicles::Vehicle& vehicle = action.vehicle();
    const std::string& command = action.userDataString();
    newRemoteCommand(action.id(), QString::fromStdWString(vehicle.name()), vehicle.id(),
                     QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())),
                     RemoteDeviceCommunicationThread::packTime(action.executionStartTime()));
}

void RemoteCommandsHistoryDlg::remoteCommandStatus(uint actionId, QString statusAdditionalInfo)
{
    if (QTreeWidgetItem* item = row(actionId)) {
        item->setText(ResponseColumn, statusAdditionalInfo);
    }
}

// Ends a row's running state. A response to an id that has no row is dropped without a sound.
void RemoteCommandsHistoryDlg::remoteCommandResponse(uint id, QString response, Ubig responseTime, QString result,
                                                     bool bSuccess)
{
    QTreeWidgetItem* item = row(id);
    if (!item)
        return;
    const QColor colour = bSuccess ? QColor(192, 255, 192) : QColor(255, 192, 192);
    for (int column = 0; column < m_pRemoteCommunicationTreeWidget->columnCount(); ++column)
        item->setBackground(column, colour);
    item->setData(StatusColumn, kRunningRole, false);
    item->setText(ResponseColumn, response.trimmed());
    const velm::DateTime replied = RemoteDeviceCommunicationThread::unpackTime(responseTime);
    // A time of 0, or one whose date or time part is invalid, is replaced by the current local
    // time, so the column is always filled.
    const bool known = responseTime != 0 && replied.date().value() != velm::Date::kInvalid &&
                       replied.time().value() != velm::Time::kInvalid;
    item->setText(ResponseTimeColumn,
                  dateTimeText(known ? replied.toLocal() : velm::DateTime::currentLocalDateTime()));
    item->setText(StatusColumn, result);
    // From here on finished() holds for the row, and a click on the picture deletes it.
    item->setIcon(PictureColumn, QIcon(m_deletePicture));
    // Without a player the response is silent. The file name is appended directly, so the sounds
    // path has to end with a separator.
    if (sound::ASoundsPlayer* player = m_pSubsystem->soundsPlayer())
        player->play("vt", m_soundsPath + L"message.wav", sound::SoundPlayNormal);
}

void RemoteCommandsHistoryDlg::remoteCommandResponse(thd::VehicleAction action, velm::DateTime responseTime,
                                                     QString result, bool bSuccess)
{
    const std::string& output = action.outputDataString();
    remoteCommandResponse(action.id(), QString::fromLatin1(output.data(), static_cast<qsizetype>(output.size())),
                          RemoteDeviceCommunicationThread::packTime(responseTime), result, bSuccess);
}

void RemoteCommandsHistoryDlg::clear()
{
    // Runs from the bottom up, since taking a row out shifts the numbers of those below it. The
    // tree gives up ownership of a taken item, hence the delete.
    for (int i = m_pRemoteCommunicationTreeWidget->topLevelItemCount() - 1; i >= 0; --i)
        if (!m_pRemoteCommunicationTreeWidget->topLevelItem(i)->text(ResponseColumn).isEmpty())
            delete m_pRemoteCommunicationTreeWidget->takeTopLevelItem(i);
}

void RemoteCommandsHistoryDlg::showHideMessages()
{
    std::vector<vehicles::Vehicle*> selected;
    if (m_pOnlySelectedVehiclesCheckBox->isChecked())
        emit getSelectedVehicles(selected);
    showHideMessages(selected);
}

void RemoteCommandsHistoryDlg::showHideMessages(std::vector<vehicles::Vehicle*> selectedVehicles)
{
    for (int i = 0; i < m_pRemoteCommunicationTreeWidget->topLevelItemCount(); ++i)
        applyFilter(m_pRemoteCommunicationTreeWidget->topLevelItem(i), selectedVehicles);
    // Measured after the filter, once the rows' visibility is settled.
    m_pColumns->remeasure();
}

// With the box unchecked every row is shown. With it checked, a row for vehicle 7 stays only if
// the list holds a vehicle with id 7, and an empty list hides all rows. Comparing ids rather than
// pointers means that a row does not depend on a vehicle object staying alive.
void RemoteCommandsHistoryDlg::applyFilter(QTreeWidgetItem* item,
                                           const std::vector<vehicles::Vehicle*>& selectedVehicles) const
{
    const uint vehicleId = item->data(PictureColumn, kVehicleRole).toUInt();
    const bool selected = std::any_of(selectedVehicles.begin(), selectedVehicles.end(),
                                      [&](const vehicles::Vehicle* vehicle) { return vehicle->id() == vehicleId; });
    const bool hidden = m_pOnlySelectedVehiclesCheckBox->isChecked() && !selected;
    if (item->isHidden() != hidden)
        item->setHidden(hidden);
}

// Replaces QWidget::hide for calls through this class: it does not hide the widget but asks the
// receiver of the signal to do so.
void RemoteCommandsHistoryDlg::hide() { emit hideRemoteCommandsWindow(); }

// Only a click on the picture of a finished row deletes it; clicks in other columns or on running
// rows do nothing.
void RemoteCommandsHistoryDlg::deleteMessage(QTreeWidgetItem* pItem, int column)
{
    if (column == PictureColumn && finished(pItem))
        delete m_pRemoteCommunicationTreeWidget->takeTopLevelItem(
            m_pRemoteCommunicationTreeWidget->indexOfTopLevelItem(pItem));
}

} // namespace tracker
