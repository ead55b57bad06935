#pragma once

// The "Vehicle history" dock. For one vehicle it lists the local days that hold stored positions
// in a calendar (years, months, days; the newest on top), cuts the selected days into journeys,
// lists the journeys and, when a journey is opened, its positions (newest first) with time,
// address, distance, inputs, speed and altitude. It shows the chosen positions as a track on the
// map, replays them through a VhlDataReplayThread, deletes them from the history files, and
// jumps to a position that the user clicked on a track on the map. It stands in the tracker
// circuit as "TRACKERSYS-VEHICLEHISTORYDLG". GUI thread only.
//
// History rows hold by role (column 0): a journey row 32 (1: positions not listed yet, 2: listed)
// and 33 (its own copy of the journey, in local time); a position row 34 (the UTC day of its
// history file), 35 (its index in that file) and 36 (whether its texts are filled; they are filled
// when the row is first drawn).
//
// Why one class over several files: the calendar, the journeys and the new positions are not
// separate parts but three views of one state: the vehicle shown, the days chosen, the rows opened
// and selected, and a running replay. A day chosen in the calendar lists journeys; a new position
// adds a calendar day, lists journeys again and restores what the user had opened; a replay locks
// all three. Split into classes, each would hold a reference to the others' widgets and state, and
// the order of their updates, which is this dock's behaviour, would be spread across them. The
// circuit also wires one object by name. The files (vehicle_history_calendar.cpp,
// vehicle_history_journeys.cpp, vehicle_history_new_positions.cpp, vehicle_history_track.cpp) only
// group its functions by concern for reading; the tests drive the dock as a whole through its
// public slots, as the circuit does.

#include "bss/block_state.h"
#include "common/date_time.h"
#include "common/tm_point.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_journey.h"
#include "vhl/vhl_data.h"

#include <QIcon>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QPushButton;
class QTimer;
class QToolButton;

namespace filedriver {
class FileDriver;
}
namespace tracker {

class TrackerSubsystem;
class VehicleHistoryDlg;
class VhlDataReplayThread;

// The history tree: fills a position row's texts the first time the row is drawn, so that a
// journey of thousands of positions opens at once.
class VehicleHistoryTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    VehicleHistoryTreeWidget(VehicleHistoryDlg& dock, QWidget* parent);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index) const override;

private:
    VehicleHistoryDlg& m_dock;
};

class VehicleHistoryDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kJourneyStateRole = Qt::UserRole;
    static constexpr int kJourneyRole = Qt::UserRole + 1;
    static constexpr int kDayRole = Qt::UserRole + 2;
    static constexpr int kIndexRole = Qt::UserRole + 3;
    static constexpr int kFilledRole = Qt::UserRole + 4;
    // The calendar's day rows hold their local date (velm::Date value) under this role.
    static constexpr int kDateRole = Qt::UserRole;
    // How long positions received for the vehicle shown are gathered before they are listed.
    static constexpr int kNewPositionsDelayMs = 1000;

    enum Column { TimeColumn = 0, PositionColumn, DistanceColumn, Input1Column, Input2Column, SpeedColumn,
                  AltitudeColumn };

    explicit VehicleHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    // Stops a running replay first.
    ~VehicleHistoryDlg() override;

    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);

    vehicles::Vehicle* currentVehicle() const { return m_pVehicle; }
    QTreeWidget* calendar() const { return m_pHistoryCalendarTreeWidget; }
    QTreeWidget* historyTree() const { return m_pHistoryDataTreeWidget; }
    bool replaying() const { return m_pReplayThread != nullptr; }
    QTreeWidgetItem* highlightedRow() const { return m_pHighlighted; }
    // The journeys listed for the selected days, newest first, in local time.
    std::vector<vehicles::VehicleJourney> listedJourneys() const;

    // Fills the texts of a position row (once).
    void fillPositionRow(QTreeWidgetItem* item);

    // The UTC window [from, to] of a local day.
    // A warning box of the tracker, over the main window.
    static int warn(const QString& text);
    static void dayWindow(const velm::Date& localDay, velm::DateTime& from, velm::DateTime& to);

public slots:
    void hide();
    void showVehicleHistory(std::vector<vehicles::Vehicle*> vehicles);
    void showVehicleHistory(vehicles::Vehicle* pVehicle);
    void updateCalendarWidgetSize();
    void calendarSelectionChanged();
    void vhlDataChanged(vehicles::Vehicle& vehicle);
    // A position received while tracking: the vehicle shown has its new positions merged and
    // listed shortly after, however many arrive.
    void newVhlDataReceived(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData, bool bScheduled);
    void fillJourneyPositions(QTreeWidgetItem* pJourneyItem);
    void showTrack();
    void replayTrack();
    void stopReplayTrack();
    void deletePositions();
    void trackPositionClicked(vehicles::Vehicle* pVehicle, velm::DateTime dateTime);
    void viewTouched(const int* params);
    void replayPosition(vhl::VhlData vhlData, uint iVhlData, QTreeWidgetItem* pItem);
    void replayFinished();

