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

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vehicles {
class Vehicle;
}

namespace tracker {

class HistoryMerger : public QObject {
    Q_OBJECT

public:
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
    std::vector<Job> m_done;
    bool m_merging = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tracker
