// The history dock's calendar: the local days that hold stored positions of the vehicle shown
// (years, months, days; the newest on top), the newest day taken when the dock shows, and the days
// the user has chosen.

#include "plugins/tracker/vehicle_history_dlg.h"

#include "widgets/wait_cursor.h"

#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace tracker {

// Passes a null vehicle on as an empty list, which clears the calendar.
void VehicleHistoryDlg::showVehicleHistory(vehicles::Vehicle* pVehicle)
{
    std::vector<vehicles::Vehicle*> vehicles;
    if (pVehicle)
        vehicles.push_back(pVehicle);
    showVehicleHistory(vehicles);
}

void VehicleHistoryDlg::showVehicleHistory(std::vector<vehicles::Vehicle*> vehicles)
{
    if (m_pReplayThread)
        return;
    const qex::WaitCursor wait;
    clearTrees();
    if (vehicles.size() != 1) {
        m_pVehicle = nullptr;
        return;
    }
    m_pVehicle = vehicles.front();
    m_newDays.clear();
    // Positions still waiting in the downloads (a vehicle being tracked) belong to its history.
    m_pVehicle->mergeNewVhlData();
    std::vector<velm::Date> days;
    m_pVehicle->vhlFilesList(days);
    // Oldest first, because addCalendarDate() puts each new row on top of its parent. In another
    // order the newest day would not be in row 0, where chooseNewestDay() takes it.
    std::sort(days.begin(), days.end());
    for (const velm::Date& day : days)
        if (m_pVehicle->vhlDataCount(day) != 0)
            addCalendarDates(day);
    if (QTreeWidgetItem* year = m_pHistoryCalendarTreeWidget->topLevelItem(0)) {
        year->setExpanded(true);
        if (QTreeWidgetItem* month = year->child(0))
            month->setExpanded(true);
    }
    updateCalendarWidgetSize();
    chooseNewestDay();
}

// The newest day is taken only while the calendar shows: a dock behind another one reads no
// journeys for each vehicle chosen, and takes its day when brought forward.
void VehicleHistoryDlg::chooseNewestDay()
{
    QTreeWidget* calendar = m_pHistoryCalendarTreeWidget;
    // An existing selection is kept, so showing the dock again does not replace the user's choice.
    if (m_pReplayThread || !calendar->isVisible() || !calendar->selectedItems().isEmpty())
        return;
    QTreeWidgetItem* year = calendar->topLevelItem(0);
    QTreeWidgetItem* month = year ? year->child(0) : nullptr;
    QTreeWidgetItem* day = month ? month->child(0) : nullptr;
    if (!day)
        return;
    calendar->setCurrentItem(day);
    day->setSelected(true);
    calendarSelectionChanged();
}

void VehicleHistoryDlg::showEvent(QShowEvent* event)
{
    // Qt shows the children before it sends the parent's show event, so the isVisible() test in
    // chooseNewestDay() can already pass.
    QWidget::showEvent(event);
    chooseNewestDay();
}

// The local days on which the positions of a UTC day lie (one or two).
void VehicleHistoryDlg::addCalendarDates(const velm::Date& utcDay)
{
    // The first and last position are enough, because no third local date can lie between them. At
    // UTC+2, positions from 00:10 to 22:30 on the 3rd become 02:10 on the 3rd and 00:30 on the
    // 4th, hence two rows.
    vhl::VhlData first;
    vhl::VhlData last;
    if (m_pVehicle->vhlDataFirst(utcDay, first, false))
        addCalendarDate(momentOf(first).toLocal().date());
    if (m_pVehicle->vhlDataLast(utcDay, last, false))
        addCalendarDate(momentOf(last).toLocal().date());
}

void VehicleHistoryDlg::addCalendarDate(const velm::Date& localDate)
{
    // Neighbouring UTC days can share a local date, so one already listed is skipped.
    if (!localDate.valid(false) || calendarDay(localDate))
        return;
    QTreeWidget* calendar = m_pHistoryCalendarTreeWidget;
    const QString yearText = QString::number(localDate.year());
    QTreeWidgetItem* year = nullptr;
    for (int i = 0; i < calendar->topLevelItemCount() && !year; ++i)
        if (calendar->topLevelItem(i)->text(0) == yearText)
            year = calendar->topLevelItem(i);
    if (!year) {
        year = new QTreeWidgetItem(QStringList(yearText));
        calendar->insertTopLevelItem(0, year);
    }
    const QString monthNumber = QString::number(localDate.month());
    QTreeWidgetItem* month = nullptr;
    // The month is matched by its number in column 1, as column 0 holds its name in the user's
    // language.
    for (int i = 0; i < year->childCount() && !month; ++i)
        if (year->child(i)->text(1) == monthNumber)
            month = year->child(i);
    if (!month) {
        month = new QTreeWidgetItem(
            QStringList{QLocale().standaloneMonthName(static_cast<int>(localDate.month())), monthNumber});
        year->insertChild(0, month);
    }
    const QDate date(localDate.year(), localDate.month(), localDate.day());
    auto* day = new QTreeWidgetItem(
        QStringList(QLocale().dayName(date.dayOfWeek()) + QLatin1Char(' ') + QString::number(localDate.day()) +
                    QLatin1Char('.')));
    // The row's text has only the weekday and the day number. The full date is kept here as data,
    // and calendarDay(), selectedDays() and selectedDaysHold() read it back.
    day->setData(0, kDateRole, static_cast<uint>(localDate.value()));
    month->insertChild(0, day);
}

