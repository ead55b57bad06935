#include "plugins/tracker/vehicle_history_dlg.h"

#include "plugins/tracker/map_block.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vhl_data_replay_thread.h"

#include "beacon/r_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/unit_convertor.h"
#include "vehicles/vehicle.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>

namespace tracker {

namespace {

QDateTime qtDateTime(const velm::DateTime& moment)
{
    return QDateTime(QDate(moment.date().year(), moment.date().month(), moment.date().day()),
                     QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
}

QString localeText(const velm::DateTime& moment)
{
    return QLocale::system().toString(qtDateTime(moment), QLocale::ShortFormat);
}

velm::DateTime momentOf(const vhl::VhlData& record) { return velm::DateTime(record.date(), record.time()); }

QString inputText(unsigned state)
{
    if (state == vhl::VhlData::StatusOff)
        return QStringLiteral("0");
    if (state == vhl::VhlData::StatusOn)
        return QStringLiteral("1");
    return QString();
}

} // namespace

VehicleHistoryTreeWidget::VehicleHistoryTreeWidget(VehicleHistoryDlg& dock, QWidget* parent)
    : QTreeWidget(parent), m_dock(dock)
{
}

void VehicleHistoryTreeWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                                       const QModelIndex& index) const
{
    QTreeWidgetItem* item = itemFromIndex(index);
    if (item && item->parent() && !item->data(0, VehicleHistoryDlg::kFilledRole).toBool())
        m_dock.fillPositionRow(item);
    QTreeView::drawRow(painter, options, index);
}

VehicleHistoryDlg::VehicleHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent)
    : QWidget(parent), m_pSubsystem(&subsystem)
{
    qRegisterMetaType<vhl::VhlData>("vhl::VhlData");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    setObjectName(QStringLiteral("VehicleHistoryDlg"));
    buildForm();
    makePictures();
    registerInTrackerCircuit(subsystem.app(), QStringLiteral("TRACKERSYS-VEHICLEHISTORYDLG"), this);

    connect(m_pHistoryCalendarTreeWidget, &QTreeWidget::itemClicked, this,
            &VehicleHistoryDlg::calendarSelectionChanged);
    connect(m_pHistoryCalendarTreeWidget, &QTreeWidget::itemExpanded, this,
            &VehicleHistoryDlg::updateCalendarWidgetSize);
    connect(m_pHistoryCalendarTreeWidget, &QTreeWidget::itemCollapsed, this,
            &VehicleHistoryDlg::updateCalendarWidgetSize);
    connect(m_pHistoryDataTreeWidget, &QTreeWidget::itemDoubleClicked, this, &VehicleHistoryDlg::showTrack);
    connect(m_pHistoryDataTreeWidget, &QTreeWidget::itemExpanded, this, &VehicleHistoryDlg::fillJourneyPositions);
    connect(m_pShowTrackPushButton, &QPushButton::clicked, this, &VehicleHistoryDlg::showTrack);
    connect(m_pReplayTrackPushButton, &QPushButton::clicked, this, &VehicleHistoryDlg::replayTrack);
    connect(m_pStopReplayPushButton, &QPushButton::clicked, this, &VehicleHistoryDlg::stopReplayTrack);
    connect(m_pDeletePositionsPushButton, &QPushButton::clicked, this, &VehicleHistoryDlg::deletePositions);
    connect(m_pHideTabButton, &QToolButton::clicked, this, &VehicleHistoryDlg::hide);

    m_pNewPositionsTimer = new QTimer(this);
    m_pNewPositionsTimer->setSingleShot(true);
    m_pNewPositionsTimer->setInterval(kNewPositionsDelayMs);
    connect(m_pNewPositionsTimer, &QTimer::timeout, this, &VehicleHistoryDlg::showNewPositions);
}

VehicleHistoryDlg::~VehicleHistoryDlg()
{
    // Nothing queued can reach a dock that is gone, so the thread goes at once.
    stopReplay(true);
}

