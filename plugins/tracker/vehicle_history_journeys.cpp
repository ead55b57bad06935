// The history dock's journeys: the journeys of the days chosen in the calendar, each journey's
// positions listed when it is opened and their texts filled when first drawn, and the rows an
// operation (show, replay, delete) takes.

#include "plugins/tracker/vehicle_history_dlg.h"

#include "plugins/tracker/tracker_subsystem.h"

#include "bss/an_application.h"
#include "common/exception.h"
#include "common/unit_convertor.h"
#include "widgets/wait_cursor.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace tracker {

namespace {

// Turns the days chosen in the calendar into rows, putting off work until it is needed. A new
// selection is cut into journeys, and each becomes a top-level row holding its own copy in local
// time. Opening a row replaces its blank child with position rows that know only their UTC day and
// file index, and drawing such a row reads the record and writes its texts. The journey state role
// drives this: 1 allows the positions to be listed, 2 marks them as listed, and a row without it
// has none to list. Taking rows for an operation forces the listing step, so callers work with
// real position rows.
QDateTime qtDateTime(const velm::DateTime& moment)
{
    return QDateTime(QDate(moment.date().year(), moment.date().month(), moment.date().day()),
                     QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
}

// The fields are formatted as they stand, without any zone conversion, so the moment must already
// be in local time.
QString localeText(const velm::DateTime& moment)
{
    return QLocale::system().toString(qtDateTime(moment), QLocale::ShortFormat);
}

// Any state other than off or on gives an empty cell, so that it is not mistaken for 0.
QString inputText(unsigned state)
{
    if (state == vhl::VhlData::StatusOff)
        return QStringLiteral("0");
    if (state == vhl::VhlData::StatusOn)
        return QStringLiteral("1");
    return QString();
}

} // namespace

void VehicleHistoryDlg::calendarSelectionChanged()
{
    const qex::WaitCursor wait;
    // The clear below deletes the row this points to. Both come before the vehicle check, so
    // without a vehicle the list ends up empty.
    m_pHighlighted = nullptr;
    m_pHistoryDataTreeWidget->clear();
    if (!m_pVehicle)
        return;
    listJourneys(journeysOfDays(selectedDays()));
}

// The journeys that begin or end on the local days, newest first, without those too short to
// count.
std::vector<vehicles::VehicleJourney> VehicleHistoryDlg::journeysOfDays(const std::vector<velm::Date>& days) const
{
    const vehicles::JourneySeparator& separator = m_pSubsystem->journeySeparator();
    std::vector<vehicles::VehicleJourney> journeys;
    velm::Date cutDate;
    std::vector<vehicles::VehicleJourney> cut;
    // Adds the journeys of one UTC day that touch the window. The last cut is kept, because
    // neighbouring local days share a UTC day and cutting reads it again otherwise.
    const auto collect = [&](const velm::Date& date, const velm::DateTime& from, const velm::DateTime& to) {
        if (!(cutDate == date)) {
            cut = m_pVehicle->dayJourneys(date, separator);
            // The first and last journeys of a day are the ones that can run on into a
            // neighbouring day. If the day has just one, both calls work on the same journey, once
            // for each end.
            if (!cut.empty()) {
                m_pVehicle->completeJourney(cut.front(), separator, true);
                m_pVehicle->completeJourney(cut.back(), separator, false);
            }
            cutDate = date;
        }
        // The cut runs from oldest to newest, so it is walked backwards to keep the result newest
        // first.
        for (auto journey = cut.rbegin(); journey != cut.rend(); ++journey) {
            const velm::DateTime start = momentOf(journey->start());
            const velm::DateTime end = momentOf(journey->end());
            const bool inside = (from <= start && start <= to) || (from <= end && end <= to);
            // A journey across midnight turns up in the cuts of both days and is recognised by its
            // start. One from 23:50 to 00:20 is added from the later day and skipped in the
            // earlier.
            const bool listed = std::any_of(journeys.begin(), journeys.end(), [&](const auto& other) {
                return momentOf(other.start()) == start;
            });
            if (inside && !listed)
                journeys.push_back(*journey);
        }
    };
    for (const velm::Date& day : days) {
        velm::DateTime a;
        velm::DateTime b;
        dayWindow(day, a, b);
        // A local day usually covers parts of two UTC days, and the later part goes first. At
        // UTC+2, local day 10 takes day 10 from 00:00:00 to 21:59:59 and then day 9 from 22:00:00
        // to 23:59:59. Local day 9, if chosen too, begins with the cut of day 9 already at hand.
        collect(b.date(), velm::DateTime(b.date(), velm::Time(0, 0, 0)), b);
        if (!(a.date() == b.date()))
            collect(a.date(), a, velm::DateTime(a.date(), velm::Time(23, 59, 59)));
    }

    const unsigned minMeters = separator.minJourneyMeters();
    const unsigned minSeconds = separator.minJourneySeconds();
    // Runs after the journeys are completed, so one split by midnight is judged by its full
    // length. Falling short of either limit is enough: with 500 metres and 60 seconds, a
    // ten-minute journey of 400 metres goes. A limit of 0 is switched off.
    std::erase_if(journeys, [&](const vehicles::VehicleJourney& journey) {
        return (minMeters != 0 && journey.length() < minMeters) || (minSeconds != 0 && journey.time() < minSeconds);
    });
    return journeys;
}

void VehicleHistoryDlg::listJourneys(std::vector<vehicles::VehicleJourney> journeys)
{
    m_pHistoryDataTreeWidget->setUpdatesEnabled(false);
    for (vehicles::VehicleJourney& journey : journeys) {
        // The shift comes before the copy is stored, because the role holds local time. Whoever
        // goes back to the files must shift the copy to UTC first.
        journey.timeShift(true);
        auto* item = new QTreeWidgetItem(m_pHistoryDataTreeWidget);
        item->setData(0, kJourneyRole, QVariant::fromValue(journey));
        // A hidden private journey gets neither state nor child, so it cannot be opened and
        // fillJourneyPositions passes it by.
        if (hidesPrivate(journey)) {
            item->setIcon(0, m_privatePicture);
        } else if (!(momentOf(journey.start()) == momentOf(journey.end()))) {
            // The blank child only makes the row expandable; opening the row replaces it with the
            // positions.
            item->setData(0, kJourneyStateRole, 1);
            new QTreeWidgetItem(item);
        }
        // Caught for each row, so a failure costs that row some texts while the remaining journeys
        // are still listed and updates are switched on again.
        try {
            fillJourneyRow(item, journey);
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
    }
    m_pHistoryDataTreeWidget->setUpdatesEnabled(true);
}

std::vector<vehicles::VehicleJourney> VehicleHistoryDlg::listedJourneys() const
{
    std::vector<vehicles::VehicleJourney> out;
    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i)
        out.push_back(m_pHistoryDataTreeWidget->topLevelItem(i)->data(0, kJourneyRole).value<vehicles::VehicleJourney>());
    return out;
}

void VehicleHistoryDlg::fillJourneyRow(QTreeWidgetItem* item, const vehicles::VehicleJourney& journey)
{
    const vhl::VhlData start = journey.start();
    const vhl::VhlData end = journey.end();
    item->setText(TimeColumn, localeText(momentOf(start)) + QStringLiteral(" - ") + localeText(momentOf(end)));
    const velm::UnitConvertor& units = *m_pSubsystem->app().unitsConvertor();
    std::wstring text;
    units.format(journey.length(), velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::Decimals);
    item->setText(DistanceColumn, QString::fromStdWString(text).trimmed());
    // The addresses of both ends are looked up whatever the setting for single positions says. The
    // other columns stay empty, as their values belong to the position rows below.
    if (!(momentOf(start) == momentOf(end))) {
        item->setText(PositionColumn, address(start) + QStringLiteral(" - ") + address(end));
        return;
    }
    // A journey of one position shows that position's values itself.
    if (m_addressEachPosition)
        item->setText(PositionColumn, address(start));
    // Without a valid value the cell stays empty instead of showing a speed that was not measured.
    if (start.speedValid()) {
        text.clear();
        units.format(start.speed(), velm::UnitConvertor::Speed, text, 0, velm::UnitConvertor::Decimals);
        item->setText(SpeedColumn, QString::fromStdWString(text).trimmed());
    }
    if (start.altitudeValid()) {
        text.clear();
        units.format(start.altitude(), velm::UnitConvertor::ShortLength, text, 0, velm::UnitConvertor::Decimals);
        item->setText(AltitudeColumn, QString::fromStdWString(text).trimmed());
    }
    item->setText(Input1Column, inputText(start.statusField(vhl::VhlData::StatusInput1)));
    item->setText(Input2Column, inputText(start.statusField(vhl::VhlData::StatusInput2)));
}

void VehicleHistoryDlg::fillJourneyPositions(QTreeWidgetItem* pJourneyItem)
{
    // Only state 1 passes, so opening a row again keeps the rows it has, along with their texts
    // and selection.
    if (!m_pVehicle || !pJourneyItem || pJourneyItem->parent() ||
        pJourneyItem->data(0, kJourneyStateRole).toInt() != 1)
        return;
    const qex::WaitCursor wait;
    pJourneyItem->setData(0, kJourneyStateRole, 2);
    // takeChildren only detaches the blank child, so it has to be deleted here.
    qDeleteAll(pJourneyItem->takeChildren());
    vehicles::VehicleJourney journey = pJourneyItem->data(0, kJourneyRole).value<vehicles::VehicleJourney>();
    // The files are kept by UTC day, while the stored copy is in local time. Only this copy is
    // shifted; the row keeps its own.
    journey.timeShift(false);
    const velm::Date firstDay = journey.start().date();
    const velm::Date lastDay = journey.end().date();
    std::vector<velm::Date> days;
    m_pVehicle->vhlFilesList(days);
    std::sort(days.begin(), days.end());
    m_pHistoryDataTreeWidget->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> rows;
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        if (*day < firstDay || lastDay < *day)
            continue;
        const unsigned count = m_pVehicle->vhlDataCount(*day);
        if (count == 0)
            continue;
        const unsigned from = *day == firstDay ? journey.startFilePosition() : 0;
        // count is above 0 here, so count - 1 cannot wrap round. The minimum matters when the file
        // now holds fewer positions than the journey's end index.
        const unsigned to = *day == lastDay ? std::min(journey.endFilePosition(), count - 1) : count - 1;
        for (unsigned index = to + 1; index-- > from;) {
            auto* row = new QTreeWidgetItem;
            row->setData(0, kDayRole, static_cast<uint>(day->value()));
            row->setData(0, kIndexRole, index);
            row->setData(0, kFilledRole, false);
            rows.append(row);
        }
    }
    // Added in one call, so the tree handles a single insertion however many positions there are.
    // The journey row owns them from here on.
    pJourneyItem->addChildren(rows);
    m_pHistoryDataTreeWidget->setUpdatesEnabled(true);
}

