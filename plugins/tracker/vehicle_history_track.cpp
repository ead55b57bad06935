// Showing the chosen journeys of the history dock as a track on the map, and replaying them.

#include "plugins/tracker/vehicle_history_dlg.h"

#include "plugins/tracker/map_block.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vhl_data_replay_thread.h"

#include "bss/an_application.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "vehicles/vehicle.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace tracker {

void VehicleHistoryDlg::showTrack()
{
    if (!m_pVehicle) {
        warn(tr("One vehicle must be selected."));
        return;
    }
    std::vector<ptolemaios::Position> track;
    bool privateSkipped = false;
    MapTracks* tracks = m_pSubsystem->mapTracks();
    // Positions are gathered in the order of the list and turned round at the end. Private
    // journeys are left out and mentioned only after the rest has been shown.
    for (TakenJourney& taken : takenJourneys()) {
        if (taken.hiddenPrivate) {
            privateSkipped = true;
            continue;
        }
        const int rows = taken.journey->childCount();
        if (rows == 0) {
            ptolemaios::Position position = MapTracks::tourPosition(taken.copy.start());
            position.type = static_cast<ptolemaios::PositionType>(2);
            track.push_back(position);
            continue;
        }
        // Starts afresh for each journey, so the first position of one is never compared with the
        // last of another.
        vhl::VhlData previous;
        for (QTreeWidgetItem* row : taken.positions) {
            vhl::VhlData record;
            if (!rowRecord(row, record))
                continue;
            const int k = taken.journey->indexOfChild(row);
            ptolemaios::Position position = MapTracks::tourPosition(record);
            // The type depends on the place of the row in its whole journey, not among the rows
            // taken. In a journey of five rows, k of 0 and 4 gives 2 and the others 1; if only the
            // middle three are taken, all three get 1.
            position.type = static_cast<ptolemaios::PositionType>(k == 0 || k == rows - 1 ? 2 : 1);
            if (tracks)
                tracks->tourPositionType(*m_pVehicle, position, record, previous);
            track.push_back(position);
            previous = record;
        }
    }
    // Also reached when all the journeys taken were private. Then this is the only message.
    if (track.empty()) {
        warn(tr("No positions to show on map"));
        return;
    }
    std::reverse(track.begin(), track.end());
    // The ends are set after the reversal, which would otherwise swap them, and replace the types
    // given above. With a single position front and back are the same element, which ends as 9.
    track.front().type = static_cast<ptolemaios::PositionType>(8);
    track.back().type = static_cast<ptolemaios::PositionType>(9);
    if (tracks)
        tracks->vehicleTourShowTrack(*m_pVehicle, track, true);
    if (privateSkipped)
        warn(tr("Private journeys can't be highlighted on map"));
}

void VehicleHistoryDlg::setReplayMode(bool replay)
{
    // Hiding the calendar and the delete button also keeps the user from changing the listed rows
    // while the replay refers to them.
    m_pHistoryCalendarTreeWidget->setVisible(!replay);
    m_pShowTrackPushButton->setVisible(!replay);
    m_pReplayTrackPushButton->setVisible(!replay);
    m_pDeletePositionsPushButton->setVisible(!replay);
    m_pStopReplayPushButton->setVisible(replay);
    m_pHistoryDataTreeWidget->setSelectionMode(replay ? QAbstractItemView::SingleSelection
                                                      : QAbstractItemView::ExtendedSelection);
}

