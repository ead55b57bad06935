#pragma once

// Merges vehicles' downloads into their day files on a thread of its own. A merge rewrites a day
// file and syncs it to the disk; a fleet whose actions all end at once (a server gone) merged
// hundreds of days one after another in the GUI thread and held the window for minutes. Positions
// stay safe all along: a vehicle's downloads file goes only once its positions are in their days
// on the disk (vehicles::Vehicle::mergeNewVhlData), so a process killed at any moment merges them
// at its next start.
//
// A vehicle waits once however often it is asked; asked while it is being merged, it waits again
// (positions may have come meanwhile). Each request's continuation runs in the GUI thread once its
// vehicle's merge is done. The caller keeps the vehicle alive until its continuation has run or
// has been dropped (a continuation that holds the vehicle's action does: an action locks its
// vehicle's deletion). The GUI thread asks and stops; only the merging runs on the worker.
// Continuations run at most kDeliveredPerTurn merges' worth per turn of the event loop: a fleet
// merged while the GUI thread was busy must not hold the window for all of them at once.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <thread>
#include <vector>

namespace vehicles {
class Vehicle;
}

namespace tracker {

class HistoryMerger : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kDeliveredPerTurn = 32;

    explicit HistoryMerger(QObject* parent = nullptr);
    // Stops.
    ~HistoryMerger() override;

    void merge(vehicles::Vehicle& vehicle, std::function<void()> then);
    // Drops the vehicles that wait with their continuations (their downloads stay on the disk for
    // the next merge) and waits for the merge under way. Merging is asked again afterwards.
    void stop();
    // Vehicles waiting or being merged, with merges whose continuations have not run.
    std::size_t pending() const;

private:
    struct Job {
        vehicles::Vehicle* vehicle;
        std::vector<std::function<void()>> then;
    };

    void run();
    // GUI thread: runs the continuations of the merges done.
    void deliver();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_waiting;
    // The waiting job of each vehicle (a deque keeps its elements where they are as it grows and
    // as its front goes): a fleet's actions ending at once looked each one up among all before it.
    std::unordered_map<const vehicles::Vehicle*, Job*> m_waitingJobs;
    std::deque<Job> m_done;
    // A delivery is posted and has not run yet.
    bool m_deliveryPosted = false;
    bool m_merging = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tracker