bool VehicleHistoryDlg::rowRecord(const QTreeWidgetItem* positionRow, vhl::VhlData& record) const
{
    // The record is read from the vehicle on each call and not kept in the row. It may be used
    // only if the result is true; without a vehicle nothing is read.
    return m_pVehicle && m_pVehicle->vhlDataAtPosition(velm::Date(positionRow->data(0, kDayRole).toUInt()),
                                                      positionRow->data(0, kIndexRole).toUInt(), record);
}

void VehicleHistoryDlg::fillPositionRow(QTreeWidgetItem* item)
{
    // Set before anything can fail: drawing calls this for unfilled rows, so a record that cannot
    // be read would otherwise be tried again at each repaint.
    item->setData(0, kFilledRole, true);
    // This runs inside a paint event, and an exception must not travel out through Qt's event
    // handling.
    try {
        vhl::VhlData record;
        if (!rowRecord(item, record))
            return;
        const velm::Date day(item->data(0, kDayRole).toUInt());
        const unsigned index = item->data(0, kIndexRole).toUInt();
        const velm::UnitConvertor& units = *m_pSubsystem->app().unitsConvertor();
        unsigned metres = 0;
        bool starts = false;
        bool ends = false;
        // If the position belongs to no journey, distance, picture and address stay empty, but the
        // record's own values below are still shown.
        if (m_pVehicle->journeyPosition(day, index, m_pSubsystem->journeySeparator(), &metres, &starts, &ends)) {
            std::wstring text;
            units.format(metres, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::Decimals);
            item->setText(DistanceColumn, QString::fromStdWString(text).trimmed());
            // Both flags together are tested first, otherwise a position that starts and ends a
            // journey would get the plain start picture.
            item->setIcon(0, starts && ends ? m_startEndPicture
                             : starts       ? m_startPicture
                             : ends         ? m_endPicture
                                            : m_insidePicture);
            // The ends of a journey get their address regardless of the setting; it decides only
            // about the positions between them.
            if (m_addressEachPosition || starts || ends)
                item->setText(PositionColumn, address(record));
        }
        // Records are in UTC, so the time is converted here, unlike in journey rows, whose copy is
        // already local.
        item->setText(TimeColumn, localeText(momentOf(record).toLocal()));
        if (record.speedValid()) {
            std::wstring text;
            units.format(record.speed(), velm::UnitConvertor::Speed, text, 0, velm::UnitConvertor::Decimals);
            item->setText(SpeedColumn, QString::fromStdWString(text).trimmed());
        }
        if (record.altitudeValid()) {
            std::wstring text;
            units.format(record.altitude(), velm::UnitConvertor::ShortLength, text, 0, velm::UnitConvertor::Decimals);
            item->setText(AltitudeColumn, QString::fromStdWString(text).trimmed());
        }
        item->setText(Input1Column, inputText(record.statusField(vhl::VhlData::StatusInput1)));
        item->setText(Input2Column, inputText(record.statusField(vhl::VhlData::StatusInput2)));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
}

std::vector<VehicleHistoryDlg::TakenJourney> VehicleHistoryDlg::takenJourneys()
{
    const bool anySelected = !m_pHistoryDataTreeWidget->selectedItems().isEmpty();
    std::vector<TakenJourney> out;
    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* journeyRow = m_pHistoryDataTreeWidget->topLevelItem(i);
        // A journey is taken whole if its own row is selected or nothing is. With journey A and
        // one position of B selected, A comes with all its positions, B with that one, and C is
        // left out.
        TakenJourney taken{journeyRow, journeyRow->data(0, kJourneyRole).value<vehicles::VehicleJourney>(), false,
                           !anySelected || journeyRow->isSelected(), {}};
        taken.copy.timeShift(false);
        taken.hiddenPrivate = hidesPrivate(taken.copy);
        // Must come before the children are looked at, or the blank child would be taken as a
        // position.
        if (journeyRow->data(0, kJourneyStateRole).toInt() == 1)
            fillJourneyPositions(journeyRow);
        for (int k = 0; k < journeyRow->childCount(); ++k)
            if (taken.whole || journeyRow->child(k)->isSelected())
                taken.positions.push_back(journeyRow->child(k));
        // A journey without position rows can only be taken whole, and then comes with an empty
        // list that the caller must handle. The row pointers returned are good only until the tree
        // is cleared or listed anew.
        if (taken.whole || !taken.positions.empty())
            out.push_back(std::move(taken));
    }
    return out;
}

} // namespace tracker
