// The history dock: its form and row pictures, its settings, and deleting the positions chosen. The
// calendar, the journeys and the positions arriving while tracking have files of their own; showing
// and replaying a track is in vehicle_history_track.cpp.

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
#include "widgets/contents_columns.h"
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

// Sets up the dock and reacts to what happens to it, while the listing itself is left to
// showVehicleHistory, through which a settings change, a change in the shown vehicle's data and a
// finished deletion all refresh the view. The form must exist before the signals are connected,
// because the connections use its widgets. While painting, the history tree calls back into the
// dock to fill position rows that have no texts yet. Deletion turns the rows from takenJourneys
// into pairs of UTC day and file index, hands them to the vehicle day by day and then lists
// everything anew, since the old rows still point at the old indices.
velm::DateTime VehicleHistoryDlg::momentOf(const vhl::VhlData& record)
{
    return velm::DateTime(record.date(), record.time());
}

VehicleHistoryTreeWidget::VehicleHistoryTreeWidget(VehicleHistoryDlg& dock, QWidget* parent)
    : QTreeWidget(parent), m_dock(dock)
{
}

void VehicleHistoryTreeWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                                       const QModelIndex& index) const
{
    QTreeWidgetItem* item = itemFromIndex(index);
    // Top-level rows are journeys and get their texts when listed, so only rows with a parent are
    // filled here. This must come before the base call, which paints whatever texts the row holds
    // by then.
    if (item && item->parent() && !item->data(0, VehicleHistoryDlg::kFilledRole).toBool())
        m_dock.fillPositionRow(item);
    QTreeView::drawRow(painter, options, index);
}

VehicleHistoryDlg::VehicleHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent)
    : QWidget(parent), m_pSubsystem(&subsystem)
{
    // A queued signal copies its arguments, which Qt can do only for types it knows by name. The
    // replayPosition slot takes both of these.
    qRegisterMetaType<vhl::VhlData>("vhl::VhlData");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    setObjectName(QStringLiteral("VehicleHistoryDlg"));
    buildForm();
    makePictures();
    registerInTrackerCircuit(subsystem.app(), QStringLiteral("TRACKERSYS-VEHICLEHISTORYDLG"), this);

    // itemClicked comes from the mouse only. Code that changes the calendar's selection itself has
    // to call calendarSelectionChanged for the journeys to follow.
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
    // Single shot: one timeout lists what has been gathered, and the timer then rests until it is
    // started again.
    m_pNewPositionsTimer->setSingleShot(true);
    m_pNewPositionsTimer->setInterval(kNewPositionsDelayMs);
    connect(m_pNewPositionsTimer, &QTimer::timeout, this, &VehicleHistoryDlg::showNewPositions);
}

// Defined here and not in the header, because the unique_ptr holding the replay file needs the
// complete FileDriver type to delete it.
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
    m_pHistoryCalendarTreeWidget->header()->setStretchLastSection(false);
    new qex::ContentsColumns(m_pHistoryCalendarTreeWidget);
    layout->addWidget(m_pHistoryCalendarTreeWidget);

    auto* right = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    // Takes the member pointer by reference, so the new button is stored in the dock and added to
    // the row of buttons in one step. The order of the calls below is the order on screen.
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
    // The labels must stand in the order of the Column enum, whose values are used to write the
    // cells. "Input" is joined with its number outside tr(), so one translation serves both
    // columns.
    m_pHistoryDataTreeWidget->setHeaderLabels({tr("Time"), tr("Position"), tr("Distance"),
                                               tr("Input") + QStringLiteral(" 1"), tr("Input") + QStringLiteral(" 2"),
                                               tr("Speed"), tr("Altitude")});
    new qex::ContentsColumns(m_pHistoryDataTreeWidget);
    m_pHistoryDataTreeWidget->header()->setSectionsClickable(false);
    m_pHistoryDataTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With uniform heights the view measures one row instead of asking each of possibly thousands,
    // most of them still without texts. It holds only while all rows are equally high.
    m_pHistoryDataTreeWidget->setUniformRowHeights(true);
    right->addWidget(m_pHistoryDataTreeWidget);
    // The stretch of 1 gives spare width to the journeys' side; the calendar keeps the width it
    // asks for.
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
    // Drawn around the origin, which is moved to the middle of the 16 by 16 picture so that the
    // rotation turns the arrow in place. At angle 0 the tip (0, -7) lands on (8, 1) and points up;
    // 90 turns it right to (15, 8), and 180 down to (8, 15).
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
    // Rows run newest first, so a journey starts at its lowest row: the green arrow points up into
    // the journey from there, and the red one points down into it from the top.
    m_startPicture = draw([&](QPainter& painter) { arrow(painter, QColor(0, 160, 0), 0); });
    m_insidePicture = draw([&](QPainter& painter) { arrow(painter, QColor(128, 128, 128), 90); });
    m_endPicture = draw([&](QPainter& painter) { arrow(painter, QColor(210, 0, 0), 180); });
    // For a position that both starts and ends a journey. Red for the end lies above green for the
    // start, in the same order as the rows.
    m_startEndPicture = draw([](QPainter& painter) {
        painter.fillRect(5, 1, 6, 7, QColor(210, 0, 0));
        painter.fillRect(5, 8, 6, 7, QColor(0, 160, 0));
    });
}