QTreeWidgetItem* VehicleHistoryDlg::calendarDay(const velm::Date& localDate) const
{
    QTreeWidget* calendar = m_pHistoryCalendarTreeWidget;
    const QString yearText = QString::number(localDate.year());
    const QString monthNumber = QString::number(localDate.month());
    for (int y = 0; y < calendar->topLevelItemCount(); ++y) {
        QTreeWidgetItem* year = calendar->topLevelItem(y);
        if (year->text(0) != yearText)
            continue;
        for (int m = 0; m < year->childCount(); ++m) {
            QTreeWidgetItem* month = year->child(m);
            if (month->text(1) != monthNumber)
                continue;
            for (int d = 0; d < month->childCount(); ++d)
                if (month->child(d)->data(0, kDateRole).toUInt() == localDate.value())
                    return month->child(d);
        }
    }
    return nullptr;
}

void VehicleHistoryDlg::updateCalendarWidgetSize()
{
    QTreeWidget* calendar = m_pHistoryCalendarTreeWidget;
    calendar->resizeColumnToContents(0);
    // With a 90 pixel column, a frame of 1 and no scroll bar this gives 90 + 2 + 4 = 96; a 40
    // pixel column gives 46 and is raised to 60 below.
    int width = calendar->columnWidth(0) + 2 * calendar->frameWidth() + 4;
    if (calendar->verticalScrollBar()->isVisible())
        width += calendar->verticalScrollBar()->width();
    calendar->setFixedWidth(std::max(width, 60));
}

void VehicleHistoryDlg::dayWindow(const velm::Date& localDay, velm::DateTime& from, velm::DateTime& to)
{
    // Both ends belong to the window, and it stops one step before the next local midnight so that
    // neighbouring days do not overlap. Each midnight is converted on its own, so the window is
    // not assumed to be 24 hours long. At UTC+2 the 4th starts at 22:00 UTC on the 3rd.
    from = velm::DateTime(localDay, velm::Time(0, 0, 0)).toUtc();
    to = velm::DateTime(localDay + 1, velm::Time(0, 0, 0)).toUtc() + (-1);
}

std::vector<velm::Date> VehicleHistoryDlg::selectedDays() const
{
    std::vector<velm::Date> days;
    QTreeWidget* calendar = m_pHistoryCalendarTreeWidget;
    for (int y = 0; y < calendar->topLevelItemCount(); ++y) {
        QTreeWidgetItem* year = calendar->topLevelItem(y);
        for (int m = 0; m < year->childCount(); ++m) {
            QTreeWidgetItem* month = year->child(m);
            for (int d = 0; d < month->childCount(); ++d) {
                QTreeWidgetItem* day = month->child(d);
                // A chosen month or year stands for all its days. One walk over the tree visits
                // each day once, so a day chosen along with its month is not listed twice; the
                // result runs from newest to oldest.
                if (day->isSelected() || month->isSelected() || year->isSelected())
                    days.push_back(velm::Date(day->data(0, kDateRole).toUInt()));
            }
        }
    }
    return days;
}

bool VehicleHistoryDlg::selectedDaysHold(const std::set<std::uint32_t>& utcDays) const
{
    bool touched = false;
    // Each selected day, month or year is reduced to its day rows. A day chosen together with its
    // month is collected twice, which does not matter for a yes or no answer.
    for (QTreeWidgetItem* item : m_pHistoryCalendarTreeWidget->selectedItems()) {
        std::vector<QTreeWidgetItem*> dayRows;
        if (item->data(0, kDateRole).isValid() && item->childCount() == 0)
            dayRows.push_back(item);
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            // A month gets its first day as soon as it is made, so a child without children is a
            // day and one with children is a month.
            if (child->childCount() == 0)
                dayRows.push_back(child);
            for (int k = 0; k < child->childCount(); ++k)
                dayRows.push_back(child->child(k));
        }
        for (QTreeWidgetItem* dayRow : dayRows) {
            velm::DateTime from;
            velm::DateTime to;
            dayWindow(velm::Date(dayRow->data(0, kDateRole).toUInt()), from, to);
            // Whole UTC dates are compared, so a hit means that the date overlaps the local day,
            // not that a position lies in it. At UTC+2 the 4th touches the UTC dates 3 and 4, and
            // either one in utcDays gives true; an empty set gives false.
            for (const std::uint32_t value : utcDays)
                touched = touched || (from.date().value() <= value && value <= to.date().value());
        }
    }
    return touched;
}

} // namespace tracker