void VehicleHistoryDlg::replayTrack()
{
    if (!m_pVehicle) {
        warn(tr("One vehicle must be selected."));
        return;
    }
    if (m_pReplayThread)
        return;
    // File and rows are built in locals and become members only when a replay will really start,
    // so a failure to create the file leaves the dock as it was.
    std::unique_ptr<filedriver::FileDriver> file;
    std::set<const QTreeWidgetItem*> rows;
    try {
        file = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(L""), filedriver::fmTemporary);
        for (TakenJourney& taken : takenJourneys()) {
            if (taken.hiddenPrivate)
                continue;
            if (taken.journey->childCount() == 0) {
                // The row pointer is written with the record and comes back in replayPosition,
                // which is how the replay finds the row to mark.
                VhlDataReplayThread::appendRecord(*file, taken.journey, taken.copy.start());
                rows.insert(taken.journey);
                continue;
            }
            for (QTreeWidgetItem* row : taken.positions) {
                vhl::VhlData record;
                if (!rowRecord(row, record))
                    continue;
                VhlDataReplayThread::appendRecord(*file, row, record);
                rows.insert(row);
            }
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        // Only a failure to create the file stops here. If a later record fails, the replay goes
        // on with those already written.
        if (!file) {
            warn(tr("Failed to replay the data."));
            return;
        }
    }
    m_pReplayFile = std::move(file);
    m_replayRows = std::move(rows);
    setReplayMode(true);
    m_followReplay = true;
    m_hasReplayedPoint = false;
    // The thread works on a plain pointer to the file, which m_pReplayFile owns. The file must
    // therefore outlive the running thread, as stopReplay sees to.
    m_pReplayThread = new VhlDataReplayThread(&m_pSubsystem->app(), m_pReplayFile.get(),
                                              static_cast<double>(m_replayAcceleration), m_skipLagSeconds);
    m_pReplayThread->start(QThread::InheritPriority);
}

void VehicleHistoryDlg::replayPosition(vhl::VhlData vhlData, uint iVhlData, QTreeWidgetItem* pItem)
{
    // A position still on its way from a replay that has ended touches nothing.
    if (!m_pReplayThread || (sender() && sender() != m_pReplayThread) || !m_pVehicle || !m_replayRows.count(pItem))
        return;
    const MapBlock<VehicleHistoryDlg> block(*this);
    m_lastReplayedPoint = vhlData.coordinate();
    m_hasReplayedPoint = true;
    if (MapTracks* tracks = m_pSubsystem->mapTracks())
        tracks->vehicleTourMovePosition(*m_pVehicle, MapTracks::tourPosition(vhlData), vhlData, iVhlData, false,
                                        m_followReplay);
    // The previous row turns white before the new one is coloured. In the other order a row
    // replayed twice in a row would lose its mark.
    if (m_pHighlighted)
        m_pHighlighted->setBackground(0, QColor(255, 255, 255));
    pItem->setBackground(0, QColor(192, 128, 128));
    m_pHighlighted = pItem;
    m_pHistoryDataTreeWidget->scrollToItem(pItem, QAbstractItemView::PositionAtCenter);
    m_pHistoryDataTreeWidget->setCurrentItem(pItem);
}

// Stops the map from following the replay once the last replayed point is out of view. Following
// comes back only with the next replayTrack.
void VehicleHistoryDlg::viewTouched(const int*)
{
    if (!m_pReplayThread || !m_followReplay || !m_hasReplayedPoint)
        return;
    int visible = 0;
    // The answer comes back through the reference argument, so the receiver must run during the
    // emit. If nothing is connected, visible stays 0 and the following ends.
    emit cbkViewTest(m_lastReplayedPoint, visible);
    if (!visible)
        m_followReplay = false;
}

// Takes the deferred deletion because replayFinished gets here while it handles a signal of the
// thread, and a sender must not be deleted inside its own signal.
void VehicleHistoryDlg::stopReplayTrack() { stopReplay(false); }

void VehicleHistoryDlg::stopReplay(bool deleteNow)
{
    if (!m_pReplayThread)
        return;
    if (m_pHighlighted)
        m_pHighlighted->setBackground(0, QColor(255, 255, 255));
    m_pHighlighted = nullptr;
    // The thread is asked to end and then waited for. Only after that may the file it reads be
    // released below.
    m_pReplayThread->die();
    m_pReplayThread->wait();
    // Deleted later, so that its signals still queued meet a thread that is no longer the running
    // one (and not a new one at the same address) and are ignored.
    if (deleteNow)
        delete m_pReplayThread;
    else
        m_pReplayThread->deleteLater();
    // The null pointer is what marks the replay as over for all the guards in this class, so
    // queued positions are dropped from here on.
    m_pReplayThread = nullptr;
    m_replayRows.clear();
    m_pReplayFile.reset();
    setReplayMode(false);
}

void VehicleHistoryDlg::replayFinished()
{
    if (!m_pReplayThread || (sender() && sender() != m_pReplayThread))
        return;
    // The replay is wound up before the message, since the message box runs its own event loop and
    // the dock would stay in replay mode until it is closed.
    stopReplayTrack();
    bss::AnApplication::messageInformation(tr("Tracking"), tr("All data replayed."), QMessageBox::Ok);
}

} // namespace tracker