void VehicleHistoryDlg::xmlDocumentsChanged(bool, bool sfsChanged, bool mapChanged)
{
    // New settings are read only when there is a document to read them from. Without them only a
    // map change leads to a refresh, so a call with (true, false, false) returns without touching
    // the list.
    if (sfsChanged && m_pSubsystem->sfsDoc()) {
        const beacon::ROperator settings(m_pSubsystem->sfsDoc(), L"/TRACKER");
        m_replayAcceleration = settings.read(L"replay_acceleration", 1u, std::nothrow);
        m_skipLagSeconds = settings.read(L"replay_skip_lags", 60, std::nothrow);
        m_hidePrivateJourneys = settings.read(L"private_journey_hide", 0, std::nothrow) != 0;
        m_addressEachPosition = settings.read(L"nearest_each_position", 0, std::nothrow) != 0;
        // A running replay keeps its own copy of these two values, so it has to be told of the new
        // ones.
        if (m_pReplayThread)
            m_pReplayThread->setParameters(m_replayAcceleration, m_skipLagSeconds);
    } else if (!mapChanged) {
        return;
    }
    // The private journey and address settings are applied while rows are built, so rows already
    // listed show a change only after a new listing.
    showVehicleHistory(m_pVehicle);
}

// Hides QWidget::hide, which is not virtual: it asks the owner through a signal and leaves the
// widget's visibility alone. A call through a QWidget pointer would reach the base version
// instead.
void VehicleHistoryDlg::hide() { emit hideVehicleHistory(); }

void VehicleHistoryDlg::clearTrees()
{
    // Clearing the tree deletes its items, so the pointer to the highlighted row must be dropped
    // first.
    m_pHighlighted = nullptr;
    m_pHistoryDataTreeWidget->clear();
    m_pHistoryCalendarTreeWidget->clear();
}

// Both conditions are needed: with the setting off, a private journey is listed and opened like
// any other.
bool VehicleHistoryDlg::hidesPrivate(const vehicles::VehicleJourney& journey) const
{
    return m_hidePrivateJourneys && journey.isPrivate();
}

int VehicleHistoryDlg::warn(const QString& text)
{
    return bss::AnApplication::messageWarning(tr("Tracking"), text, QMessageBox::Ok);
}

QString VehicleHistoryDlg::address(const vhl::VhlData& record)
{
    // A lookup without a result gives a visible text, which keeps it apart from a cell left empty
    // because no address was asked for.
    const QString text = m_pSubsystem->positionAddress(record);
    return text.isEmpty() ? tr("N/A") : text;
}

void VehicleHistoryDlg::deletePositions()
{
    if (!m_pVehicle) {
        warn(tr("One vehicle must be selected."));
        return;
    }
    // "No" is the default button, so pressing Enter by reflex deletes nothing.
    if (bss::AnApplication::messageQuestion(tr("Tracking"), tr("Do you realy want to delete selected data?"),
                                            QMessageBox::Yes, QMessageBox::No | QMessageBox::Default) !=
        QMessageBox::Yes)
        return;
    velm::Date day;
    std::vector<unsigned> indices;
    bool deleted = false;
    // The call stands on the left of || on purpose: the other way round, the first success would
    // short-circuit the rest and later days would not be deleted.
    const auto flush = [&] {
        if (!indices.empty())
            deleted = m_pVehicle->deleteVhlData(day, indices) || deleted;
        indices.clear();
    };
    // Collects indices as long as the day stays the same and sends them off when it changes, so
    // neighbouring journeys of one day share a deletion. On the first call the list is empty and
    // the flush does nothing, whatever the starting value of day.
    const auto gather = [&](const velm::Date& rowDay, unsigned index) {
        if (!(rowDay == day))
            flush();
        day = rowDay;
        indices.push_back(index);
    };
    // Rows are taken only after the question is answered, as the list may change while the box is
    // open. With no row selected this covers every listed journey.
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
            // Only the first and last day are cut by the journey's own indices. A journey from
            // index 40 of a day with 50 positions to index 5 of the next takes 5 to 0 of the later
            // day, then 49 to 40 of the earlier. The minimum keeps the end inside a file that
            // holds fewer positions than the journey recorded.
            const unsigned from = *d == firstDay ? taken.copy.startFilePosition() : 0;
            const unsigned to = *d == lastDay ? std::min(taken.copy.endFilePosition(), count - 1) : count - 1;
            // Counts down without letting the unsigned index pass below zero: from 2 and to 4 give
            // 4, 3, 2, and from 0 stops after index 0.
            for (unsigned index = to + 1; index-- > from;)
                gather(*d, index);
        }
    }
    // The last day has no following day to trigger its deletion.
    flush();
    if (deleted)
        showVehicleHistory(m_pVehicle);
}

void VehicleHistoryDlg::vhlDataChanged(vehicles::Vehicle& vehicle)
{
    // Comparing addresses also covers the case of no vehicle shown, as no reference equals a null
    // pointer.
    if (&vehicle == m_pVehicle)
        showVehicleHistory(m_pVehicle);
}

} // namespace tracker