signals:
    void showVehicleHistory();
    void hideVehicleHistory();
    void setBlockState(BlockState state);
    void cbkViewTest(Point32bit position, int& visible);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One journey row with the position rows that an operation takes.
    struct TakenJourney {
        QTreeWidgetItem* journey;
        vehicles::VehicleJourney copy;
        bool hiddenPrivate;
        bool whole;
        std::vector<QTreeWidgetItem*> positions;
    };

    // What the user made of the listed journeys, kept across a new listing: the journeys opened,
    // the row selected and the scroll.
    struct ListedView {
        std::vector<velm::DateTime> opened;
        std::optional<velm::DateTime> selectedJourney;
        std::optional<std::pair<uint, uint>> selectedPosition;
        int scrolled = 0;
    };

    static velm::DateTime momentOf(const vhl::VhlData& record);
    static velm::DateTime journeyStart(const QTreeWidgetItem* journeyRow);
    void buildForm();
    void makePictures();
    void clearTrees();

    // The calendar (vehicle_history_calendar.cpp).
    void addCalendarDate(const velm::Date& localDate);
    void addCalendarDates(const velm::Date& utcDay);
    QTreeWidgetItem* calendarDay(const velm::Date& localDate) const;
    void chooseNewestDay();
    // The local days chosen, newest first; a month or a year chosen gives all its days.
    std::vector<velm::Date> selectedDays() const;
    // Whether a chosen day takes positions of one of the UTC days (velm::Date values).
    bool selectedDaysHold(const std::set<std::uint32_t>& utcDays) const;

    // The journeys and their positions (vehicle_history_journeys.cpp).
    std::vector<vehicles::VehicleJourney> journeysOfDays(const std::vector<velm::Date>& days) const;
    void listJourneys(std::vector<vehicles::VehicleJourney> journeys);
    void fillJourneyRow(QTreeWidgetItem* item, const vehicles::VehicleJourney& journey);
    // The rows an operation takes: the selected ones, or all when none is selected; journeys
    // are listed first when needed.
    std::vector<TakenJourney> takenJourneys();
    bool rowRecord(const QTreeWidgetItem* positionRow, vhl::VhlData& record) const;
    QString address(const vhl::VhlData& record);
    void setReplayMode(bool replay);

    // New positions while tracking (vehicle_history_new_positions.cpp).
    void showNewPositions();
    ListedView listedView() const;
    void restoreListedView(const ListedView& view);
    void stopReplay(bool deleteNow);
    bool hidesPrivate(const vehicles::VehicleJourney& journey) const;

    TrackerSubsystem* m_pSubsystem;
    vehicles::Vehicle* m_pVehicle = nullptr;
    bool m_addressEachPosition = false;
    unsigned m_replayAcceleration = 1;
    int m_skipLagSeconds = 60;
    bool m_hidePrivateJourneys = false;
    QIcon m_privatePicture;
    QIcon m_startPicture;
    QIcon m_insidePicture;
    QIcon m_startEndPicture;
    QIcon m_endPicture;

    // Gathers the positions received for the vehicle shown into one refresh.
    QTimer* m_pNewPositionsTimer = nullptr;
    // The UTC days (velm::Date values) of the positions received since the last refresh.
    std::set<std::uint32_t> m_newDays;

    VhlDataReplayThread* m_pReplayThread = nullptr;
    std::unique_ptr<filedriver::FileDriver> m_pReplayFile;
    // The rows written into the running replay's file: a position of another replay never
    // touches a row.
    std::set<const QTreeWidgetItem*> m_replayRows;
    QTreeWidgetItem* m_pHighlighted = nullptr;
    bool m_followReplay = false;
    bool m_hasReplayedPoint = false;
    Point32bit m_lastReplayedPoint;

    QToolButton* m_pHideTabButton = nullptr;
    QTreeWidget* m_pHistoryCalendarTreeWidget = nullptr;
    VehicleHistoryTreeWidget* m_pHistoryDataTreeWidget = nullptr;
    QPushButton* m_pShowTrackPushButton = nullptr;
    QPushButton* m_pReplayTrackPushButton = nullptr;
    QPushButton* m_pDeletePositionsPushButton = nullptr;
    QPushButton* m_pStopReplayPushButton = nullptr;
};

} // namespace tracker
