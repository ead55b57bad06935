// The history dock while positions arrive and when a position is clicked on the map: new
// positions of the vehicle shown are listed shortly after they came, keeping the journeys opened,
// the row selected and the scroll as the user left them.

#include "plugins/tracker/vehicle_history_dlg.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace tracker {

void VehicleHistoryDlg::newVhlDataReceived(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint, bool)
{
    // Positions that arrive during a replay are not noted either: the replay marks rows of the
    // journeys list through their pointers, so that list must not be built again under it.
    if (!pVehicle || pVehicle != m_pVehicle || m_pReplayThread)
        return;
    // The set holds each day once, however many positions arrive for it.
    m_newDays.insert(vhlData.date().value());
    // A timer already running is left alone. Restarting it with each position would push its
    // timeout back, and a steady stream could delay the listing without end.
    if (!m_pNewPositionsTimer->isActive())
        m_pNewPositionsTimer->start();
}

void VehicleHistoryDlg::showNewPositions()
{
    std::set<std::uint32_t> newDays;
    // The swap empties the member before the early returns below, so days gathered for a vehicle
    // no longer shown do not turn up in a later pass.
    newDays.swap(m_newDays);
    if (!m_pVehicle || m_pReplayThread)
        return;
    if (m_pHistoryCalendarTreeWidget->topLevelItemCount() == 0) {
        // The first positions of the vehicle: shown as when it was chosen, its newest day taken.
        showVehicleHistory(m_pVehicle);
        return;
    }
    // The positions must be merged into the vehicle before the calendar and the journeys are
    // brought up to date from it.
    m_pVehicle->mergeNewVhlData();
    for (const std::uint32_t value : newDays)
        addCalendarDates(velm::Date(value));
    updateCalendarWidgetSize();
    // The journeys are listed again only when a selected day took new positions.
    if (!selectedDaysHold(newDays))
        return;
    // Listing the journeys again replaces their rows, so the view is remembered by journey starts
    // and by day and index pairs, not by item pointers, which would dangle.
    const ListedView view = listedView();
    calendarSelectionChanged();
    restoreListedView(view);
}

VehicleHistoryDlg::ListedView VehicleHistoryDlg::listedView() const
{
    ListedView view;
    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* journeyRow = m_pHistoryDataTreeWidget->topLevelItem(i);
        if (journeyRow->isExpanded())
            view.opened.push_back(journeyStart(journeyRow));
        // There is room for one journey only: of several selected, the lowest in the list is kept.
        if (journeyRow->isSelected())
            view.selectedJourney = journeyStart(journeyRow);
    }
    // Only a position row has a parent. When the current row is a journey, selectedPosition stays
    // empty.
    if (QTreeWidgetItem* current = m_pHistoryDataTreeWidget->currentItem(); current && current->parent())
        view.selectedPosition =
            std::make_pair(current->data(0, kDayRole).toUInt(), current->data(0, kIndexRole).toUInt());
    view.scrolled = m_pHistoryDataTreeWidget->verticalScrollBar()->value();
    return view;
}

void VehicleHistoryDlg::restoreListedView(const ListedView& view)
{
    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* journeyRow = m_pHistoryDataTreeWidget->topLevelItem(i);
        const velm::DateTime start = journeyStart(journeyRow);
        // A journey whose start is no longer listed matches nothing here and is simply not opened
        // again.
        if (std::find(view.opened.begin(), view.opened.end(), start) != view.opened.end())
            journeyRow->setExpanded(true);
        if (view.selectedJourney && *view.selectedJourney == start) {
            journeyRow->setSelected(true);
            m_pHistoryDataTreeWidget->setCurrentItem(journeyRow);
        }
        // This comes after the expanding above and looks only at child rows that exist by then. A
        // journey without child rows is passed over.
        for (int k = 0; view.selectedPosition && k < journeyRow->childCount(); ++k) {
            QTreeWidgetItem* row = journeyRow->child(k);
            if (row->data(0, kDayRole).toUInt() == view.selectedPosition->first &&
                row->data(0, kIndexRole).toUInt() == view.selectedPosition->second) {
                m_pHistoryDataTreeWidget->setCurrentItem(row);
                row->setSelected(true);
            }
        }
    }
    // The scroll goes last because making a row current can scroll it into view. The scroll bar
    // limits the value to its range if the list became shorter.
    m_pHistoryDataTreeWidget->verticalScrollBar()->setValue(view.scrolled);
}

// Works on a copy of the journey kept in the row. The result is the key by which listedView and
// restoreListedView recognise the same journey in two different sets of rows.
velm::DateTime VehicleHistoryDlg::journeyStart(const QTreeWidgetItem* journeyRow)
{
    return momentOf(journeyRow->data(0, kJourneyRole).value<vehicles::VehicleJourney>().start());
}

// Goes from the clicked moment to a record and its index, from the record to its calendar day, and
// from there to the row in the journeys list. It gives up at the first step that finds nothing.
void VehicleHistoryDlg::trackPositionClicked(vehicles::Vehicle* pVehicle, velm::DateTime dateTime)
{
    if (m_pReplayThread || !pVehicle)
        return;
    pVehicle->mergeNewVhlData();
    if (pVehicle != m_pVehicle)
        showVehicleHistory(pVehicle);
    vhl::VhlData record;
    unsigned index = 0;
    if (!pVehicle->vhlDataAtTime(dateTime.date(), dateTime.time(), record, index))
        return;
    emit showVehicleHistory();
    // The calendar is searched by local day, the position rows by UTC day. At two hours ahead of
    // UTC, a record of 23:30 UTC on 3 May is found under 4 May in the calendar, while the rows are
    // still compared with 3 May.
    const velm::Date localDay = momentOf(record).toLocal().date();
    QTreeWidgetItem* dayRow = calendarDay(localDay);
    if (!dayRow)
        return;
    m_pHistoryCalendarTreeWidget->clearSelection();
    dayRow->setSelected(true);
    m_pHistoryCalendarTreeWidget->scrollToItem(dayRow);
    calendarSelectionChanged();

    const std::uint32_t utcDay = record.date().value();
    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* journeyRow = m_pHistoryDataTreeWidget->topLevelItem(i);
        // The position rows must exist before they can be searched.
        fillJourneyPositions(journeyRow);
        QTreeWidgetItem* found = nullptr;
        if (journeyRow->childCount() == 0) {
            vehicles::VehicleJourney journey = journeyRow->data(0, kJourneyRole).value<vehicles::VehicleJourney>();
            // A journey without child rows stands for its start position itself. Its start is
            // compared with the UTC day, so the time shift is taken off first, on this copy only.
            journey.timeShift(false);
            if (journey.start().date().value() == utcDay && journey.startFilePosition() == index)
                found = journeyRow;
        }
        for (int k = 0; k < journeyRow->childCount() && !found; ++k) {
            QTreeWidgetItem* row = journeyRow->child(k);
            if (row->data(0, kIndexRole).toUInt() == index && row->data(0, kDayRole).toUInt() == utcDay)
                found = row;
        }
        if (found) {
            m_pHistoryDataTreeWidget->clearSelection();
            found->setSelected(true);
            m_pHistoryDataTreeWidget->scrollToItem(found, QAbstractItemView::PositionAtCenter);
            m_pHistoryDataTreeWidget->setCurrentItem(found);
            return;
        }
    }
}

} // namespace tracker