void VehicleHistoryDlg::buildForm()
{
    setWindowTitle(tr("Vehicle history"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    m_pHistoryCalendarTreeWidget = new QTreeWidget(this);
    m_pHistoryCalendarTreeWidget->setObjectName(QStringLiteral("m_pHistoryCalendarTreeWidget"));
    m_pHistoryCalendarTreeWidget->setColumnCount(2);
    m_pHistoryCalendarTreeWidget->setColumnHidden(1, true);
    m_pHistoryCalendarTreeWidget->setSortingEnabled(false);
    m_pHistoryCalendarTreeWidget->setRootIsDecorated(true);
    m_pHistoryCalendarTreeWidget->setHeaderHidden(true);
    m_pHistoryCalendarTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pHistoryCalendarTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pHistoryCalendarTreeWidget->header()->setStretchLastSection(false);
    layout->addWidget(m_pHistoryCalendarTreeWidget);

    auto* right = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    const auto button = [&](QPushButton*& member, const char* name, const QString& text) {
        member = new QPushButton(text, this);
        member->setObjectName(QLatin1String(name));
        buttons->addWidget(member);
    };
    button(m_pShowTrackPushButton, "m_pShowTrackPushButton", tr("Show"));
    button(m_pReplayTrackPushButton, "m_pReplayTrackPushButton", tr("Replay"));
    button(m_pDeletePositionsPushButton, "m_pDeletePositionsPushButton", tr("Delete"));
    button(m_pStopReplayPushButton, "m_pStopReplayPushButton", tr("Stop replay"));
    m_pStopReplayPushButton->hide();
    buttons->addStretch(1);
    m_pHideTabButton = new QToolButton(this);
    m_pHideTabButton->setObjectName(QStringLiteral("m_pHideTabButton"));
    m_pHideTabButton->setAutoRaise(true);
    m_pHideTabButton->setMaximumSize(20, 18);
    m_pHideTabButton->setFocusPolicy(Qt::NoFocus);
    m_pHideTabButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_pHideTabButton->setToolTip(tr("Close tab"));
    buttons->addWidget(m_pHideTabButton);
    right->addLayout(buttons);

    m_pHistoryDataTreeWidget = new VehicleHistoryTreeWidget(*this, this);
    m_pHistoryDataTreeWidget->setObjectName(QStringLiteral("m_pHistoryDataTreeWidget"));
    m_pHistoryDataTreeWidget->setColumnCount(7);
    m_pHistoryDataTreeWidget->setHeaderLabels({tr("Time"), tr("Position"), tr("Distance"),
                                               tr("Input") + QStringLiteral(" 1"), tr("Input") + QStringLiteral(" 2"),
                                               tr("Speed"), tr("Altitude")});
    m_pHistoryDataTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pHistoryDataTreeWidget->header()->setSectionsClickable(false);
    m_pHistoryDataTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pHistoryDataTreeWidget->setUniformRowHeights(true);
    right->addWidget(m_pHistoryDataTreeWidget);
    layout->addLayout(right, 1);
}

// The five row pictures, drawn here so that the dock needs no picture files.
void VehicleHistoryDlg::makePictures()
{
    const auto draw = [](const std::function<void(QPainter&)>& paint) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        return QIcon(pixmap);
    };
    const auto arrow = [](QPainter& painter, const QColor& colour, qreal angle) {
        painter.translate(8, 8);
        painter.rotate(angle);
        QPainterPath path;
        path.moveTo(0, -7);
        path.lineTo(6, 0);
        path.lineTo(2, 0);
        path.lineTo(2, 7);
        path.lineTo(-2, 7);
        path.lineTo(-2, 0);
        path.lineTo(-6, 0);
        path.closeSubpath();
        painter.fillPath(path, colour);
    };
    m_privatePicture = draw([](QPainter& painter) {
        painter.setPen(QPen(QColor(210, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(3, 3, 13, 13);
        painter.drawLine(13, 3, 3, 13);
    });
    m_startPicture = draw([&](QPainter& painter) { arrow(painter, QColor(0, 160, 0), 0); });
    m_insidePicture = draw([&](QPainter& painter) { arrow(painter, QColor(128, 128, 128), 90); });
    m_endPicture = draw([&](QPainter& painter) { arrow(painter, QColor(210, 0, 0), 180); });
    m_startEndPicture = draw([](QPainter& painter) {
        painter.fillRect(5, 1, 6, 7, QColor(210, 0, 0));
        painter.fillRect(5, 8, 6, 7, QColor(0, 160, 0));
    });
}

void VehicleHistoryDlg::xmlDocumentsChanged(bool, bool sfsChanged, bool mapChanged)
{
    if (sfsChanged && m_pSubsystem->sfsDoc()) {
        const beacon::ROperator settings(m_pSubsystem->sfsDoc(), L"/TRACKER");
        m_replayAcceleration = settings.read(L"replay_acceleration", 1u, std::nothrow);
        m_skipLagSeconds = settings.read(L"replay_skip_lags", 60, std::nothrow);
        m_hidePrivateJourneys = settings.read(L"private_journey_hide", 0, std::nothrow) != 0;
        m_addressEachPosition = settings.read(L"nearest_each_position", 0, std::nothrow) != 0;
        if (m_pReplayThread)
            m_pReplayThread->setParameters(m_replayAcceleration, m_skipLagSeconds);
    } else if (!mapChanged) {
        return;
    }
    showVehicleHistory(m_pVehicle);
}

void VehicleHistoryDlg::hide() { emit hideVehicleHistory(); }

void VehicleHistoryDlg::clearTrees()
{
    m_pHighlighted = nullptr;
    m_pHistoryDataTreeWidget->clear();
    m_pHistoryCalendarTreeWidget->clear();
}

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
    QWidget::showEvent(event);
    chooseNewestDay();
}

// The local days on which the positions of a UTC day lie (one or two).
void VehicleHistoryDlg::addCalendarDates(const velm::Date& utcDay)
{
    vhl::VhlData first;
    vhl::VhlData last;
    if (m_pVehicle->vhlDataFirst(utcDay, first, false))
        addCalendarDate(momentOf(first).toLocal().date());
    if (m_pVehicle->vhlDataLast(utcDay, last, false))
        addCalendarDate(momentOf(last).toLocal().date());
}

void VehicleHistoryDlg::addCalendarDate(const velm::Date& localDate)
{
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
    int width = calendar->columnWidth(0) + 2 * calendar->frameWidth() + 4;
    if (calendar->verticalScrollBar()->isVisible())
        width += calendar->verticalScrollBar()->width();
    calendar->setFixedWidth(std::max(width, 60));
}

void VehicleHistoryDlg::dayWindow(const velm::Date& localDay, velm::DateTime& from, velm::DateTime& to)
{
    from = velm::DateTime(localDay, velm::Time(0, 0, 0)).toUtc();
    to = velm::DateTime(localDay + 1, velm::Time(0, 0, 0)).toUtc() + (-1);
}

bool VehicleHistoryDlg::hidesPrivate(const vehicles::VehicleJourney& journey) const
{
    return m_hidePrivateJourneys && journey.isPrivate();
}

void VehicleHistoryDlg::calendarSelectionChanged()
{
    const qex::WaitCursor wait;
    m_pHighlighted = nullptr;
    m_pHistoryDataTreeWidget->clear();
    if (!m_pVehicle)
        return;
    const vehicles::JourneySeparator& separator = m_pSubsystem->journeySeparator();

    // The days taken, in calendar order (newest first).
    std::vector<velm::Date> days;
    QTreeWidget* calendar = m_pHistoryCalendarTreeWidget;
    for (int y = 0; y < calendar->topLevelItemCount(); ++y) {
        QTreeWidgetItem* year = calendar->topLevelItem(y);
        for (int m = 0; m < year->childCount(); ++m) {
            QTreeWidgetItem* month = year->child(m);
            for (int d = 0; d < month->childCount(); ++d) {
                QTreeWidgetItem* day = month->child(d);
                if (day->isSelected() || month->isSelected() || year->isSelected())
                    days.push_back(velm::Date(day->data(0, kDateRole).toUInt()));
            }
        }
    }

    std::vector<vehicles::VehicleJourney> journeys;
    velm::Date cutDate;
    std::vector<vehicles::VehicleJourney> cut;
    const auto collect = [&](const velm::Date& date, const velm::DateTime& from, const velm::DateTime& to) {
        if (!(cutDate == date)) {
            cut = m_pVehicle->dayJourneys(date, separator);
            if (!cut.empty()) {
                m_pVehicle->completeJourney(cut.front(), separator, true);
                m_pVehicle->completeJourney(cut.back(), separator, false);
            }
            cutDate = date;
        }
        for (auto journey = cut.rbegin(); journey != cut.rend(); ++journey) {
            const velm::DateTime start = momentOf(journey->start());
            const velm::DateTime end = momentOf(journey->end());
            const bool inside = (from <= start && start <= to) || (from <= end && end <= to);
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
        collect(b.date(), velm::DateTime(b.date(), velm::Time(0, 0, 0)), b);
        if (!(a.date() == b.date()))
            collect(a.date(), a, velm::DateTime(a.date(), velm::Time(23, 59, 59)));
    }

    const unsigned minMeters = separator.minJourneyMeters();
    const unsigned minSeconds = separator.minJourneySeconds();
    std::erase_if(journeys, [&](const vehicles::VehicleJourney& journey) {
        return (minMeters != 0 && journey.length() < minMeters) || (minSeconds != 0 && journey.time() < minSeconds);
    });

    m_pHistoryDataTreeWidget->setUpdatesEnabled(false);
    for (vehicles::VehicleJourney& journey : journeys) {
        journey.timeShift(true);
        auto* item = new QTreeWidgetItem(m_pHistoryDataTreeWidget);
        item->setData(0, kJourneyRole, QVariant::fromValue(journey));
        if (hidesPrivate(journey)) {
            item->setIcon(0, m_privatePicture);
        } else if (!(momentOf(journey.start()) == momentOf(journey.end()))) {
            item->setData(0, kJourneyStateRole, 1);
            new QTreeWidgetItem(item);
        }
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

int VehicleHistoryDlg::warn(const QString& text)
{
    return bss::AnApplication::messageWarning(tr("Tracking"), text, QMessageBox::Ok);
}

QString VehicleHistoryDlg::address(const vhl::VhlData& record)
{
    const QString text = m_pSubsystem->positionAddress(record);
    return text.isEmpty() ? tr("N/A") : text;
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
    if (!(momentOf(start) == momentOf(end))) {
        item->setText(PositionColumn, address(start) + QStringLiteral(" - ") + address(end));
        return;
    }
    // A journey of one position shows that position's values itself.
    if (m_addressEachPosition)
        item->setText(PositionColumn, address(start));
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
    if (!m_pVehicle || !pJourneyItem || pJourneyItem->parent() ||
        pJourneyItem->data(0, kJourneyStateRole).toInt() != 1)
        return;
    const qex::WaitCursor wait;
    pJourneyItem->setData(0, kJourneyStateRole, 2);
    qDeleteAll(pJourneyItem->takeChildren());
    vehicles::VehicleJourney journey = pJourneyItem->data(0, kJourneyRole).value<vehicles::VehicleJourney>();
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
        const unsigned to = *day == lastDay ? std::min(journey.endFilePosition(), count - 1) : count - 1;
        for (unsigned index = to + 1; index-- > from;) {
            auto* row = new QTreeWidgetItem;
            row->setData(0, kDayRole, static_cast<uint>(day->value()));
            row->setData(0, kIndexRole, index);
            row->setData(0, kFilledRole, false);
            rows.append(row);
        }
    }
    pJourneyItem->addChildren(rows);
    m_pHistoryDataTreeWidget->setUpdatesEnabled(true);
}

bool VehicleHistoryDlg::rowRecord(const QTreeWidgetItem* positionRow, vhl::VhlData& record) const
{
    return m_pVehicle && m_pVehicle->vhlDataAtPosition(velm::Date(positionRow->data(0, kDayRole).toUInt()),
                                                      positionRow->data(0, kIndexRole).toUInt(), record);
}

void VehicleHistoryDlg::fillPositionRow(QTreeWidgetItem* item)
{
    item->setData(0, kFilledRole, true);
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
        if (m_pVehicle->journeyPosition(day, index, m_pSubsystem->journeySeparator(), &metres, &starts, &ends)) {
            std::wstring text;
            units.format(metres, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::Decimals);
            item->setText(DistanceColumn, QString::fromStdWString(text).trimmed());
            item->setIcon(0, starts && ends ? m_startEndPicture
                             : starts       ? m_startPicture
                             : ends         ? m_endPicture
                                            : m_insidePicture);
            if (m_addressEachPosition || starts || ends)
                item->setText(PositionColumn, address(record));
        }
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
        TakenJourney taken{journeyRow, journeyRow->data(0, kJourneyRole).value<vehicles::VehicleJourney>(), false,
                           !anySelected || journeyRow->isSelected(), {}};
        taken.copy.timeShift(false);
        taken.hiddenPrivate = hidesPrivate(taken.copy);
        if (journeyRow->data(0, kJourneyStateRole).toInt() == 1)
            fillJourneyPositions(journeyRow);
        for (int k = 0; k < journeyRow->childCount(); ++k)
            if (taken.whole || journeyRow->child(k)->isSelected())
                taken.positions.push_back(journeyRow->child(k));
        if (taken.whole || !taken.positions.empty())
            out.push_back(std::move(taken));
    }
    return out;
}

void VehicleHistoryDlg::deletePositions()
{
    if (!m_pVehicle) {
        warn(tr("One vehicle must be selected."));
        return;
    }
    if (bss::AnApplication::messageQuestion(tr("Tracking"), tr("Do you realy want to delete selected data?"),
                                            QMessageBox::Yes, QMessageBox::No | QMessageBox::Default) !=
        QMessageBox::Yes)
        return;
    velm::Date day;
    std::vector<unsigned> indices;
    bool deleted = false;
    const auto flush = [&] {
        if (!indices.empty())
            deleted = m_pVehicle->deleteVhlData(day, indices) || deleted;
        indices.clear();
    };
    const auto gather = [&](const velm::Date& rowDay, unsigned index) {
        if (!(rowDay == day))
            flush();
        day = rowDay;
        indices.push_back(index);
    };
    for (TakenJourney& taken : takenJourneys()) {
        if (taken.journey->childCount() != 0) {
            for (QTreeWidgetItem* row : taken.positions)
                gather(velm::Date(row->data(0, kDayRole).toUInt()), row->data(0, kIndexRole).toUInt());
            continue;
        }
        // A journey without listed positions (one position, or a hidden private journey) goes
        // whole, day by day from its newest position, as listed rows do.
        std::vector<velm::Date> days;
        m_pVehicle->vhlFilesList(days);
        std::sort(days.begin(), days.end());
        const velm::Date firstDay = taken.copy.start().date();
        const velm::Date lastDay = taken.copy.end().date();
        for (auto d = days.rbegin(); d != days.rend(); ++d) {
            if (*d < firstDay || lastDay < *d)
                continue;
            const unsigned count = m_pVehicle->vhlDataCount(*d);
            if (count == 0)
                continue;
            const unsigned from = *d == firstDay ? taken.copy.startFilePosition() : 0;
            const unsigned to = *d == lastDay ? std::min(taken.copy.endFilePosition(), count - 1) : count - 1;
            for (unsigned index = to + 1; index-- > from;)
                gather(*d, index);
        }
    }
    flush();
    if (deleted)
        showVehicleHistory(m_pVehicle);
}

void VehicleHistoryDlg::vhlDataChanged(vehicles::Vehicle& vehicle)
{
    if (&vehicle == m_pVehicle)
        showVehicleHistory(m_pVehicle);
}

void VehicleHistoryDlg::newVhlDataReceived(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint, bool)
{
    if (!pVehicle || pVehicle != m_pVehicle || m_pReplayThread)
        return;
    m_newDays.insert(vhlData.date().value());
    if (!m_pNewPositionsTimer->isActive())
        m_pNewPositionsTimer->start();
}

void VehicleHistoryDlg::showNewPositions()
{
    std::set<std::uint32_t> newDays;
    newDays.swap(m_newDays);
    if (!m_pVehicle || m_pReplayThread)
        return;
    if (m_pHistoryCalendarTreeWidget->topLevelItemCount() == 0) {
        // The first positions of the vehicle: shown as when it was chosen, its newest day taken.
        showVehicleHistory(m_pVehicle);
        return;
    }
    m_pVehicle->mergeNewVhlData();
    for (const std::uint32_t value : newDays)
        addCalendarDates(velm::Date(value));
    updateCalendarWidgetSize();

    // The journeys are listed again only when a selected day took new positions; the journeys
    // opened and the row selected stay so.
    bool touched = false;
    for (QTreeWidgetItem* item : m_pHistoryCalendarTreeWidget->selectedItems()) {
        std::vector<QTreeWidgetItem*> dayRows;
        if (item->data(0, kDateRole).isValid() && item->childCount() == 0)
            dayRows.push_back(item);
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (child->childCount() == 0)
                dayRows.push_back(child);
            for (int k = 0; k < child->childCount(); ++k)
                dayRows.push_back(child->child(k));
        }
        for (QTreeWidgetItem* dayRow : dayRows) {
            velm::DateTime from;
            velm::DateTime to;
            dayWindow(velm::Date(dayRow->data(0, kDateRole).toUInt()), from, to);
            for (const std::uint32_t value : newDays)
                touched = touched || (from.date().value() <= value && value <= to.date().value());
        }
    }
    if (!touched)
        return;
    const auto startOf = [](const QTreeWidgetItem* journeyRow) {
        return journeyRow->data(0, kJourneyRole).value<vehicles::VehicleJourney>().start();
    };
    std::vector<velm::DateTime> opened;
    std::optional<std::pair<uint, uint>> selectedPosition;
    std::optional<velm::DateTime> selectedJourney;
    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* journeyRow = m_pHistoryDataTreeWidget->topLevelItem(i);
        if (journeyRow->isExpanded())
            opened.push_back(momentOf(startOf(journeyRow)));
        if (journeyRow->isSelected())
            selectedJourney = momentOf(startOf(journeyRow));
    }
    if (QTreeWidgetItem* current = m_pHistoryDataTreeWidget->currentItem(); current && current->parent())
        selectedPosition = std::make_pair(current->data(0, kDayRole).toUInt(), current->data(0, kIndexRole).toUInt());
    const int scrolled = m_pHistoryDataTreeWidget->verticalScrollBar()->value();

    calendarSelectionChanged();

    for (int i = 0; i < m_pHistoryDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* journeyRow = m_pHistoryDataTreeWidget->topLevelItem(i);
        const velm::DateTime start = momentOf(startOf(journeyRow));
        if (std::find(opened.begin(), opened.end(), start) != opened.end())
            journeyRow->setExpanded(true);
        if (selectedJourney && *selectedJourney == start) {
            journeyRow->setSelected(true);
            m_pHistoryDataTreeWidget->setCurrentItem(journeyRow);
        }
        for (int k = 0; selectedPosition && k < journeyRow->childCount(); ++k) {
            QTreeWidgetItem* row = journeyRow->child(k);
            if (row->data(0, kDayRole).toUInt() == selectedPosition->first &&
                row->data(0, kIndexRole).toUInt() == selectedPosition->second) {
                m_pHistoryDataTreeWidget->setCurrentItem(row);
                row->setSelected(true);
            }
        }
    }
    m_pHistoryDataTreeWidget->verticalScrollBar()->setValue(scrolled);
}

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
        fillJourneyPositions(journeyRow);
        QTreeWidgetItem* found = nullptr;
        if (journeyRow->childCount() == 0) {
            vehicles::VehicleJourney journey = journeyRow->data(0, kJourneyRole).value<vehicles::VehicleJourney>();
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
